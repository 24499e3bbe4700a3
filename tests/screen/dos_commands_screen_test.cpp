// The key waits of the system command set in a real terminal: dir /p
// pauses once per screen and the interrupt key ends the listing with status
// 0; del /p asks per file, takes y and n, asks again after any other key
// and stops at the interrupt key; copy's overwrite question shows the last answer until
// Enter confirms it, and the interrupt key ends copy without its count.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "screen/harness/screen.h"

namespace {

using screen::rows_are;
using screen::session;

std::vector<std::string> shell_command()
{
    const std::string tools = QV_TEST_TOOL_DIR;
    return {tools + "/qv-foreground", tools + "/qv-shell-driver", "vezu"};
}

screen::options terminal()
{
    screen::options o;
    o.columns = 80;
    o.lines = 25;
    return o;
}

void make_files(const std::string& dir, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        std::ofstream(dir + "/" + name) << "x";
}

TEST(DosCommandsScreen, DirPausesPerScreenAndStopsAtTheInterruptKey)
{
    session s(shell_command(), terminal());
    ASSERT_TRUE(s.ready());
    std::vector<std::string> names;
    for (int i = 10; i < 50; ++i)
        names.push_back("f" + std::to_string(i) + ".txt");
    make_files(s.work(), names);

    ASSERT_TRUE(s.type_in("dir /p /on"));
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("Press any key to continue . . .")) << s.dump();
    ASSERT_TRUE(s.taken());
    // 23 lines, then the question on the last row: the empty line, the
    // heading, the empty line, ".", ".." and 18 files.
    EXPECT_EQ(s.row(23).substr(0, 12), "F27      TXT") << s.dump();
    EXPECT_EQ(s.row(24), "Press any key to continue . . .") << s.dump();

    // Any key goes on; the next screen begins with the directory's name.
    ASSERT_TRUE(s.press({"x"}));
    ASSERT_TRUE(s.wait_for("(continuing c:")) << s.dump();
    ASSERT_TRUE(s.wait_for("F49      TXT")) << s.dump();

    // The interrupt key at the second pause ends the listing: no free space.
    ASSERT_TRUE(s.wait_for("Press any key to continue . . .")) << s.dump();
    ASSERT_TRUE(s.press({"C-c"}));
    ASSERT_TRUE(s.wait_for("^C")) << s.dump();
    ASSERT_TRUE(s.type_in("echo status $?"));
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("status 0")) << s.dump();
    std::string screen = s.dump();
    EXPECT_EQ(screen.find("free"), std::string::npos) << screen;
}

// On a screen narrower than the lines (the wide format is 80 columns) a
// line takes two rows, and the pause comes before the first rows scroll
// away unseen.
TEST(DosCommandsScreen, DirPausesByRowsOnANarrowScreen)
{
    screen::options narrow = terminal();
    narrow.columns = 60;
    narrow.lines = 15;
    session s(shell_command(), narrow);
    ASSERT_TRUE(s.ready());
    std::vector<std::string> names;
    for (int i = 10; i < 50; ++i)
        names.push_back("f" + std::to_string(i) + ".txt");
    make_files(s.work(), names);

    ASSERT_TRUE(s.type_in("dir /p /w /on"));
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("Press any key to continue . . .")) << s.dump();
    ASSERT_TRUE(s.taken());
    EXPECT_EQ(s.row(0), "$ dir /p /w /on") << s.dump();
    EXPECT_EQ(s.row(14), "Press any key to continue . . .") << s.dump();
    ASSERT_TRUE(s.press({"C-c"}));
}

TEST(DosCommandsScreen, DelAsksPerFile)
{
    session s(shell_command(), terminal());
    ASSERT_TRUE(s.ready());
    make_files(s.work(), {"a.txt", "b.txt", "c.txt", "d.txt"});

    ASSERT_TRUE(s.type_in("del /p *.txt"));
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("a.txt,    Delete (Y/N)?")) << s.dump();
    ASSERT_TRUE(s.taken());
    ASSERT_TRUE(s.press({"q", "y"}));
    ASSERT_TRUE(s.wait_for("b.txt,    Delete (Y/N)?")) << s.dump();
    ASSERT_TRUE(s.press({"N"}));
    ASSERT_TRUE(s.wait_for("c.txt,    Delete (Y/N)?")) << s.dump();
    ASSERT_TRUE(s.press({"C-c"}));
    ASSERT_TRUE(s.type_in("echo status $?"));
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("status 0")) << s.dump();
    EXPECT_TRUE(rows_are(s, 0, {"$ del /p *.txt", "a.txt,    Delete (Y/N)?q", "a.txt,    Delete (Y/N)?y",
                                "b.txt,    Delete (Y/N)?N", "c.txt,    Delete (Y/N)?^C", "$ echo status $?",
                                "status 0"}));
    namespace stdfs = std::filesystem;
    EXPECT_FALSE(stdfs::exists(s.work() + "/a.txt"));
    EXPECT_TRUE(stdfs::exists(s.work() + "/b.txt"));
    EXPECT_TRUE(stdfs::exists(s.work() + "/c.txt"));
    EXPECT_TRUE(stdfs::exists(s.work() + "/d.txt"));
}

TEST(DosCommandsScreen, CopyAsksBeforeOverwriting)
{
    session s(shell_command(), terminal());
    ASSERT_TRUE(s.ready());
    std::ofstream(s.work() + "/a.txt") << "new";
    std::ofstream(s.work() + "/b.txt") << "old";

    ASSERT_TRUE(s.type_in("copy a.txt b.txt"));
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("Overwrite b.txt (Yes/No/All)?")) << s.dump();
    ASSERT_TRUE(s.taken());
    ASSERT_TRUE(s.press({"C-c"}));
    ASSERT_TRUE(s.type_in("echo status $?"));
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("status 0")) << s.dump();
    EXPECT_TRUE(rows_are(s, 0, {"$ copy a.txt b.txt", "Overwrite b.txt (Yes/No/All)?^C", "$ echo status $?",
                                "status 0"}));
    EXPECT_EQ(screen::read_file(s.work() + "/b.txt"), "old");

    // The shown answer changes with each letter; Enter takes the last one.
    ASSERT_TRUE(s.type_in("copy a.txt b.txt"));
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_until([&] { return s.row(5) == "Overwrite b.txt (Yes/No/All)?"; })) << s.dump();
    ASSERT_TRUE(s.taken());
    ASSERT_TRUE(s.press({"n", "x", "y"}));
    EXPECT_EQ(s.row(5), "Overwrite b.txt (Yes/No/All)?Y");
    ASSERT_TRUE(s.press({"Enter"}));
    ASSERT_TRUE(s.wait_for("1 file(s) copied")) << s.dump();
    EXPECT_EQ(screen::read_file(s.work() + "/b.txt"), "new");
}

}  // namespace
