// The file manager's built-in commands seen on the screen: a key bound to a
// command line in the start-up file, a file launched by its pattern, the
// internal commands run from a bound command line, and readline and yesno
// at the shell's prompt.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "screen/harness/screen.h"

namespace {

using screen::session;

screen::options settings()
{
    screen::options o;
    o.clock = 999999960;
    o.environment = {"QV_SORTTYPE=1"};
    return o;
}

// Writes the start-up file, makes the files, then becomes the file manager
// (given the ARGUMENTS as sh reads them).
std::vector<std::string> with_startup(const std::string& startup, const std::string& files,
                                      const std::string& arguments = "")
{
    return {"sh", "-c", "cat > \"$HOME/qv2.rc\" <<'EOF'\n" + startup + "EOF\n" + files + " && exec qv " + arguments};
}

::testing::AssertionResult start(session& s)
{
    if (!s.started())
        return ::testing::AssertionFailure() << "tmux did not start";
    return s.ready();
}

// The name at the end of the file information line (the last row).
std::string info_name(session& s)
{
    std::string row = s.row(24);
    std::size_t space = row.rfind(' ');
    return space == std::string::npos ? row : row.substr(space + 1);
}

bool on_screen(session& s, const std::string& text)
{
    for (const std::string& row : s.capture())
        if (row.find(text) != std::string::npos)
            return true;
    return false;
}

// Polls the screen until CONDITION holds (a loaded machine may take a
// while to redraw after a key); false after five seconds.
bool eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 250; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool cursor_on(session& s, const std::string& name)
{
    return eventually([&] { return info_name(s) == name; });
}

// Down until the cursor is on NAME, each key read before the next.
bool go_to(session& s, const std::string& name)
{
    for (int i = 0; i < 10 && info_name(s) != name; ++i)
        if (!s.press({"Down"}))
            return false;
    return info_name(s) == name;
}

TEST(ManagerBuiltinsScreen, BoundKeyRunsItsCommandLine)
{
    session s(with_startup("bind ^X 'echo ran %C'\nbind F3 COPY_FILE ':Dup'\n", "printf x > a.txt && printf y > b.txt"),
              settings());
    ASSERT_TRUE(start(s)) << s.dump();
    // A description is the key's label on the function-key line.
    EXPECT_NE(s.row(23).find("Dup"), std::string::npos) << s.dump();
    EXPECT_EQ(s.row(23).find("Copy"), std::string::npos) << s.dump();
    ASSERT_TRUE(go_to(s, "b.txt")) << s.dump();
    s.keys({"C-x"});
    ASSERT_TRUE(s.wait_for("Hit any key.")) << s.dump();
    EXPECT_TRUE(on_screen(s, "ran b.txt")) << s.dump();
    ASSERT_TRUE(s.press({"Enter"}));
    // The screen is the file manager's again, the cursor where it was.
    EXPECT_TRUE(eventually([&] { return !on_screen(s, "ran b.txt"); })) << s.dump();
    EXPECT_TRUE(cursor_on(s, "b.txt")) << s.dump();
    EXPECT_TRUE(on_screen(s, "Path:")) << s.dump();
}

TEST(ManagerBuiltinsScreen, FileLaunchedByItsPattern)
{
    session s(with_startup("launch .txt 'less %C'\n", "printf 'text of the file\\n' > a.txt && printf y > b.dat"),
              settings());
    ASSERT_TRUE(start(s)) << s.dump();
    ASSERT_TRUE(go_to(s, "a.txt")) << s.dump();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("text of the file")) << s.dump();
    s.keys({"q"}, screen::to_terminal);  // to less
    // A launcher waits for no key: the list comes straight back.
    ASSERT_TRUE(s.taken());
    EXPECT_TRUE(cursor_on(s, "a.txt")) << s.dump();
    EXPECT_FALSE(on_screen(s, "Hit any key.")) << s.dump();
    EXPECT_FALSE(on_screen(s, "text of the file")) << s.dump();
}

