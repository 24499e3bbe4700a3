// The file manager's commands in a real terminal: cursor and page movement,
// marking with its counts and bytes, sorting by every key with the
// tie-breaks, incremental search, the window commands, entering and leaving
// directories, the directory prompt, the quit question, what a cursor move
// writes, and an idle file manager's CPU time.
#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "screen/harness/screen.h"

namespace {

using screen::rows_are;
using screen::session;

// The sort fixture: a directory and files whose sizes, dates and names
// give each key its own order, with two files (x.tar.gz, y.tar.gz) equal
// in size, date and extension.  The program starts in it, sorted by name.
constexpr const char sort_fixture[] =
    "mkdir -p list/dir && cd list && "
    "head -c 5000 /dev/zero > A && head -c 300 /dev/zero > b.c && head -c 20 /dev/zero > .profile && "
    "head -c 10 /dev/zero > x.tar.gz && head -c 10 /dev/zero > y.tar.gz && printf 1 > longername.txt && "
    "touch -d '2001-01-05 10:00 UTC' A && touch -d '2001-01-03 10:00 UTC' b.c && "
    "touch -d '2001-01-04 10:00 UTC' .profile && touch -d '2001-01-01 10:00 UTC' x.tar.gz y.tar.gz && "
    "touch -d '2001-01-02 10:00 UTC' longername.txt && touch -d '2001-01-01 09:00 UTC' dir . && "
    "echo $$ > ../qv.pid && exec qv";

// A directory of `n` files f00, f01, ... (sizes 1, 2, 3 ... bytes).
std::string numbered_fixture(int n)
{
    return "mkdir -p list && cd list && i=0; while [ $i -lt " + std::to_string(n) +
           " ]; do f=$(printf 'f%02d' $i); head -c $((i + 1)) /dev/zero > $f; i=$((i + 1)); done; "
           "echo $$ > ../qv.pid && exec qv";
}

screen::options sized(int columns, int lines, std::vector<std::string> environment = {"QV_SORTTYPE=1"})
{
    screen::options o;
    o.columns = columns;
    o.lines = lines;
    o.clock = 999999960;
    o.environment = std::move(environment);
    return o;
}

std::vector<std::string> in_shell(const std::string& script) { return {"sh", "-c", script}; }

std::string trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The name fields of the first column of the list, rows first..first+n-1
// (80 columns: the leading blank, the mark, 12 columns of name).
std::vector<std::string> first_column(session& s, int first, int n)
{
    std::vector<std::string> names;
    auto rows = s.capture();
    for (int r = first; r < first + n && r < static_cast<int>(rows.size()); ++r)
        names.push_back(trimmed(rows[static_cast<size_t>(r)].substr(2, 12)));
    return names;
}

// The text of the highlighted entry (the reversed slot of the list, less
// its mark column), or "".
std::string highlighted(session& s, int first_row, int last_row)
{
    auto rows = s.capture(true);
    for (int r = first_row; r <= last_row && r < static_cast<int>(rows.size()); ++r) {
        const std::string& row = rows[static_cast<size_t>(r)];
        size_t at = row.find("\x1b[7m");
        if (at == std::string::npos)
            continue;
        size_t end = row.find("\x1b[", at + 4);
        std::string slot = row.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
        return trimmed(slot.substr(slot.empty() ? 0 : 1));  // after the mark column
    }
    return "";
}

// The entry name at the end of the file information line (the last row).
std::string info_name(session& s, int lines)
{
    std::string row = s.row(lines - 1);
    size_t space = row.rfind(' ');
    return space == std::string::npos ? row : row.substr(space + 1);
}

// Keys one at a time, each read before the next is sent: a change of
// directory discards keys typed ahead.
void press(session& s, std::initializer_list<std::string> keys) { ASSERT_TRUE(s.press(keys)); }

::testing::AssertionResult start(session& s)
{
    if (!s.started())
        return ::testing::AssertionFailure() << "tmux did not start";
    return s.ready();
}

// ---- sorting ----

TEST(CommandsScreen, SortingByEveryKeyWithTheTieBreaks)
{
    struct row {
        const char* what;
        std::initializer_list<std::string> keys;  // after "s"
        const char* label;                        // the header's sort name, cut to its field
        std::vector<std::string> names;           // rows 3 to 11
    };
    const row rows[] = {
        {"name (at start)", {}, "Sort:Name(Up)",
         {".", "..", "dir", ".profile", "A", "b.c", "longername.t", "x.tar.gz", "y.tar.gz"}},
        {"name descending: directories first, . before ..", {"N", "D"}, "Sort:Name(Down)",
         {".", "..", "dir", "y.tar.gz", "x.tar.gz", "longername.t", "b.c", "A", ".profile"}},
        {"extension: none first, equal extensions keep their order", {"E", "A"}, "Sort:Ext(Up)",
         {".", "..", "dir", ".profile", "A", "b.c", "x.tar.gz", "y.tar.gz", "longername.t"}},
        {"size: equal sizes keep their order", {"S", "A"}, "Sort:Size(Up)",
         {".", "..", "dir", "longername.t", "x.tar.gz", "y.tar.gz", ".profile", "b.c", "A"}},
        {"size descending: directories still first, ties not reversed", {"S", "D"}, "Sort:Size(Down)",
         {".", "..", "dir", "A", "b.c", ".profile", "x.tar.gz", "y.tar.gz", "longername.t"}},
        {"date: older first", {"D", "A"}, "Sort:Date(Up)",
         {".", "..", "dir", "x.tar.gz", "y.tar.gz", "longername.t", "b.c", ".profile", "A"}},
        {"length: equal lengths by name", {"L", "A"}, "Sort:Length(Up)",
         {".", "..", "dir", "A", "b.c", ".profile", "x.tar.gz", "y.tar.gz", "longername.t"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        session s(in_shell(sort_fixture), sized(80, 25));
        ASSERT_TRUE(start(s)) << s.dump();
        if (r.keys.size()) {
            press(s, {"s"});
            EXPECT_NE(s.row(23).find("Name"), std::string::npos) << s.dump();
            for (const std::string& k : r.keys)
                press(s, {k});
        }
        EXPECT_NE(s.row(1).find(r.label), std::string::npos) << s.dump();
        EXPECT_EQ(first_column(s, 3, 9), r.names) << s.dump();
    }
}

TEST(CommandsScreen, SortMenuLeftWithEscapeChangesNothing)
{
    session s(in_shell(sort_fixture), sized(80, 25));
    ASSERT_TRUE(start(s)) << s.dump();
    press(s, {"s", "S", "Escape"});  // key chosen, direction menu left
    EXPECT_NE(s.row(1).find("Sort:Name(Up)"), std::string::npos) << s.dump();
    EXPECT_EQ(first_column(s, 3, 4), (std::vector<std::string>{".", "..", "dir", ".profile"}));
    // The function-key line is back where the menu was.
    EXPECT_NE(s.row(23).find("Logdir"), std::string::npos) << s.dump();
}

// ---- cursor and page movement ----

TEST(CommandsScreen, CursorAndPageMovement)
{
    // 12 lines: one window of 6 rows, 2 columns: pages of 12 entries over
    // ".", ".." and f00-f29 (32 entries, 3 pages).
    session s(in_shell(numbered_fixture(30)), sized(80, 12));
    ASSERT_TRUE(start(s)) << s.dump();
    struct step {
        const char* key;
        const char* entry;  // under the cursor after the key
        const char* page;   // the header's page field
    };
    const step steps[] = {
        {"Down", "f00", "Page: 1/ 3"},
        {"Right", "f06", "Page: 1/ 3"},
        {"Right", "f12", "Page: 2/ 3"},  // onto the next page
        {"NPage", "f22", "Page: 3/ 3"},
        {"NPage", "f22", "Page: 3/ 3"},  // the last page: the bell, no move
        {"Right", "f28", "Page: 3/ 3"},
        {"Right", "f28", "Page: 3/ 3"},  // nothing to the right on the last page
        {"Up", "f27", "Page: 3/ 3"},
        {"PPage", "f10", "Page: 2/ 3"},
        {"Left", "f04", "Page: 1/ 3"},
        {"Left", ".", "Page: 1/ 3"},
        {"Left", ".", "Page: 1/ 3"},     // the first column: stays
        {">", "f29", "Page: 3/ 3"},
        {"<", ".", "Page: 1/ 3"},
        {"Up", ".", "Page: 1/ 3"},
    };
    for (const step& st : steps) {
        SCOPED_TRACE(st.key);
        press(s, {st.key});
        EXPECT_EQ(info_name(s, 12), st.entry) << s.dump();
        std::string shown = highlighted(s, 3, 8);
        EXPECT_EQ(shown.substr(0, std::string(st.entry).size()), st.entry) << shown;
        EXPECT_NE(s.row(1).find(st.page), std::string::npos) << s.dump();
    }
}

// The program's pid, which the fixtures leave in work/qv.pid.
std::string program_pid(session& s)
{
    std::string pid = screen::read_file(s.work() + "/qv.pid");
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' '))
        pid.pop_back();
    return pid;
}

// The bytes the program has written to the terminal so far: all it has
// written (its /proc io record) less its key record.  -1 when the process
// or its record is gone.
long long written_to_terminal(session& s, const std::string& pid)
{
    std::istringstream io(screen::read_file("/proc/" + pid + "/io"));
    std::string field;
    long long value;
    while (io >> field >> value)
        if (field == "wchar:")
            return value - static_cast<long long>(screen::read_file(s.root() + "/keys").size());
    return -1;
}

TEST(CommandsScreen, ACursorMoveRedrawsTwoEntriesNotThePage)
{
    session s(in_shell(numbered_fixture(50)), sized(80, 25));
    ASSERT_TRUE(start(s)) << s.dump();
    std::string pid = program_pid(s);
    ASSERT_FALSE(pid.empty());
    // After each key the program waits for the next: all it wrote for the
    // key is counted.
    auto written_for = [&](const char* key) {
        long long before = written_to_terminal(s, pid);
        EXPECT_TRUE(s.press({key}));
        long long after = written_to_terminal(s, pid);
        EXPECT_GE(before, 0) << "no /proc record of the program";
        EXPECT_GE(after, 0) << "no /proc record of the program";
        return after - before;
    };
    long long move = written_for("Down");
    long long column = written_for("Right");
    long long page = written_for("NPage");
    // Two entry lines of 40 columns and the information line, with their
    // cursor and attribute sequences.
    EXPECT_GT(move, 80);
    EXPECT_LT(move, 260) << move;
    EXPECT_LT(column, 260) << column;
    // A new page is the whole list: far more.
    EXPECT_GT(page, 3 * move) << page;
}

// ---- marking ----

long block_of(const std::string& dir)
{
    struct statvfs v;
    if (statvfs(dir.c_str(), &v) < 0)
        return 512;
    return static_cast<long>(v.f_frsize ? v.f_frsize : v.f_bsize);
}

long rounded(long size, long block) { return size == 0 ? 0 : (size + block - 1) / block * block; }

std::string grouped(long n)
{
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

TEST(CommandsScreen, MarkingCountsAndBytes)
{
    session s(in_shell(sort_fixture), sized(80, 25, {"QV_SORTTYPE=1", "QV_SIZEINFO=1"}));
    ASSERT_TRUE(start(s)) << s.dump();
    long block = block_of(s.work() + "/list");
    long sizes[] = {20, 5000, 300, 1, 10, 10};  // .profile A b.c longername.txt x.tar.gz y.tar.gz
    long all = 0;
    for (long size : sizes)
        all += rounded(size, block);
    auto size_line = [&](long marked) {
        return " Size:" + std::string(14 - grouped(marked).size(), ' ') + grouped(marked) + "/" +
               std::string(14 - grouped(all).size(), ' ') + grouped(all);
    };
    auto mark_field = [&](int marked) {
        std::string n = std::to_string(marked);
        return "Mark:" + std::string(4 - n.size(), ' ') + n + "/   9";
    };
    ASSERT_EQ(s.row(1).substr(0, size_line(0).size()), size_line(0)) << s.dump();

    struct step {
        std::initializer_list<std::string> keys;
        int marked;
        long bytes;
        const char* cursor;  // the entry under the cursor afterwards
    };
    const step steps[] = {
        {{"Space"}, 0, 0, "dir"},                                // ".." is a directory: not marked, moves on
        {{"Space"}, 0, 0, ".profile"},                           // so is "dir"
        {{"Space"}, 1, rounded(20, block), "A"},                 // .profile marked
        {{"Tab"}, 2, rounded(20, block) + rounded(5000, block), "A"},  // Tab marks and stays
        {{"Tab"}, 1, rounded(20, block), "A"},                   // and unmarks
        {{"+"}, 0, 0, "A"},                                      // something marked: all unmarked
        {{"+"}, 6, all, "A"},                                    // nothing marked: all files
        {{"-"}, 0, 0, "A"},                                      // reversed
    };
    for (const step& st : steps) {
        for (const std::string& k : st.keys)
            press(s, {k});
        EXPECT_EQ(s.row(1).substr(0, size_line(st.bytes).size()), size_line(st.bytes)) << s.dump();
        EXPECT_NE(s.row(2).find(mark_field(st.marked)), std::string::npos) << s.dump();
        EXPECT_EQ(info_name(s, 25), st.cursor) << s.dump();
    }
    // A pattern marks the files whose names match it.
    press(s, {"*"});
    EXPECT_NE(s.row(23).find("Wildcard:"), std::string::npos) << s.dump();
    s.type("*.GZ");
    press(s, {"Enter"});
    EXPECT_NE(s.row(2).find(mark_field(2)), std::string::npos) << s.dump();
    EXPECT_EQ(s.row(1).substr(0, size_line(2 * rounded(10, block)).size()), size_line(2 * rounded(10, block)));
    EXPECT_EQ(first_column(s, 11, 2), (std::vector<std::string>{"x.tar.gz", "y.tar.gz"}));
    EXPECT_EQ(s.row(11).substr(0, 2), " *") << s.dump();
}

// ---- incremental search ----

TEST(CommandsScreen, IncrementalSearch)
{
    session s(in_shell(sort_fixture), sized(80, 25));
    ASSERT_TRUE(start(s)) << s.dump();
    struct step {
        const char* what;
        std::initializer_list<std::string> keys;
        const char* prompt;  // row 23, or "" for the function-key line back
        const char* cursor;
    };
    const step steps[] = {
        {"start", {"C-s"}, "Search:", ".."},
        {"the entry under the cursor matches", {"."}, "Search: .", ".."},
        {"the search key searches on from the next entry", {"C-s"}, "Search: .", ".profile"},
        {"no further match: the cursor stays", {"C-s"}, "Failed search: .", ".profile"},
        {"backward from there", {"C-r"}, "Search back: .", ".."},
        {"ESC ends it and does not quit", {"Escape"}, "", ".."},
        {"the search key first repeats the last text", {"C-s", "C-s"}, "Search: .", ".profile"},
        {"letter case ignored", {"Escape", "C-s", "B"}, "Search: B", "b.c"},
        {"no match keeps the cursor", {"z"}, "Failed search: Bz", "b.c"},
        {"BS removes the last character", {"BSpace"}, "Search: B", "b.c"},
        {"BS on the last character ends the search", {"BSpace"}, "", "b.c"},
        {"a new search", {"<", "C-s", "d", "i"}, "Search: di", "dir"},
    };
    for (const step& st : steps) {
        SCOPED_TRACE(st.what);
        for (const std::string& k : st.keys)
            press(s, {k});
        if (*st.prompt)
            EXPECT_EQ(s.row(23), st.prompt) << s.dump();
        else
            EXPECT_NE(s.row(23).find("Logdir"), std::string::npos) << s.dump();
        EXPECT_EQ(info_name(s, 25), st.cursor) << s.dump();
    }
    // RET ends the search and runs its own command on the entry found.
    press(s, {"Enter"});
    ASSERT_TRUE(s.wait_for("\\list\\dir")) << s.dump();
    EXPECT_NE(s.row(23).find("Logdir"), std::string::npos) << s.dump();
}

// ---- directories ----

TEST(CommandsScreen, EnteringAndLeavingDirectories)
{
    session s(in_shell(sort_fixture), sized(80, 25));
    ASSERT_TRUE(start(s)) << s.dump();
    std::string path = s.row(2);
    press(s, {"Down", "Enter"});  // on "dir"
    EXPECT_EQ(s.row(2), path + "\\dir") << s.dump();
    EXPECT_EQ(info_name(s, 25), "..");  // the cursor on the way back
    press(s, {"BSpace"});
    EXPECT_EQ(s.row(2), path) << s.dump();
    EXPECT_EQ(info_name(s, 25), "dir");  // on the directory just left
    press(s, {"Up", "Enter"});           // RET on ".." enters it too
    EXPECT_EQ(info_name(s, 25), "list") << s.dump();
    press(s, {"\\"});
    EXPECT_EQ(s.row(2), " Path:c:\\") << s.dump();
    press(s, {"BSpace"});  // ".." at the root stays at the root
    EXPECT_EQ(s.row(2), " Path:c:\\") << s.dump();
}

TEST(CommandsScreen, DirectoryPrompt)
{
    session s(in_shell(sort_fixture), sized(80, 25));
    ASSERT_TRUE(start(s)) << s.dump();
    std::string path = s.row(2);
    press(s, {"l"});
    EXPECT_EQ(s.row(23), "Change directory to:") << s.dump();
    s.type("dir");
    press(s, {"Enter"});
    EXPECT_EQ(s.row(2), path + "\\dir") << s.dump();
    EXPECT_NE(s.row(23).find("Logdir"), std::string::npos) << s.dump();

    press(s, {"F1", "Escape"});  // a cancel stays
    EXPECT_EQ(s.row(2), path + "\\dir") << s.dump();
    EXPECT_NE(s.row(23).find("Logdir"), std::string::npos) << s.dump();

    press(s, {"l"});
    s.type("~");  // variables and "~" are expanded
    press(s, {"Enter"});
    EXPECT_EQ(s.row(2), " Path:" + std::string("c:") + [&] {
        std::string h = s.home();
        for (char& c : h)
            if (c == '/')
                c = '\\';
        return h;
    }()) << s.dump();

    press(s, {"l"});
    s.type("-");  // the previous directory
    press(s, {"Enter"});
    EXPECT_EQ(s.row(2), path + "\\dir") << s.dump();

    press(s, {"l"});
    s.type("no-such-dir");
    press(s, {"Enter"});
    EXPECT_EQ(s.row(24), "no-such-dir: No such file or directory") << s.dump();
    press(s, {"Space"});  // the warning waits for a key
    EXPECT_EQ(s.row(2), path + "\\dir") << s.dump();
    EXPECT_EQ(info_name(s, 25), "..");
}

TEST(CommandsScreen, PushedFilesAreOfferedBackBeforeLeaving)
{
    session s(in_shell(sort_fixture), sized(80, 25));
    ASSERT_TRUE(start(s)) << s.dump();
    std::string path = s.row(2);
    press(s, {"Down", "Down", "Delete", "]"});  // .profile and A aside
    EXPECT_EQ(first_column(s, 3, 4), (std::vector<std::string>{".", "..", "dir", "b.c"})) << s.dump();
    EXPECT_NE(s.row(22).find(".profile"), std::string::npos) << s.dump();
    EXPECT_NE(s.row(22).find("A"), std::string::npos);
    EXPECT_NE(s.row(1).find("Mark:   0/   7"), std::string::npos) << s.dump();

    press(s, {"BSpace"});
    EXPECT_EQ(s.row(23).rfind("Put the pushed files back?", 0), 0u) << s.dump();
    press(s, {"n"});  // no: the command is not run, the files stay aside
    EXPECT_EQ(s.row(2), path) << s.dump();
    EXPECT_NE(s.row(22).find(".profile"), std::string::npos) << s.dump();
    EXPECT_NE(s.row(23).find("Logdir"), std::string::npos) << s.dump();

    press(s, {"Up", "Insert"});  // the last pushed back after the cursor, which stays
    EXPECT_EQ(first_column(s, 3, 5), (std::vector<std::string>{".", "..", "dir", "A", "b.c"})) << s.dump();
    EXPECT_EQ(info_name(s, 25), "dir");

    press(s, {"Enter"});  // into dir: first the question, yes puts .profile back
    EXPECT_EQ(s.row(23).rfind("Put the pushed files back?", 0), 0u) << s.dump();
    press(s, {"y"});
    ASSERT_TRUE(s.wait_for("\\list\\dir")) << s.dump();
    EXPECT_EQ(trimmed(s.row(22)), "") << s.dump();
    press(s, {"BSpace"});
    EXPECT_EQ(first_column(s, 3, 9),
              (std::vector<std::string>{".", "..", "dir", ".profile", "A", "b.c", "longername.t", "x.tar.gz", "y.tar.gz"}))
        << s.dump();
}

// ---- windows ----

// The rows of the separator lines ("-" across the width) between windows.
std::vector<int> separators(session& s)
{
    std::vector<int> rows;
    auto shown = s.capture();
    for (size_t r = 0; r < shown.size(); ++r)
        if (shown[r].rfind(" -----", 0) == 0)
            rows.push_back(static_cast<int>(r));
    return rows;
}

TEST(CommandsScreen, SplitSwitchWidenNarrowAndCloseWindows)
{
    session s(in_shell(sort_fixture), sized(80, 25));
    ASSERT_TRUE(start(s)) << s.dump();
    struct step {
        const char* what;
        const char* key;
        std::vector<int> separators;
        int cursor_row;  // the highlighted entry's row
    };
    // One window of 19 rows (3-21); split: 9 and 9 rows with the separator
    // on row 12; the new window is current, its cursor on "..".
    const step steps[] = {
        {"split", "/", {12}, 14},
        {"next wraps to the first", "^", {12}, 4},
        {"widen the first by one", "W", {13}, 4},
        {"narrow it by one", "N", {12}, 4},
        {"split the first again: 4 and 4 rows", "/", {7, 12}, 9},
        {"close the middle: the first takes its lines", "K", {12}, 4},
        {"close the first: the last takes its lines", "K", {}, 4},
        {"one window: nothing to close", "K", {}, 4},
    };
    for (const step& st : steps) {
        SCOPED_TRACE(st.what);
        press(s, {st.key});
        EXPECT_EQ(separators(s), st.separators) << s.dump();
        auto rows = s.capture(true);
        int found = -1;
        for (int r = 3; r < 22; ++r)
            if (rows[static_cast<size_t>(r)].find("\x1b[7m") != std::string::npos)
                found = r;
        EXPECT_EQ(found, st.cursor_row) << s.dump();
    }
    // A window keeps its own directory.
    press(s, {"/", "Down", "Enter"});
    ASSERT_TRUE(s.wait_for("\\list\\dir")) << s.dump();
    press(s, {"^"});
    EXPECT_EQ(s.row(2).find("\\list\\dir"), std::string::npos) << s.dump();
    EXPECT_NE(s.row(2).find("\\list"), std::string::npos) << s.dump();
    press(s, {"^"});
    EXPECT_NE(s.row(2).find("\\list\\dir"), std::string::npos) << s.dump();
}

// ---- quitting ----

TEST(CommandsScreen, QuitQuestionBothWays)
{
    for (const char* key : {"q", "Escape", "Q"}) {
        SCOPED_TRACE(key);
        session s(in_shell(sort_fixture), sized(80, 25));
        ASSERT_TRUE(start(s)) << s.dump();
        press(s, {key});
        EXPECT_EQ(s.row(23).rfind("Quit the file manager?", 0), 0u) << s.dump();
        EXPECT_NE(s.row(23).find("[Y/N]"), std::string::npos);
        press(s, {"n"});
        EXPECT_NE(s.row(23).find("Logdir"), std::string::npos) << s.dump();
        EXPECT_FALSE(s.exited());  // it waits for the next key
        int status = -1;
        press(s, {"Down", "Enter"});  // leave into "dir": -1 goes back to the start directory
        press(s, {key});
        s.keys({"y"});
        ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
        EXPECT_EQ(status, 0);
    }
}

// ---- idle ----

// The clock's time of day on the title line ("01:46:05"), or "".
std::string clock_shown(session& s)
{
    std::string title = s.row(0);
    for (size_t i = 0; i + 8 <= title.size(); ++i) {
        std::string t = title.substr(i, 8);
        if (isdigit(static_cast<unsigned char>(t[0])) && isdigit(static_cast<unsigned char>(t[1])) && t[2] == ':' &&
            isdigit(static_cast<unsigned char>(t[3])) && isdigit(static_cast<unsigned char>(t[4])) && t[5] == ':' &&
            isdigit(static_cast<unsigned char>(t[6])) && isdigit(static_cast<unsigned char>(t[7])))
            return t;
    }
    return "";
}

int seconds_of(const std::string& t) { return std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(3, 2)) * 60 + std::stoi(t.substr(6, 2)); }

// The CPU time the process has used (user and system, in clock ticks), or
// -1 when it or its /proc entry is gone or it has died (a zombie).
long cpu_ticks(const std::string& pid)
{
    std::string stat = screen::read_file("/proc/" + pid + "/stat");
    size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos)
        return -1;
    std::istringstream in(stat.substr(name_end + 1));
    std::string field;
    long total = 0;
    for (int i = 3; in >> field && i <= 15; ++i) {
        if (i == 3 && (field == "Z" || field == "X"))
            return -1;
        if (i == 14 || i == 15)
            total += std::stol(field);
    }
    return total;
}

