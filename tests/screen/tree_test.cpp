// The tree view in a real terminal: the first view along the current
// directory with its "..." lines and the file pane, opening directories,
// reading a "..." level, paging, redraws, choosing a directory with
// LOG_TREE (also after moving the view with "l"), and directories removed
// by another process while the tree shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "screen/harness/screen.h"

namespace {

using screen::rows_are;
using screen::session;

// A drive D: of its own, so the tree's names do not hang on where the test
// runs:  d:\  h\  p\ { b\  q\ { r\ { s\ }  t\  file }  z\ }, the program
// started in d:\p\q.
constexpr const char path_tree[] =
    "mkdir -p drive/h drive/p/b drive/p/q/r/s drive/p/q/t drive/p/z && echo x > drive/p/q/file && "
    "export QVDRIVES=\"C=/;D=$PWD/drive\" && cd drive/p/q && exec qv";

// d:\many with the directories n00-n29 and the files f00-f19, the program
// started in d:\many.
constexpr const char many_tree[] =
    "mkdir -p drive/many && cd drive/many && i=0; while [ $i -lt 30 ]; do mkdir $(printf 'n%02d' $i); "
    "i=$((i + 1)); done; i=0; while [ $i -lt 20 ]; do : > $(printf 'f%02d' $i); i=$((i + 1)); done; "
    "cd ../.. && export QVDRIVES=\"C=/;D=$PWD/drive\" && cd drive/many && exec qv";

screen::options sorted_tree(int columns = 80, int lines = 25)
{
    screen::options o;
    o.columns = columns;
    o.lines = lines;
    o.clock = 999999960;
    o.environment = {"QV_SORTTYPE=1", "QV_SORTTREE=1"};
    return o;
}

std::vector<std::string> in_shell(const std::string& script) { return {"sh", "-c", script}; }

// A row of the tree at 80 columns: the tree's text from column 1 in its 46
// columns, the pane's "|" at column 48 and a file name from column 50.
std::string tree_row(const std::string& text, const std::string& pane = "")
{
    std::string row = " " + text;
    row.resize(48, ' ');
    row += '|';
    if (!pane.empty())
        row += " " + pane;
    return row;
}

// Keys one at a time, each read and acted on before the next is sent.
void press(session& s, std::initializer_list<std::string> keys) { ASSERT_TRUE(s.press(keys)); }

::testing::AssertionResult start(session& s)
{
    if (!s.started())
        return ::testing::AssertionFailure() << "tmux did not start";
    return s.ready();
}

// The screen row shown highlighted (standout), or -1.
int highlighted_row(session& s)
{
    auto rows = s.capture(true);
    for (size_t r = 3; r + 3 < rows.size(); ++r)
        if (rows[r].find("\x1b[7m") != std::string::npos)
            return static_cast<int>(r);
    return -1;
}

TEST(TreeScreen, FirstViewOpeningAndThePlaceholder)
{
    session s(in_shell(path_tree), sorted_tree());
    ASSERT_TRUE(start(s)) << s.dump();
    press(s, {"t"});
    // The window's first line is the title; then the tree along d:\p\q,
    // "..." for the directories beside the path, q's own opened fully;
    // the pane lists q's files.
    EXPECT_TRUE(rows_are(s, 3, {
        " Tree=d:\\p\\q",
        tree_row("d:\\", "file"),
        tree_row("+--p"),
        tree_row("|  +--q"),
        tree_row("|  |  +--r>"),
        tree_row("|  |  +--t"),
        tree_row("|  +--..."),
        tree_row("+--..."),
        tree_row(""),
    }));
    EXPECT_EQ(highlighted_row(s), 6);

    // Onto p's "...": p's level is read; q stays first with its subtree.
    press(s, {"Down", "Down", "Down"});
    EXPECT_TRUE(rows_are(s, 3, {
        " Tree=d:\\p\\b",
        tree_row("d:\\", "[No Files]"),
        tree_row("+--p"),
        tree_row("|  +--q"),
        tree_row("|  |  +--r>"),
        tree_row("|  |  +--t"),
        tree_row("|  +--b"),
        tree_row("|  +--z"),
        tree_row("+--..."),
    }));
    EXPECT_EQ(highlighted_row(s), 9);

    // RIGHT opens r; UP at the first row and LEFT on it then close it again.
    press(s, {"Up", "Up", "Right"});
    EXPECT_TRUE(rows_are(s, 7, {
        tree_row("|  |  +--r"),
        tree_row("|  |  |  +--s"),
        tree_row("|  |  +--t"),
    }));
    press(s, {"Left"});
    EXPECT_TRUE(rows_are(s, 7, {tree_row("|  |  +--r>"), tree_row("|  |  +--t")}));

    // A full redraw and a new screen size both draw the tree again.
    press(s, {"C-l"});
    EXPECT_TRUE(rows_are(s, 3, {" Tree=d:\\p\\q\\r", tree_row("d:\\", "[No Files]")}));
    ASSERT_TRUE(s.resized(60, 20));
    std::string narrow = " d:\\";  // the tree is 36 columns wide now
    narrow.resize(36, ' ');
    EXPECT_TRUE(rows_are(s, 3, {" Tree=d:\\p\\q\\r", narrow + "| [No Files]"}));

    // ESC: back to the list, in the directory it showed.
    press(s, {"Escape"});
    EXPECT_NE(s.row(2).find("Path:d:\\p\\q"), std::string::npos) << s.dump();
    EXPECT_NE(s.row(3).find(" ."), std::string::npos) << s.dump();
}

TEST(TreeScreen, ChoosingADirectoryWithLogTree)
{
    session s(in_shell(path_tree), sorted_tree());
    ASSERT_TRUE(start(s)) << s.dump();

    // The view moved to another directory with "l", then left: the file
    // manager stays where it was.
    press(s, {"L", "l"});
    s.type("d:\\h");
    press(s, {"Enter"});
    EXPECT_TRUE(rows_are(s, 3, {" Tree=d:\\h", tree_row("d:\\", "[No Files]"), tree_row("+--h"), tree_row("+--...")}));
    press(s, {"Escape"});
    EXPECT_NE(s.row(2).find("Path:d:\\p\\q"), std::string::npos) << s.dump();

    // A directory typed that cannot be entered: a warning, and the view goes on.
    press(s, {"L", "l"});
    s.type("d:\\nowhere");
    press(s, {"Enter"});
    EXPECT_NE(s.row(24).find("d:\\nowhere: No such file or directory"), std::string::npos) << s.dump();
    press(s, {"Space"});
    EXPECT_NE(s.row(3).find("Tree=d:\\p\\q"), std::string::npos) << s.dump();

    // RET chooses the directory under the cursor and the file manager goes there.
    press(s, {"Down", "Down", "Down", "Enter"});
    EXPECT_NE(s.row(2).find("Path:d:\\p\\b"), std::string::npos) << s.dump();

    // "?" comes back onto the current directory's line from anywhere.
    press(s, {"L", "<", "?", "Enter"});
    EXPECT_NE(s.row(2).find("Path:d:\\p\\b"), std::string::npos) << s.dump();
}

TEST(TreeScreen, PagingAndTheTwoColumnPane)
{
    session s(in_shell(many_tree), sorted_tree());
    ASSERT_TRUE(start(s)) << s.dump();
    press(s, {"t"});
    // 19 rows of window: the title and 18 of tree.  The pane for d:\many
    // has more files than rows: two columns of 14.
    auto rows = s.capture();
    ASSERT_GT(rows.size(), 21u);
    std::vector<std::string> pane;
    for (int r = 4; r <= 21; ++r) {
        const std::string& row = rows[static_cast<size_t>(r)];
        for (size_t column : {50u, 65u})
            if (row.size() > column && row[column] != ' ')
                pane.push_back(row.substr(column, 3));
    }
    std::sort(pane.begin(), pane.end());
    std::vector<std::string> files;
    for (int i = 0; i < 20; ++i)
        files.push_back((i < 10 ? "f0" : "f1") + std::to_string(i % 10));
    EXPECT_EQ(pane, files) << s.dump();
    EXPECT_EQ(rows[5].size() > 65 ? rows[5][65] : ' ', 'f') << s.dump();  // the second column has two
    EXPECT_EQ(rows[6].size() > 65 ? rows[6][65] : ' ', ' ') << s.dump();

    // Page down: to the window's last cursor row, 9 lines further, the
    // cursor on the middle row.
    press(s, {"NPage"});
    EXPECT_TRUE(rows_are(s, 3, {" Tree=d:\\many\\n16", tree_row("   +--n07", "[No Files]"), tree_row("   +--n08")}));
    EXPECT_EQ(highlighted_row(s), 13);
    press(s, {"NPage"});
    // Only six lines more to show: the tree's last line stops above the window's last row.
    EXPECT_TRUE(rows_are(s, 3, {" Tree=d:\\many\\n22", tree_row("   +--n13", "[No Files]")}));
    EXPECT_TRUE(rows_are(s, 20, {tree_row("   +--n29"), tree_row("")}));
    // Page up: back to the top at most.
    press(s, {"PPage", "PPage"});
    EXPECT_TRUE(rows_are(s, 3, {" Tree=d:\\many\\n07", tree_row("d:\\", "[No Files]"), tree_row("+--many")}));
    // The end, and a letter from the last line goes back to the top.
    press(s, {"End"});
    EXPECT_TRUE(rows_are(s, 3, {" Tree=d:\\many\\n29"}));
    EXPECT_TRUE(rows_are(s, 20, {tree_row("   +--n29"), tree_row("")}));
    press(s, {"N"});
    EXPECT_TRUE(rows_are(s, 3, {" Tree=d:\\", tree_row("d:\\", "[No Files]"), tree_row("+--many")}));
    press(s, {"N"});
    EXPECT_TRUE(rows_are(s, 3, {" Tree=d:\\many\\n00"}));
    press(s, {"Escape"});
}

TEST(TreeScreen, DirectoriesRemovedWhileShown)
{
    session s(in_shell(path_tree), sorted_tree());
    ASSERT_TRUE(start(s)) << s.dump();
    press(s, {"t"});
    std::string drive = s.work() + "/drive";

    // r goes away; opening it warns and shows it without subdirectories.
    std::filesystem::remove_all(drive + "/p/q/r");
    press(s, {"Down", "Right"});
    EXPECT_NE(s.row(24).find("d:\\p\\q\\r: No such file or directory"), std::string::npos) << s.dump();
    press(s, {"Space"});
    EXPECT_TRUE(rows_are(s, 7, {tree_row("|  |  +--r"), tree_row("|  |  +--t")}));

    // The current directory itself goes: reading p's level cannot come back
    // to it, so the file manager moves to the home directory and says so.
    std::filesystem::remove_all(drive + "/p/q");
    s.keys({"Down", "Down"});
    ASSERT_TRUE(s.wait_for("The directory is gone")) << s.dump();
    press(s, {"Space"});
    EXPECT_TRUE(rows_are(s, 5, {tree_row("+--p"), tree_row("|  +--b"), tree_row("|  +--z"), tree_row("+--...")}));

    // Leaving the view: the directory it started from is gone too; the
    // list shows the home directory, and the program runs on.
    s.keys({"Escape"});
    ASSERT_TRUE(s.wait_for("d:\\p\\q: No such file or directory")) << s.dump();
    press(s, {"Space"});
    EXPECT_NE(s.row(2).find("home"), std::string::npos) << s.dump();
    press(s, {"t"});
    EXPECT_NE(s.row(3).find("Tree=c:\\"), std::string::npos) << s.dump();
    EXPECT_NE(s.row(3).find("home"), std::string::npos) << s.dump();
    press(s, {"Escape"});
}

}  // namespace
