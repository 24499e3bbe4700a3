// The histories in a real terminal: browsing and searching the command
// history at the shell's prompt and at the file manager's exec prompt, "!"
// references at both, the directory history at a directory prompt, and the
// histories kept from one run of the file manager to the next (and not
// written with QV_SAVEHIST=0).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "screen/harness/screen.h"

namespace {

using screen::rows_are;
using screen::session;

std::string tool(const std::string& name) { return std::string(QV_TEST_TOOL_DIR) + "/" + name; }

screen::options small()
{
    screen::options o;
    o.columns = 60;
    o.lines = 12;
    return o;
}

void press(session& s, std::initializer_list<std::string> keys) { ASSERT_TRUE(s.press(keys)) << s.dump(); }

TEST(HistoryScreen, ShellBrowsingSearchAndReferences)
{
    session s({tool("qv-foreground"), tool("qv-shell-driver"), "vezu"}, small());
    ASSERT_TRUE(s.ready());
    for (const char* line : {"echo one", "echo two", "echo three"}) {
        ASSERT_TRUE(s.type_in(line));
        press(s, {"Enter"});
    }
    ASSERT_TRUE(s.type_in("typed"));
    press(s, {"Up", "Up"});
    EXPECT_TRUE(rows_are(s, 6, {"$ echo two"}));
    press(s, {"Down", "Down"});
    EXPECT_TRUE(rows_are(s, 6, {"$ typed"}));
    for (int i = 0; i < 5; ++i)
        press(s, {"BSpace"});
    // Backward search: "ne" finds "echo one", the prompt says so.
    press(s, {"C-r"});
    ASSERT_TRUE(s.type_in("ne"));
    EXPECT_NE(s.row(6).find("echo one"), std::string::npos) << s.dump();
    press(s, {"Enter"});
    EXPECT_TRUE(rows_are(s, 7, {"one"}));
    // "!!" runs the newest entry again and shows the line first; a
    // reference to nothing runs nothing.
    ASSERT_TRUE(s.type_in("!! again"));
    press(s, {"Enter"});
    EXPECT_TRUE(rows_are(s, 8, {"$ !! again", "echo one again", "one again"}));
    ASSERT_TRUE(s.type_in("!nothing"));
    press(s, {"Enter"});
    EXPECT_TRUE(rows_are(s, 9, {"$ !nothing", "!nothing: Event not found.", "$"}));
    ASSERT_TRUE(s.type_in("exit"));
    s.keys({"Enter"});
    int status = -1;
    ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
}

// Runs LINE at the file manager's exec prompt and takes the key it waits for.
void exec_line(session& s, const std::string& line)
{
    press(s, {"h"});
    ASSERT_TRUE(s.type_in(line));
    press(s, {"Enter"});
    ASSERT_TRUE(s.wait_for("Hit any key.")) << s.dump();
    press(s, {"x"});
}

void quit(session& s)
{
    press(s, {"q"});
    press(s, {"y"});
    int status = -1;
    ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
}

// A HOME of the test's own, kept from one session to the next.
struct home_folder {
    std::string path;
    home_folder()
    {
        char pattern[] = "/tmp/qv-history-XXXXXX";
        if (::mkdtemp(pattern))
            path = pattern;
    }
    ~home_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    screen::options options(const std::string& more = "") const
    {
        screen::options o;
        o.environment = {"HOME=" + path, "QV_DIRHISTFILE=~\\qv.dhs"};
        if (!more.empty())
            o.environment.push_back(more);
        return o;
    }
};

TEST(HistoryScreen, FileManagerHistoriesSurviveARestart)
{
    home_folder home;
    {
        session s({"qv"}, home.options());
        ASSERT_TRUE(s.ready()) << s.dump();
        std::filesystem::create_directories(s.work() + "/sub");
        exec_line(s, "echo first > f1");
        exec_line(s, "!e > f2");  // "!" references at the exec prompt too
        EXPECT_EQ(screen::read_file(s.work() + "/f2"), "first\n");
        // Browsing and searching at the exec prompt.
        press(s, {"h", "Up"});
        EXPECT_NE(s.row(23).find("echo first > f1 > f2"), std::string::npos) << s.dump();
        press(s, {"Up"});
        EXPECT_NE(s.row(23).find("echo first > f1"), std::string::npos) << s.dump();
        press(s, {"Escape", "h", "C-r"});
        ASSERT_TRUE(s.type_in("fir"));
        EXPECT_NE(s.row(23).find("echo first"), std::string::npos) << s.dump();
        press(s, {"Escape"});
        // A change of directory enters the directory history.
        press(s, {"l"});
        ASSERT_TRUE(s.type_in("sub"));
        press(s, {"Enter"});
        quit(s);
        EXPECT_EQ(screen::read_file(home.path + "/qv.hst"), "echo first > f1\necho first > f1 > f2\n");
        EXPECT_NE(screen::read_file(home.path + "/qv.dhs").find("\\sub\n"), std::string::npos);
    }
    session again({"qv"}, home.options());
    ASSERT_TRUE(again.ready()) << again.dump();
    press(again, {"h", "Up"});
    EXPECT_NE(again.row(23).find("echo first > f1 > f2"), std::string::npos) << again.dump();
    // The directories of the first run follow this run's own (the first
    // run went back to its start directory as it ended).
    press(again, {"Escape", "l", "Up"});
    EXPECT_NE(again.row(23).find(std::filesystem::path(again.root()).filename().string() + "\\work"), std::string::npos)
        << again.dump();
    for (int i = 0; i < 3 && again.row(23).find("\\sub") == std::string::npos; ++i)
        press(again, {"Up"});
    EXPECT_NE(again.row(23).find("\\sub"), std::string::npos) << again.dump();
    press(again, {"Escape"});
    quit(again);
}

TEST(HistoryScreen, SaveHistZeroWritesNothing)
{
    home_folder home;
    session s({"qv"}, home.options("QV_SAVEHIST=0"));
    ASSERT_TRUE(s.ready()) << s.dump();
    exec_line(s, "echo x > f1");
    quit(s);
    EXPECT_FALSE(std::filesystem::exists(home.path + "/qv.hst"));
    EXPECT_TRUE(std::filesystem::exists(home.path + "/qv.dhs"));
}

}  // namespace