TEST(CommandsScreen, IdleUsesNoCpu)
{
    // The clock shows its seconds, so every tick redraws it.
    session s(in_shell(sort_fixture), sized(80, 25, {"QV_SORTTYPE=1", "QV_SECOND=1"}));
    ASSERT_TRUE(start(s)) << s.dump();
    std::string pid = program_pid(s);
    ASSERT_FALSE(pid.empty());
    std::string first = clock_shown(s);
    long before = cpu_ticks(pid);
    auto started = std::chrono::steady_clock::now();
    ASSERT_GE(before, 0) << "no /proc entry for " << pid;
    ASSERT_NE(first, "") << s.dump();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    long after = cpu_ticks(pid);
    std::string last = clock_shown(s);
    long elapsed = static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
    ASSERT_GE(after, 0) << "the program is gone\n" << s.dump();
    // Ten seconds of clock ticks: well under 1% of one core.
    EXPECT_LE(after - before, static_cast<long>(sysconf(_SC_CLK_TCK)) / 10) << after - before << " ticks";
    // And the clock did run: it went on by the time that passed.
    ASSERT_NE(last, "") << s.dump();
    int advanced = seconds_of(last) - seconds_of(first);
    EXPECT_GE(advanced, elapsed - 2) << first << " then " << last;
    EXPECT_LE(advanced, elapsed + 2) << first << " then " << last;
}

}  // namespace