// A file of a FAT image reaches the launched program as a temporary copy,
// which is gone afterwards.
TEST(ManagerBuiltinsScreen, FileOfAFatImageLaunchedThroughACopy)
{
    char folder[] = "/tmp/qv-launch-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    std::string dir = folder, image = dir + "/volume.img";
    std::string make = "cd '" + dir + "' && PATH=/usr/sbin:/sbin:$PATH mkfs.fat -C volume.img 2048 >/dev/null && " +
                       "printf 'from the image\\n' > memo.txt && MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null " +
                       "mcopy -i volume.img memo.txt ::MEMO.TXT";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::string got = "c:" + dir + "/got";
    for (char& c : got)
        if (c == '/')
            c = '\\';
    screen::options o = settings();
    o.drives = "C=/;E=" + image;
    o.environment.push_back("QV_DOSDRIVE=1");
    {
        session s(with_startup("launch .TXT 'cp %C " + got + "'\n", "true", "e:\\\\"), o);
        ASSERT_TRUE(start(s)) << s.dump();
        ASSERT_TRUE(go_to(s, "MEMO.TXT")) << s.dump();
        s.keys({"Enter"});
        EXPECT_TRUE(eventually([&] { return screen::read_file(dir + "/got") == "from the image\n"; })) << s.dump();
        ASSERT_TRUE(cursor_on(s, "MEMO.TXT")) << s.dump();
        bool copies = false;
        for (const auto& e : std::filesystem::recursive_directory_iterator(s.root() + "/tmp"))
            copies = copies || e.path().filename().string().rfind("D", 0) == 0;
        EXPECT_FALSE(copies);
    }
    std::filesystem::remove_all(dir);
}

// No launcher, or one that lists an archive (browsing is not in this
// build): the file is viewed.
TEST(ManagerBuiltinsScreen, FileWithoutALauncherIsViewed)
{
    screen::options o = settings();
    o.environment.push_back("QV_PAGER=echo viewed %C >> seen");
    session s(with_startup("", "printf y > b.dat"), o);
    ASSERT_TRUE(start(s)) << s.dump();
    for (const char* name : {"b.dat"}) {
        ASSERT_TRUE(go_to(s, name)) << s.dump();
        s.keys({"Enter"});
        ASSERT_TRUE(eventually([&] { return screen::read_file(s.work() + "/seen").find(name) != std::string::npos; }))
            << name << "\n" << s.dump();
        ASSERT_TRUE(cursor_on(s, name)) << s.dump();
    }
    EXPECT_EQ(screen::read_file(s.work() + "/seen"), "viewed b.dat\n");
}

TEST(ManagerBuiltinsScreen, InternalCommandsInABoundCommandLine)
{
    session s(with_startup("bind g 'cur_bottom; CUR_UP 2; echo after > at'\n"
                           "bind G 'cur_down 1 2'\n",
                           "for f in a b c d e; do printf x > $f; done"),
              settings());
    ASSERT_TRUE(start(s)) << s.dump();
    s.keys({"g"});
    ASSERT_TRUE(s.wait_for("Hit any key.")) << s.dump();
    s.keys({"Enter"});
    // The list: ".", "..", a ... e; from the bottom two up is c, and the
    // rest of the line ran after the commands.
    EXPECT_TRUE(cursor_on(s, "c")) << s.dump();
    EXPECT_EQ(screen::read_file(s.work() + "/at"), "after\n");
    // An internal command takes one argument at most.
    s.keys({"G"});
    ASSERT_TRUE(s.wait_for("Hit any key.")) << s.dump();
    EXPECT_TRUE(on_screen(s, "cur_down: Cannot run this command here")) << s.dump();
    s.keys({"Enter"});
    EXPECT_TRUE(cursor_on(s, "c")) << s.dump();
    EXPECT_TRUE(eventually([&] { return !on_screen(s, "Cannot run"); })) << s.dump();
}

TEST(ManagerBuiltinsScreen, ReadlineAndYesnoAtTheShellPrompt)
{
    screen::options o;
    session s({"vezu"}, o);
    ASSERT_TRUE(s.wait_for("$")) << s.dump();
    s.type("name=$(readline 'Your name? '); echo \"got [$name] $?\"");
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("Your name?")) << s.dump();
    s.type("Ann Lee");
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("got [Ann Lee] 0")) << s.dump();
    s.type("yesno 'Really?' && echo said yes || echo said no");
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("Really?")) << s.dump();
    s.keys({"n"});
    ASSERT_TRUE(s.wait_for("said no")) << s.dump();
    s.type("yesno 'Sure?' && echo said yes || echo said no");
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("Sure?")) << s.dump();
    s.keys({"y"});
    ASSERT_TRUE(s.wait_for("said yes")) << s.dump();
}

}  // namespace
