// Completion on a fixture directory: a common beginning and the bell, the
// second TAB's list (and the question before 150 names), quoted names,
// directories with their quote left open, variables, command names, a
// drive letter's colon, and the word found with the shell's quoting.
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "fs/calls.h"
#include "fs/paths.h"
#include "host/drives.h"
#include "lineedit/completion.h"
#include "lineedit/edit_fixture.h"

namespace {

namespace stdfs = std::filesystem;

// Each test gets its own directory under /tmp, mapped as drive D and made current, so a bare word
// is completed against the files made here. A fatal assertion in SetUp skips the test body, but
// TearDown still runs.
struct Completion : EditorTest {
    stdfs::path root;
    void SetUp() override
    {
        EditorTest::SetUp();
        // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
        char pattern[] = "/tmp/qv-completion-XXXXXX";
        root = ::mkdtemp(pattern);
        for (const char* name : {"DATA1", "DATA2", "a b.txt", "x$y", "bang!", "only.c"})
            std::ofstream(root / name) << name;
        for (const char* name : {"notes", "my docs", "many"})
            stdfs::create_directories(root / name);
        // This gives m1000 to m1149. All share "m1" and part at the next digit (0 or 1), so a TAB
        // after "m1" has nothing to add.
        for (int i = 0; i < 150; ++i)
            std::ofstream(root / "many" / ("m" + std::to_string(1000 + i)));
        std::string map = "C=/;D=" + root.string();
        ASSERT_EQ(host::load_drive_map(map.c_str()), 0);
        ASSERT_EQ(change_drive('d', false), 0);
        ASSERT_EQ(fs::chdir("d:\\"), 0);
        editor_hooks.complete = complete;
        editor_hooks.move_selection = move_selection;
        editor_hooks.erase_possibilities = erase_possibilities;
        // The prefix is ignored and all four names are handed back, so dropping those that don't
        // match is left to the completion code: "ech" must still come out as "echo" alone.
        completion_hooks.command_names = [](const char* prefix, std::vector<std::string>& names) {
            for (const char* n : {"echo", "eval", "exit", "Extra"})
                names.emplace_back(n);
            (void)prefix;
        };
        // The two names share just "PA", so "$PA" stays ambiguous while "$PAT" has one match.
        set_variable_value("PATH", "c:\\bin");
        set_variable_value("PAGER", "less");
    }
    void TearDown() override
    {
        completion_hooks = completion_hook_table();
        // Drive and directory move off D before the tree behind it is deleted. The error_code form
        // of remove_all reports a failure there instead of throwing.
        change_drive('c', true);
        fs::chdir("c:\\");
        std::error_code ignored;
        stdfs::remove_all(root, ignored);
        EditorTest::TearDown();
    }
    // The typed keys must end in "\r", which accepts the line; the result is the text as edited by
    // then.
    std::string line(const std::string& typed) { return edit_line(typed, "> ", nullptr, -1, 0); }
};

TEST_F(Completion, WordsAndTheirCompletion)
{
    struct row {
        const char* name;
        std::string typed;
        std::string expected;
        int bells;
    };
    // With several matches the shared part is appended to what was typed: "da" meets DATA1 and
    // DATA2, gains "TA" and becomes "daTA". A single match replaces the word, so "ONL" turns into
    // "only.c". Inside the added quotes "%" goes before "$" and "!".
    const std::vector<row> rows = {
        {"a common beginning, then the bell", "ls D\t\r", "ls DATA", 0},
        {"the bell when nothing is added", "ls DATA\t\r", "ls DATA", 1},
        {"case ignored, the typed case kept", "ls da\t\r", "ls daTA", 0},
        {"a unique name is spelt as it is", "ls ONL\t\r", "ls only.c ", 0},
        {"a unique file: quoted, closed, a blank", "ls a\t\r", "ls \"a b.txt\" ", 0},
        {"a quote typed before", "ls \"a\t\r", "ls \"a b.txt\" ", 0},
        {"a unique directory: its separator, no blank", "ls no\t\r", "ls notes\\", 0},
        {"a quoted directory keeps its quote open", "ls my\t\r", "ls \"my docs\\", 0},
        {"the inserted text decides the quoting", "ls x\t\r", "ls \"x%$y\" ", 0},
        {"a \"!\" is protected", "ls ba\t\r", "ls \"bang%!\" ", 0},
        {"a file in a directory", "ls many\\m1149\t\r", "ls many\\m1149 ", 0},
        {"a drive letter's colon is part of the word", "ls d:on\t\r", "ls d:only.c ", 0},
        {"a colon elsewhere ends it", "x=ab:on\t\r", "x=ab:only.c ", 0},
        {"after \"=\"", "make F=on\t\r", "make F=only.c ", 0},
        {"a variable", "echo $PA\t\r", "echo $PA", 1},  // PAGER and PATH
        {"a unique variable", "echo $PAT\t\r", "echo $PATH", 0},
        {"a command", "ech\t\r", "echo ", 0},
        {"commands ignore case", "EXT\t\r", "Extra ", 0},
        {"a command after a separator", "ls; ev\t\r", "ls; eval ", 0},
        {"not a command position: files", "ls ev\t\r", "ls ev", 1},
        {"no command: file names", "onl\t\r", "only.c ", 0},
        {"no candidate", "ls zz\t\r", "ls zz", 1},
    };
    for (const row& r : rows) {
        // Keys left over from one row must not reach the next.
        fake::tty.later.clear();
        // The bell count keeps running across rows, so each row is judged by the difference.
        int before = bells();
        EXPECT_EQ(line(r.typed), r.expected) << r.name;
        EXPECT_EQ(bells() - before, r.bells) << r.name;
    }
}

TEST_F(Completion, TheSecondTabLists)
{
    fake::tty.output.clear();
    EXPECT_EQ(line("ls D\t\t\t\r"), "ls DATA");
    std::string out = fake::tty.output;
    EXPECT_NE(out.find("DATA1  DATA2"), std::string::npos) << out;
    // The line comes back below the list.
    std::size_t listed = out.find("DATA1  DATA2");
    ASSERT_NE(listed, std::string::npos) << out;
    // Searching from the list onwards keeps the prompt drawn before it from counting.
    EXPECT_NE(out.find("> ", listed), std::string::npos) << out;

    // 150 names: the question first; "n" shows none of them.
    fake::tty.output.clear();
    // The "x" and the first "\r" come before the answer; neither may bring up the list or leave a
    // trace in the line.
    EXPECT_EQ(line("ls many\\m1\t\tx\rn\r"), "ls many\\m1");
    out = fake::tty.output;
    EXPECT_NE(out.find("There are 150 possibilities.  Do you really\r\nwish to see them all? (y or n)"),
              std::string::npos) << out;
    EXPECT_EQ(out.find("m1000"), std::string::npos);
    fake::tty.output.clear();
    EXPECT_EQ(line("ls many\\m1\t\ty\r"), "ls many\\m1");
    // The typed text holds no more than "m1", so a full name can come only from the list.
    EXPECT_NE(fake::tty.output.find("m1149"), std::string::npos);
}

TEST_F(Completion, OneLineModeListsBelowToo)
{
    config.dumbshell = 1;
    fake::tty.output.clear();
    // The first TAB adds "ATA", the second lists, and "X" must then land right after "DATA": the
    // text and cursor outlast the list.
    EXPECT_EQ(line("ls D\t\tX\r"), "ls DATAX");
    std::string out = fake::tty.output;
    std::size_t listed = out.find("DATA1  DATA2\r\n");
    ASSERT_NE(listed, std::string::npos) << out;
    EXPECT_NE(out.find("> ls DATA", listed), std::string::npos) << out;
    config.dumbshell = 0;
}

TEST_F(Completion, QuotingOfAValue)
{
    // A leading "~" stays outside the quotes, and a "%" is doubled within them, so 50% becomes
    // "50%%".
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"plain", "plain"},
        {"a b", "\"a b\""},
        {"~\\my docs", "~\"\\my docs\""},
        {"50%", "\"50%%\""},
        {"it's", "\"it's\""},
    };
    for (const auto& [value, quoted] : rows)
        EXPECT_EQ(quote_completion(value, false), quoted) << value;
    // With true the closing quote is left off, as for a directory whose path may go on.
    EXPECT_EQ(quote_completion("a b", true), "\"a b");
}

}  // namespace
