// TAB in a real terminal: at the file manager's exec prompt the common
// beginning, then the second TAB's list in the file area, the selection
// moved and taken with RET, the file list back afterwards; at the shell's
// prompt the list below the line and the line written again under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "screen/harness/screen.h"

namespace {

using screen::rows_are;
using screen::session;

void press(session& s, std::initializer_list<std::string> keys) { ASSERT_TRUE(s.press(keys)) << s.dump(); }

void make_files(const std::string& directory)
{
    for (const char* name : {"DATA1", "DATA2", "a b.txt"})
        std::ofstream(directory + "/" + name) << name;
    std::filesystem::create_directories(directory + "/my docs");
}

TEST(CompletionScreen, FileWindowList)
{
    session s({"qv"});
    ASSERT_TRUE(s.ready()) << s.dump();
    make_files(s.work());
    press(s, {"C-l", "h"});
    ASSERT_TRUE(s.type_in("ls D"));
    press(s, {"Tab"});
    EXPECT_TRUE(rows_are(s, 23, {"$ ls DATA"}));
    press(s, {"Tab"});
    EXPECT_TRUE(rows_are(s, 3, {"DATA1", "DATA2", ""})) << s.dump();
    EXPECT_NE(s.row(3, true).find("\x1b[7mDATA1"), std::string::npos) << s.row(3, true);
    press(s, {"Down"});
    EXPECT_NE(s.row(4, true).find("\x1b[7mDATA2"), std::string::npos) << s.row(4, true);
    press(s, {"Down"});  // wraps to the first
    EXPECT_NE(s.row(3, true).find("\x1b[7mDATA1"), std::string::npos) << s.row(3, true);
    press(s, {"Up", "Enter"});
    EXPECT_TRUE(rows_are(s, 23, {"$ ls DATA2"}));
    // The file list is back.
    EXPECT_NE(s.row(3).find(" ."), std::string::npos) << s.dump();
    // A quoted directory: its quote stays open after the separator.
    ASSERT_TRUE(s.type_in("my"));
    press(s, {"Tab"});
    EXPECT_TRUE(rows_are(s, 23, {"$ ls DATA2 \"my docs\\"}));
    press(s, {"Escape", "q", "y"});
    int status = -1;
    ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
}

TEST(CompletionScreen, ShellListBelowTheLine)
{
    screen::options o;
    o.columns = 60;
    o.lines = 12;
    session s({std::string(QV_TEST_TOOL_DIR) + "/qv-foreground", std::string(QV_TEST_TOOL_DIR) + "/qv-shell-driver", "vezu"}, o);
    ASSERT_TRUE(s.ready());
    make_files(s.work());
    ASSERT_TRUE(s.type_in("echo D"));
    press(s, {"Tab", "Tab"});
    EXPECT_TRUE(rows_are(s, 0, {"$ echo DATA", "DATA1  DATA2", "$ echo DATA"})) << s.dump();
    ASSERT_TRUE(s.type_in("1 a"));
    press(s, {"Tab"});
    EXPECT_TRUE(rows_are(s, 2, {"$ echo DATA1 \"a b.txt\""})) << s.dump();
    press(s, {"Enter"});
    EXPECT_TRUE(rows_are(s, 3, {"DATA1 a b.txt", "$"})) << s.dump();
    ASSERT_TRUE(s.type_in("exit"));
    s.keys({"Enter"});
    int status = -1;
    ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
}

}  // namespace
