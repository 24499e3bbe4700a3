// The history tables (sizes, event numbers and their wrap, unique
// directory entries), event references and "!" expansion, the `history`
// listing, and the history files: what is saved and loaded, and that a
// save never leaves a part of a file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/history_commands.h"
#include "fs/fixture.h"
#include "fs/lock.h"
#include "fs/stream.h"
#include "lineedit/history.h"

namespace {

// Fixture for the history tests. The tables outlive a single test, so they are emptied both before
// and after each one; otherwise entries and event numbers, which the tests check exactly, would
// carry over.
struct HistoryTable : fs_test::drive_fixture {
    void SetUp() override
    {
        fs_test::drive_fixture::SetUp();
        history_reset();
    }
    void TearDown() override
    {
        history_reset();
        fs_test::drive_fixture::TearDown();
    }
    // Lines are added in the order given, so the last one becomes slot 0, the newest entry.
    static void add_all(const std::vector<std::string>& lines, int kind = command_history)
    {
        for (const std::string& line : lines)
            history_add(line.c_str(), kind, false);
    }
    // Reads the table by slot, newest first, as far as history_count reaches. A null entry becomes
    // "<empty>", since a std::string must not be built from a null pointer and the gap should show
    // up in the comparison.
    static std::vector<std::string> entries(int kind = command_history)
    {
        std::vector<std::string> out;
        for (int slot = 0; slot < history_count(kind); ++slot) {
            const char* e = history_entry(kind, slot);
            out.push_back(e ? e : "<empty>");
        }
        return out;
    }
    // Names in the drive's root that a finished save must not leave there: those beginning with
    // "QVN" and those containing "LCK", as the lock file qvLCK.hst does. Subdirectories are not
    // searched.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(root))
            if (e.path().filename().string().rfind("QVN", 0) == 0 ||
                e.path().filename().string().find("LCK") != std::string::npos)
                names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(HistoryTable, SizeKeepsOneSlotMoreThanItLists)
{
    config.histsize = 3;
    add_all({"one", "two", "three", "four", "five"});
    // Size 3 gives slots 0 to 3, so of five lines "one" has dropped out and "two" is still held,
    // though the listing below starts at "three".
    EXPECT_EQ(entries(), (std::vector<std::string>{"five", "four", "three", "two"}));
    // An empty line gives 0 and takes neither a slot nor an event number: the listing that follows
    // still ends with event 5.
    EXPECT_EQ(history_add("", command_history, false), 0);
    testing::internal::CaptureStdout();
    char* argv[] = {const_cast<char*>("history"), nullptr};
    EXPECT_EQ(history_command(1, argv), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "    3  three\n    4  four\n    5  five\n");

    // A larger size takes new entries beside the old; a smaller one keeps the newest.
    config.histsize = 5;
    add_all({"six"});
    // Size 5 has room for six entries but five are there, because "one" was lost under the smaller
    // size and growing does not bring it back.
    EXPECT_EQ(entries(), (std::vector<std::string>{"six", "five", "four", "three", "two"}));
    config.histsize = 1;
    add_all({"seven"});
    EXPECT_EQ(entries(), (std::vector<std::string>{"seven", "six"}));
    // Event numbers count the lines added, not the slots in use, so resizing leaves them alone:
    // the seventh line is event 7.
    EXPECT_EQ(history_event_number(command_history, 0), 7);
}

TEST_F(HistoryTable, HistoryCommandArguments)
{
    add_all({"a", "b", "c"});
    char* two[] = {const_cast<char*>("history"), const_cast<char*>("2"), nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(history_command(2, two), 0);
    // The argument limits the listing to the newest two events, still printed oldest first.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "    2  b\n    3  c\n");
    for (const char* bad : {"0", "x", "-1"}) {
        char* argv[] = {const_cast<char*>("history"), const_cast<char*>(bad), nullptr};
        testing::internal::CaptureStderr();
        EXPECT_EQ(history_command(2, argv), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("history: ") + bad + ": Syntax error.\n");
    }
    char* many[] = {const_cast<char*>("history"), const_cast<char*>("1"), const_cast<char*>("2"), nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(history_command(3, many), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "history: Too few or many arguments.\n");
}

TEST_F(HistoryTable, EventNumbersWrapFrom32767ToZero)
{
    config.histsize = 4;
    for (int i = 1; i <= 32768; ++i)
        history_add(("line " + std::to_string(i)).c_str(), command_history, false);
    EXPECT_EQ(history_event_number(command_history, 0), 0);
    EXPECT_EQ(history_event_number(command_history, 1), 32767);
    int length;
    EXPECT_EQ(history_find_event("32767", &length), 1);
    // The result is a slot, not an event number, and length is how much of the text belongs to the
    // reference: for "32766 x" that is the five digits, without the blank and what follows.
    EXPECT_EQ(history_find_event("32766 x", &length), 2);
    EXPECT_EQ(length, 5);
    EXPECT_STREQ(history_entry(command_history, 2), "line 32766");
    // Removing the newest entry also gives its number back: event 0 is free again, and "again"
    // takes it instead of 1.
    EXPECT_EQ(history_remove_newest(command_history), "line 32768");
    EXPECT_EQ(history_event_number(command_history, 0), 32767);
    history_add("again", command_history, false);
    EXPECT_EQ(history_event_number(command_history, 0), 0);
}

TEST_F(HistoryTable, DirectoryEntriesAreUniqueAndQuoted)
{
    // A repeated directory moves to the front, and names are compared without regard to case.
    // "D:\SRC" therefore replaces "d:\src" and its spelling is the one kept, while the second
    // "d:\doc" ends up before the quoted "d:\my docs".
    for (const char* d : {"d:\\src", "d:\\doc", "D:\\SRC", "d:\\my docs", "d:\\doc"})
        history_add(d, directory_history, true);
    EXPECT_EQ(entries(directory_history),
              (std::vector<std::string>{"d:\\doc", "\"d:\\my docs\"", "D:\\SRC"}));
    // The command history keeps repeats.
    add_all({"ls", "ls"});
    EXPECT_EQ(entries(), (std::vector<std::string>{"ls", "ls"}));
}

TEST_F(HistoryTable, EventReferencesAndExpansion)
{
    config.histsize = 4;
    add_all({"older", "old entry", "ls -l", "  echo one", "make all"});  // events 1-5; slot 4 lies past the size
    struct expansion {
        const char* line;
        const char* expected;  // nullptr: "Event not found" and the line dropped
        const char* message;   // the error output
    };
    // The message column holds the expanded line when something was replaced and is empty when the
    // line passes unchanged. Prefixes match without regard to case and past leading blanks, so
    // "!ec" finds "  echo one". A "!" stays literal at the end of the line, before a blank or "=",
    // in "!0", inside either kind of quotes and after "%". "!1", "!-5" and "!olde" all point at
    // "older" in slot 4 and must fail, although the table still holds it.
    const std::vector<expansion> cases = {
        {"!!", "make all", "make all\n"},
        {"!3 /tmp", "ls -l /tmp", "ls -l /tmp\n"},
        {"!-3", "ls -l", "ls -l\n"},
        {"!ec x", "  echo one x", "  echo one x\n"},
        {"!MA", "make all", "make all\n"},
        {"x !!;!-1", "x make all;make all", "x make all;make all\n"},
        {"echo !", "echo !", ""},
        {"[ a != b ]", "[ a != b ]", ""},
        {"! x", "! x", ""},
        {"!0", "!0", ""},
        {"'!!' \"!!\" %!!", "'!!' \"!!\" %!!", ""},
        {"\x82\xa0!!", "\x82\xa0make all", "\x82\xa0make all\n"},
        {"!x", nullptr, "!x: Event not found.\n"},
        {"echo !9 more", nullptr, "!9: Event not found.\n"},
        {"!-5", nullptr, "!-5: Event not found.\n"},
        {"!1", nullptr, "!1: Event not found.\n"},
        {"!olde", nullptr, "!olde: Event not found.\n"},
        {"!old", "old entry", "old entry\n"},
    };
    for (const expansion& c : cases) {
        std::string result;
        testing::internal::CaptureStderr();
        bool ok = history_expand(c.line, result);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.expected != nullptr) << c.line;
        if (c.expected) {
            EXPECT_EQ(result, c.expected) << c.line;
        }
        EXPECT_EQ(err, c.message) << c.line;
    }
}

TEST_F(HistoryTable, SavedAndLoaded)
{
    config.histfile = "d:\\qv.hst";
    config.histsize = 5;
    config.savehist = 3;
    add_all({"a", "b", "c", "d", "e", "f"});
    ASSERT_EQ(history_save(command_history), 0);
    // The newest three of six entries are written, oldest first, so that loading the file restores
    // the order.
    EXPECT_EQ(read_file("qv.hst"), "d\ne\nf\n");
    EXPECT_EQ(std::filesystem::status(host("qv.hst")).permissions(), std::filesystem::perms(0644));

    // A file longer than the history: its newest lines, numbered from the file's start.
    write_file("qv.hst", "1\n2\n3\n4\n5\n6\n7\n8\n");
    history_reset();
    ASSERT_EQ(history_load(command_history), 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"8", "7", "6", "5", "4", "3"}));
    EXPECT_EQ(history_event_number(command_history, 0), 8);

