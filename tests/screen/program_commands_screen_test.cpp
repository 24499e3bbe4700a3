// The file manager handing files and command lines to other programs, in a
// real terminal: the pager and the editor (scripts that record what they
// were given or change the file, and the real less and more), the exec
// prompt with marked files, a command that cannot be run, the interactive
// shell, and a file of a FAT image edited through a temporary copy.  Every
// run must give the terminal back exactly as it found it.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness/screen.h"

namespace {

using screen::dos_path;
using screen::folder;

namespace stdfs = std::filesystem;

bool run(const std::string& command)
{
    std::string line = "MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null PATH=/usr/sbin:/sbin:$PATH " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// The file manager started in the session's work directory under a shell
// that records the terminal's settings before and after it.
std::vector<std::string> qv_between_stty(const std::string& log_folder)
{
    return {"/bin/sh", "-c",
            "stty -a > '" + log_folder + "/stty.before'; qv \"$@\"; stty -a > '" + log_folder + "/stty.after'", "sh"};
}

void press(screen::session& s, const std::string& key) { ASSERT_TRUE(s.press({key})) << s.dump(); }

// Moves the cursor down until the status row names NAME.
void cursor_to(screen::session& s, const std::string& name)
{
    for (int i = 0; i < 12 && s.row(24).find(name) == std::string::npos; ++i)
        press(s, "Down");
    ASSERT_NE(s.row(24).find(name), std::string::npos) << s.dump();
}

// Quits, then compares the terminal's settings from before and after.
void quit_and_compare(screen::session& s, const folder& f)
{
    press(s, "q");
    press(s, "y");
    int status = -1;
    ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
    std::string before = screen::read_file(f.path + "/stty.before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(screen::read_file(f.path + "/stty.after"), before);
}

// The session's temporary root holds no copies for programs.
bool no_program_copies(screen::session& s)
{
    for (const auto& e : stdfs::recursive_directory_iterator(s.root() + "/tmp"))
        if (e.path().filename().string().rfind("D", 0) == 0)
            return false;
    return true;
}

TEST(ProgramCommandsScreen, PagerGetsTheFileAndTheScreenComesBack)
{
    folder f;
    std::string pager = f.script("pager", "for a; do printf '[%s]\\n' \"$a\"; done >> '" + f.path + "/args'\n");
    screen::options opt;
    opt.environment = {"QV_PAGER=" + dos_path(pager)};
    screen::session s(qv_between_stty(f.path), opt);
    ASSERT_TRUE(s.ready()) << s.dump();
    std::ofstream(s.work() + "/a b.txt") << "text\n";
    press(s, "C-l");
    cursor_to(s, "a b.txt");
    press(s, "v");
    EXPECT_EQ(screen::read_file(f.path + "/args"), "[./a b.txt]\n");
    EXPECT_NE(s.row(0).find("QV:"), std::string::npos) << s.dump();
    quit_and_compare(s, f);
}

// A program started from the file manager (its clock's tick, resize and
// fatal-signal handlers in place) finds every signal at its default and
// none blocked, as a program started from dash does.  The script's shell
// hands its state on by exec (the shell's own state while it starts another
// program is its own affair).
TEST(ProgramCommandsScreen, PagerFindsTheSignalsAtTheirDefaults)
{
    folder f;
    std::string pager =
        f.script("pager", "exec awk '/^Sig(Blk|Ign):/ { print $1, $2 }' /proc/self/status > '" + f.path + "/signals'\n");
    screen::options opt;
    opt.environment = {"QV_PAGER=" + dos_path(pager)};
    screen::session s(qv_between_stty(f.path), opt);
    ASSERT_TRUE(s.ready()) << s.dump();
    std::ofstream(s.work() + "/a.txt") << "text\n";
    press(s, "C-l");
    cursor_to(s, "a.txt");
    press(s, "v");
    EXPECT_EQ(screen::read_file(f.path + "/signals"),
              "SigBlk: 0000000000000000\nSigIgn: 0000000000000000\n");
    quit_and_compare(s, f);
}

// The real pagers: less as QV_PAGER comes back at once; the default "more"
// is followed by "Hit any key." (its "%K").
TEST(ProgramCommandsScreen, RealLessAndMore)
{
    folder f;
    for (const char* pager : {"less", ""}) {
        screen::options opt;
        if (*pager)
            opt.environment = {std::string("QV_PAGER=") + pager};
        screen::session s(qv_between_stty(f.path), opt);
        ASSERT_TRUE(s.ready()) << s.dump();
        std::ofstream(s.work() + "/notes.txt") << "first line of the notes\n";
        press(s, "C-l");
        cursor_to(s, "notes.txt");
        s.keys({"v"});
        ASSERT_TRUE(s.wait_for("first line of the notes")) << pager << s.dump();
        s.keys({"q"}, screen::to_terminal);
        if (!*pager) {
            ASSERT_TRUE(s.wait_for("Hit any key.")) << s.dump();
            EXPECT_EQ(s.row(0).find("QV:"), std::string::npos) << s.dump();
            press(s, "x");
        } else {
            ASSERT_TRUE(s.taken()) << s.dump();
        }
        ASSERT_TRUE(s.wait_for("Path:")) << pager << s.dump();
        EXPECT_EQ(s.dump().find("first line of the notes"), std::string::npos) << s.dump();
        quit_and_compare(s, f);
    }
}

TEST(ProgramCommandsScreen, EditorChangesTheFile)
{
    folder f;
    std::string editor = f.script("editor", "printf 'edited\\n' >> \"$1\"\n");
    screen::options opt;
    opt.environment = {"QV_EDITOR=" + dos_path(editor)};
    screen::session s(qv_between_stty(f.path), opt);
    ASSERT_TRUE(s.ready()) << s.dump();
    std::ofstream(s.work() + "/memo") << "old\n";
    press(s, "C-l");
    cursor_to(s, "memo");
    press(s, "e");
    EXPECT_EQ(screen::read_file(s.work() + "/memo"), "old\nedited\n");
    // The list was read again: the new size shows.
    EXPECT_NE(s.row(24).find("memo"), std::string::npos) << s.dump();
    quit_and_compare(s, f);
}

// A file of a FAT image: the editor works on a copy in a temporary
// directory named after the drive; the change lands in the image, the copy
// goes, and the volume stays clean.
TEST(ProgramCommandsScreen, EditorOnAFatImageWorksOnATemporaryCopy)
{
    folder f;
    std::string image = f.path + "/volume.img";
    ASSERT_TRUE(run("mkfs.fat -C '" + image + "' 2048"));
    ASSERT_EQ(std::system(("printf 'old\\n' > '" + f.path + "/memo.txt'").c_str()), 0);
    ASSERT_TRUE(run("mcopy -i '" + image + "' '" + f.path + "/memo.txt' ::MEMO.TXT"));
    std::string editor = f.script("editor", "pwd > '" + f.path + "/where'; printf 'edited\\n' >> \"$1\"\n");
    screen::options opt;
    opt.drives = "C=/;E=" + image;
    opt.environment = {"QV_DOSDRIVE=1", "QV_EDITOR=" + dos_path(editor)};
    {
        screen::session s({"qv", "e:\\"}, opt);
        ASSERT_TRUE(s.ready()) << s.dump();
        cursor_to(s, "MEMO.TXT");
        press(s, "e");
        std::string where = screen::read_file(f.path + "/where");
        EXPECT_NE(where.find("/DE"), std::string::npos) << where;
        EXPECT_FALSE(stdfs::exists(where.substr(0, where.size() - 1))) << where;
        EXPECT_TRUE(no_program_copies(s));
        // The listing shows the new size.
        EXPECT_NE(s.row(24).find("MEMO.TXT"), std::string::npos) << s.dump();
        press(s, "q");
        press(s, "y");
        int status = -1;
        ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
    }
    EXPECT_TRUE(run("fsck.fat -n '" + image + "'"));
    ASSERT_TRUE(run("mcopy -o -i '" + image + "' ::MEMO.TXT '" + f.path + "/back.txt'"));
    EXPECT_EQ(screen::read_file(f.path + "/back.txt"), "old\nedited\n");
}

// The exec prompt: "%T" gives the three marked files, one argument each;
// afterwards "Hit any key." waits.
TEST(ProgramCommandsScreen, ExecPromptWithMarkedFiles)
{
    folder f;
    std::string record = f.script("record", "for a; do printf '[%s]\\n' \"$a\"; done > '" + f.path + "/args'\n");
    screen::session s(qv_between_stty(f.path));
    ASSERT_TRUE(s.ready()) << s.dump();
    for (const char* name : {"one", "two words", "-rf"})
        std::ofstream(s.work() + "/" + name) << name;
    press(s, "C-l");
    press(s, "+");  // every file marked
    ASSERT_NE(s.row(1).find("Mark:   3/"), std::string::npos) << s.dump();
    press(s, "h");
    ASSERT_TRUE(s.type_in(dos_path(record) + " %T")) << s.dump();
    press(s, "Enter");
    ASSERT_TRUE(s.wait_for("Hit any key.")) << s.dump();
    std::string args = screen::read_file(f.path + "/args");
    EXPECT_NE(args.find("[one]"), std::string::npos) << args;
    EXPECT_NE(args.find("[two words]"), std::string::npos) << args;
    // ".\-rf" keeps the program from taking it for options, and stays
    // relative on the way to the host.
    EXPECT_NE(args.find("[./-rf]"), std::string::npos) << args;
    EXPECT_EQ(std::count(args.begin(), args.end(), '\n'), 3) << args;
    press(s, "x");
    quit_and_compare(s, f);
}

// A command that cannot be run: the shell's report stays readable until a
// key, at the exec prompt and for an editor that does not exist.
TEST(ProgramCommandsScreen, CommandNotFoundWaitsForAKey)
{
    folder f;
    screen::options opt;
    opt.environment = {"QV_EDITOR=no-such-editor"};
    screen::session s(qv_between_stty(f.path), opt);
    ASSERT_TRUE(s.ready()) << s.dump();
    press(s, "h");
    ASSERT_TRUE(s.type_in("no-such-command")) << s.dump();
    press(s, "Enter");
    ASSERT_TRUE(s.wait_for("Hit any key.")) << s.dump();
    EXPECT_NE(s.dump().find("no-such-command: command not found"), std::string::npos) << s.dump();
    press(s, "x");
    std::ofstream(s.work() + "/memo") << "x";
    press(s, "C-l");
    cursor_to(s, "memo");
    press(s, "e");
    ASSERT_TRUE(s.wait_for("Hit any key.")) << s.dump();
    EXPECT_NE(s.dump().find("no-such-editor: command not found"), std::string::npos) << s.dump();
    EXPECT_EQ(s.row(0).find("QV:"), std::string::npos) << s.dump();
    press(s, "x");
    quit_and_compare(s, f);
}

// EXECUTE_FILE offers the file's name as the line editor quotes initial
// text (once), and a line the shell would continue takes further lines at
// the continuation prompt before it runs.
TEST(ProgramCommandsScreen, ExecuteFileOffersTheNameAndTakesContinuationLines)
{
    folder f;
    screen::session s(qv_between_stty(f.path));
    ASSERT_TRUE(s.ready()) << s.dump();
    std::ofstream(s.work() + "/a b.txt") << "in a b\n";
    press(s, "C-l");
    cursor_to(s, "a b.txt");
    press(s, "x");
    ASSERT_TRUE(s.wait_for("\"a b.txt\"")) << s.dump();
    EXPECT_EQ(s.dump().find("%\""), std::string::npos) << s.dump();
    press(s, "C-a");
    ASSERT_TRUE(s.type_in("for n in 1 2; do cat ")) << s.dump();
    press(s, "Enter");
    ASSERT_TRUE(s.wait_for("> ")) << s.dump();
    ASSERT_TRUE(s.type_in("echo n=$n; done")) << s.dump();
    press(s, "Enter");
    ASSERT_TRUE(s.wait_for("Hit any key.")) << s.dump();
    std::string shown;
    for (int row = 0; row < 25; ++row)
        shown += s.row(row) + "\n";
    EXPECT_NE(shown.find("in a b\nn=1\nin a b\nn=2\n"), std::string::npos) << s.dump();
    press(s, "x");
    quit_and_compare(s, f);
}

// The shell key with an empty line and QV_SHELL naming the built-in shell:
// its prompt, a command, `exit` back to the redrawn file manager.
TEST(ProgramCommandsScreen, EmptyLineStartsTheBuiltInShell)
{
    folder f;
    screen::options opt;
    opt.environment = {"QV_SHELL=C:\\BIN\\VEZU.EXE"};
    screen::session s(qv_between_stty(f.path), opt);
    ASSERT_TRUE(s.ready()) << s.dump();
    press(s, "h");
    press(s, "Enter");
    ASSERT_TRUE(s.wait_for("Type EXIT to return to the file manager.")) << s.dump();
    ASSERT_TRUE(s.type_in("echo inside-$((6*7))")) << s.dump();
    press(s, "Enter");
    ASSERT_TRUE(s.wait_for("inside-42")) << s.dump();
    ASSERT_TRUE(s.type_in("exit")) << s.dump();
    press(s, "Enter");
    EXPECT_NE(s.row(0).find("QV:"), std::string::npos) << s.dump();
    EXPECT_EQ(s.dump().find("inside-42"), std::string::npos) << s.dump();
    quit_and_compare(s, f);
}

// The backup: the marked files into an archive on the device typed at the
// prompt (here a file), the marks cleared afterwards.
TEST(ProgramCommandsScreen, BackupOfTheMarkedFiles)
{
    folder f;
    screen::session s(qv_between_stty(f.path));
    ASSERT_TRUE(s.ready()) << s.dump();
    for (const char* name : {"alpha", "beta", "--to-command=touch gamma"})
        std::ofstream(s.work() + "/" + name) << name;
    press(s, "C-l");
    press(s, "+");
    ASSERT_NE(s.row(1).find("Mark:   3/"), std::string::npos) << s.dump();
    press(s, "b");
    ASSERT_TRUE(s.wait_for("Backup to device:")) << s.dump();
    ASSERT_TRUE(s.type_in(dos_path(f.path + "/backup.tar"))) << s.dump();
    press(s, "Enter");
    ASSERT_TRUE(s.wait_until([&] { return stdfs::exists(f.path + "/backup.tar"); })) << s.dump();
    ASSERT_TRUE(s.wait_for("Mark:   0/")) << s.dump();
    ASSERT_EQ(std::system(("tar tf '" + f.path + "/backup.tar' > '" + f.path + "/list'").c_str()), 0);
    std::string list = screen::read_file(f.path + "/list");
    EXPECT_NE(list.find("alpha\n"), std::string::npos) << list;
    EXPECT_NE(list.find("beta\n"), std::string::npos) << list;
    EXPECT_NE(list.find("./--to-command=touch gamma\n"), std::string::npos) << list;
    EXPECT_FALSE(stdfs::exists(s.work() + "/gamma"));
    quit_and_compare(s, f);
}

// "%R": the expanded line is offered for editing with the cursor where the
// sequence stood; ESC runs nothing.
TEST(ProgramCommandsScreen, EditPositionOffersTheLine)
{
    folder f;
    screen::session s(qv_between_stty(f.path));
    ASSERT_TRUE(s.ready()) << s.dump();
    press(s, "h");
    ASSERT_TRUE(s.type_in("echo [x%Ry] > '" + f.path + "/out'")) << s.dump();
    press(s, "Enter");
    ASSERT_TRUE(s.wait_for("echo [xy] >")) << s.dump();
    ASSERT_TRUE(s.type_in("ZZ")) << s.dump();
    press(s, "Enter");
    ASSERT_TRUE(s.wait_until([&] { return screen::read_file(f.path + "/out") == "[xZZy]\n"; }))
        << screen::read_file(f.path + "/out");
    press(s, "x");  // the key the command line waits for
    press(s, "h");
    ASSERT_TRUE(s.type_in("echo cancelled%R > '" + f.path + "/cancelled'")) << s.dump();
    press(s, "Enter");
    ASSERT_TRUE(s.wait_for("echo cancelled >")) << s.dump();
    press(s, "Escape");
    EXPECT_FALSE(stdfs::exists(f.path + "/cancelled"));
    ASSERT_TRUE(s.wait_for("Path:")) << s.dump();
    quit_and_compare(s, f);
}

}  // namespace