    // The target's permissions are kept; nothing is written with QV_SAVEHIST=0.
    ::chmod(host("qv.hst").c_str(), 0600);
    ASSERT_EQ(history_save(command_history), 0);
    EXPECT_EQ(read_file("qv.hst"), "6\n7\n8\n");
    EXPECT_EQ(std::filesystem::status(host("qv.hst")).permissions(), std::filesystem::perms(0600));
    config.savehist = 0;
    history_add("new", command_history, false);
    // Saving that is turned off counts as success, not failure: the result is 0 and the file stays
    // as it was. An empty file name below gives the same result.
    EXPECT_EQ(history_save(command_history), 0);
    EXPECT_EQ(read_file("qv.hst"), "6\n7\n8\n");
    config.dirhistfile = "";
    EXPECT_EQ(history_save(directory_history), 0);

    // A missing file leaves the history empty.
    config.histfile = "d:\\none.hst";
    // The table still holds entries here, so the count of 0 shows that a failed load empties it
    // too.
    EXPECT_EQ(history_load(command_history), -1);
    EXPECT_EQ(history_count(command_history), 0);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(HistoryTable, AFailedSaveKeepsTheOldFile)
{
    config.histfile = "d:\\qv.hst";
    write_file("qv.hst", "old\n");
    config.histsize = config.savehist = 400;
    for (int i = 0; i < 400; ++i)
        history_add(("entry number " + std::to_string(i)).c_str(), command_history, false);
    // The lock file is opened, written (its taker's line) and closed first:
    // the second open, write and close are the new file's.
    const std::vector<std::pair<int, const char*>> failures = {
        {2, "write"}, {2, "close"}, {1, "rename"}, {2, "open"}, {1, "open"}};
    // Each round makes the n-th call of that name fail with ENOSPC. Whichever step fails, the save
    // must return -1, leave the old contents in place and remove its lock and new file; a lock
    // left behind would block the next save.
    for (auto [n, call] : failures) {
        host::inject_failure(n, ENOSPC, call);
        EXPECT_EQ(history_save(command_history), -1) << call;
        host::clear_failures();
        EXPECT_EQ(read_file("qv.hst"), "old\n") << call;
        EXPECT_TRUE(leftovers().empty()) << call;
    }
    // Another copy holding the lock: nothing is written.
    write_file("qvLCK.hst", "");
    EXPECT_EQ(history_save(command_history), -1);
    EXPECT_EQ(read_file("qv.hst"), "old\n");
    std::filesystem::remove(host("qvLCK.hst"));
    EXPECT_EQ(history_save(command_history), 0);
    // Sixteen characters cover the whole first line, its newline and the first letter of the next,
    // so the file starts at the oldest of the 400 entries.
    EXPECT_EQ(read_file("qv.hst").substr(0, 16), "entry number 0\ne");
}

TEST_F(HistoryTable, TwoCopiesSavingAtOnceLeaveOneWholeFile)
{
    config.histfile = "d:\\qv.hst";
    config.histsize = config.savehist = 2000;
    std::string texts[2];
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        // The table is rebuilt before each fork, and the child works on its own copy of it: one
        // process saves "first" lines, the other "second" lines.
        history_reset();
        for (int i = 0; i < 2000; ++i)
            history_add((std::string(c ? "second " : "first ") + std::to_string(i)).c_str(), command_history, false);
        for (int i = 0; i < 2000; ++i)
            texts[c] += std::string(c ? "second " : "first ") + std::to_string(i) + "\n";
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            // A save fails while the other process holds the lock, so a child needs just one
            // success in its 40 rounds. It leaves through _exit to keep the parent's test
            // framework and exit handlers from running a second time.
            int saved = 0;
            for (int round = 0; round < 40; ++round)
                saved += history_save(command_history) == 0;
            ::_exit(saved > 0 ? 0 : 1);
        }
    }
    // Both children must have ended before the file is read, or a save could still be under way.
    for (int c = 0; c < 2; ++c) {
        int status = 0;
        ::waitpid(children[c], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string result = read_file("qv.hst");
    // Either process may have saved last, but the file must equal one text completely; a mixture
    // or a shortened file matches neither.
    EXPECT_TRUE(result == texts[0] || result == texts[1]) << result.size() << " bytes";
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
