// Archives in a real terminal: a tar archive launched and walked like a
// directory (the cursor back where it was), a member viewed by a pager that
// records what it got, and a slow listing given up with the interrupt key.
// The temporary root holds nothing of the browser's afterwards.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness/screen.h"

namespace {

using screen::dos_path;
using screen::folder;

namespace stdfs = std::filesystem;

void press(screen::session& s, const std::string& key) { ASSERT_TRUE(s.press({key})) << s.dump(); }

void cursor_to(screen::session& s, const std::string& name)
{
    for (int i = 0; i < 12 && s.row(24).find(name) == std::string::npos; ++i)
        press(s, "Down");
    ASSERT_NE(s.row(24).find(name), std::string::npos) << s.dump();
}

// Nothing but the session's own directories in the temporary root.
bool no_archive_directories(screen::session& s)
{
    for (const auto& e : stdfs::recursive_directory_iterator(s.root() + "/tmp"))
        if (e.path().filename().string().rfind("AR", 0) == 0)
            return false;
    return true;
}

TEST(ArchiveScreen, LaunchWalkViewAndLeave)
{
    folder f;
    std::string pager = f.script("pager", "cat \"$1\" >> '" + f.path + "/seen'\n");
    screen::options opt;
    opt.environment = {"QV_PAGER=" + dos_path(pager)};
    screen::session s({"qv"}, opt);
    ASSERT_TRUE(s.ready()) << s.dump();
    std::string made = f.path + "/made";
    ASSERT_EQ(std::system(("mkdir -p '" + made + "/dir/inner' && cd '" + made +
                           "' && printf 'member text\\n' > dir/x.txt && printf y > dir/inner/y.txt && tar cf '" +
                           s.work() + "/a.tar' dir && touch '" + s.work() + "/b.txt'")
                              .c_str()),
              0);
    press(s, "C-l");
    cursor_to(s, "a.tar");
    press(s, "Enter");
    EXPECT_NE(s.row(2).find("Arch:"), std::string::npos) << s.dump();
    EXPECT_NE(s.row(2).find("a.tar:"), std::string::npos) << s.dump();
    EXPECT_NE(s.capture()[3].find(".."), std::string::npos) << s.dump();
    EXPECT_NE(s.capture()[4].find("dir"), std::string::npos) << s.dump();
    cursor_to(s, "dir");
    press(s, "Enter");
    EXPECT_NE(s.row(2).find("a.tar:dir"), std::string::npos) << s.dump();
    cursor_to(s, "x.txt");
    press(s, "v");
    ASSERT_TRUE(s.wait_until([&] { return screen::read_file(f.path + "/seen") == "member text\n"; })) << s.dump();
    ASSERT_TRUE(s.wait_for("Arch:")) << s.dump();
    EXPECT_TRUE(no_archive_directories(s));
    // ".." twice: back in the real directory with the cursor on the archive.
    press(s, "Up");
    ASSERT_NE(s.row(24).find(".."), std::string::npos) << s.dump();
    press(s, "Enter");
    EXPECT_NE(s.row(24).find("dir"), std::string::npos) << s.dump();
    press(s, "Up");
    press(s, "Enter");
    EXPECT_NE(s.row(2).find("Path:"), std::string::npos) << s.dump();
    EXPECT_NE(s.row(24).find("a.tar"), std::string::npos) << s.dump();
    press(s, "q");
    press(s, "y");
    int status = -1;
    ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
    EXPECT_TRUE(no_archive_directories(s));
}

// A listing that takes its time is given up with the interrupt key: the
// window stays where it was and the command is gone.
TEST(ArchiveScreen, SlowListingIsInterrupted)
{
    screen::session s({"sh", "-c",
                       "printf '%s\\n' \"launch .slow 'sleep 60; echo %C' -f '%*f'\" > \"$HOME/qv2.rc\" && "
                       "printf x > x.slow && exec qv"});
    ASSERT_TRUE(s.ready()) << s.dump();
    cursor_to(s, "x.slow");
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_until([&] { return s.running("sleep"); })) << s.dump();
    s.keys({"C-c"});
    ASSERT_TRUE(s.wait_for("Interrupted.")) << s.dump();  // read by the check, not the key wait
    ASSERT_TRUE(s.wait_until([&] { return !s.running("sleep"); })) << s.dump();
    s.keys({"Enter"});
    ASSERT_TRUE(s.taken()) << s.dump();
    EXPECT_NE(s.row(2).find("Path:"), std::string::npos) << s.dump();
    EXPECT_NE(s.row(24).find("x.slow"), std::string::npos) << s.dump();
    EXPECT_TRUE(no_archive_directories(s));
}

// A damaged archive: the lister's complaint lands on the screen, the warning
// says the archive cannot be handled, and after it the list is drawn again
// whole, without the lister's words left between its rows.
TEST(ArchiveScreen, ADamagedArchiveIsRefusedAndTheScreenDrawnAgain)
{
    screen::session s({"sh", "-c",
                       "yes not an archive | head -c 1024 > bad.tar && touch keep.txt && exec qv"});
    ASSERT_TRUE(s.ready()) << s.dump();
    cursor_to(s, "bad.tar");
    press(s, "Enter");
    ASSERT_TRUE(s.wait_for("Cannot handle this archive.")) << s.dump();
    ASSERT_TRUE(s.wait_for("tar:")) << s.dump();  // the lister's own words
    press(s, "Enter");
    EXPECT_NE(s.row(2).find("Path:"), std::string::npos) << s.dump();
    EXPECT_NE(s.row(24).find("bad.tar"), std::string::npos) << s.dump();
    for (const std::string& row : s.capture())
        EXPECT_EQ(row.find("tar:"), std::string::npos) << s.dump();
}

}  // namespace

namespace {

// The marked files packed into x.tgz; packing into x.zip, which no
// archiver packs, only rings the bell; x.tgz unpacked into a directory that
// does not exist yet, made after the question.
TEST(ArchiveScreen, PackAndUnpackToAMissingDirectory)
{
    screen::session s({"sh", "-c", "printf aaa > a.txt && printf bbb > b.txt && exec qv"});
    ASSERT_TRUE(s.ready()) << s.dump();
    std::string out = s.root() + "/output";
    s.tmux({"pipe-pane", "-o", "cat >> '" + out + "'"});
    cursor_to(s, "b.txt");
    press(s, "Space");
    cursor_to(s, "a.txt");
    press(s, "Space");
    ASSERT_NE(s.row(1).find("Mark:   2/"), std::string::npos) << s.dump();
    press(s, "p");
    ASSERT_TRUE(s.wait_for("Pack into archive:")) << s.dump();
    ASSERT_TRUE(s.type_in("x.zip")) << s.dump();
    std::size_t before = screen::read_file(out).size();
    press(s, "Enter");
    ASSERT_TRUE(s.wait_until([&] { return screen::read_file(out).find('\a', before) != std::string::npos; }))
        << s.dump();
    EXPECT_FALSE(stdfs::exists(s.work() + "/x.zip"));
    press(s, "p");
    ASSERT_TRUE(s.type_in("x.tgz")) << s.dump();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_until([&] { return stdfs::exists(s.work() + "/x.tgz"); })) << s.dump();
    ASSERT_TRUE(s.wait_for("x.tgz")) << s.dump();
    ASSERT_TRUE(s.taken()) << s.dump();
    ASSERT_EQ(std::system(("tar tzf '" + s.work() + "/x.tgz' > '" + s.root() + "/names'").c_str()), 0);
    EXPECT_EQ(screen::read_file(s.root() + "/names"), "b.txt\na.txt\n");

    cursor_to(s, "x.tgz");
    press(s, "u");
    ASSERT_TRUE(s.wait_for("Unpack to:")) << s.dump();
    ASSERT_TRUE(s.type_in("new\\dir")) << s.dump();
    press(s, "Enter");
    ASSERT_TRUE(s.wait_for("Make this directory?")) << s.dump();
    EXPECT_NE(s.row(24).find("new\\dir]"), std::string::npos) << s.dump();
    s.keys({"y"});
    ASSERT_TRUE(s.wait_until([&] { return screen::read_file(s.work() + "/new/dir/b.txt") == "bbb"; })) << s.dump();
    ASSERT_TRUE(s.taken()) << s.dump();
    EXPECT_EQ(screen::read_file(s.work() + "/new/dir/a.txt"), "aaa");
    EXPECT_EQ(screen::read_file(s.work() + "/new/dir/b.txt"), "bbb");
    EXPECT_NE(s.row(2).find("Path:"), std::string::npos) << s.dump();
    EXPECT_TRUE(no_archive_directories(s));
}

}  // namespace

namespace {

// `browse` with two levels: the first lists a command's lines, choosing one
// lists the second command's lines for it; ".." goes back a level with the
// cursor on the item, and out of the browse.
TEST(ArchiveScreen, BrowseTwoLevels)
{
    screen::session s({"qv"});
    ASSERT_TRUE(s.ready()) << s.dump();
    press(s, "h");
    ASSERT_TRUE(s.type_in("browse 'echo alpha; echo beta' -f '%*f' 'echo %C-one; echo %C-two' -f '%*f'")) << s.dump();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("Hit any key.")) << s.dump();
    press(s, "Enter");
    ASSERT_TRUE(screen::rows_are(s, 2, {" Browse:", "  ..               <DIR> 70-01-01  0:00",
                                        "  alpha                0 70-01-01  0:00",
                                        "  beta                 0 70-01-01  0:00"}))
        << s.dump();
    cursor_to(s, "beta");
    press(s, "Enter");
    ASSERT_TRUE(screen::rows_are(s, 2, {" Browse:beta", "  ..               <DIR> 70-01-01  0:00",
                                        "  beta-one             0 70-01-01  0:00"}))
        << s.dump();
    press(s, "Enter");  // "..": back to the first level, on "beta"
    EXPECT_NE(s.row(24).find("beta"), std::string::npos) << s.dump();
    EXPECT_EQ(s.row(2), " Browse:") << s.dump();
    press(s, "Up");
    press(s, "Up");
    press(s, "Enter");
    EXPECT_NE(s.row(2).find("Path:"), std::string::npos) << s.dump();
    // Typed again at the prompt of the shell, it is refused there.
    press(s, "h");
    ASSERT_TRUE(s.type_in("vezu -c 'browse x -f %%f'")) << s.dump();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("browse: Cannot execute in shell mode.")) << s.dump();
    press(s, "Enter");
}

}  // namespace

namespace {

// EXECUTE_FILE on a member: the line offered with the member's name runs
// where the member was taken out to, and that place goes afterwards.
TEST(ArchiveScreen, ExecuteOnAMember)
{
    screen::session s({"sh", "-c", "mkdir -p top/deep && printf inside > top/deep/m.txt && tar cf a.tar top && exec qv"});
    ASSERT_TRUE(s.ready()) << s.dump();
    cursor_to(s, "a.tar");
    press(s, "Enter");
    cursor_to(s, "top");
    press(s, "Enter");
    ASSERT_TRUE(s.wait_for("a.tar:top")) << s.dump();
    cursor_to(s, "deep");
    press(s, "Enter");
    ASSERT_TRUE(s.wait_for("a.tar:top\\deep")) << s.dump();
    cursor_to(s, "m.txt");
    press(s, "x");
    ASSERT_TRUE(s.wait_for("m.txt")) << s.dump();
    press(s, "C-a");
    ASSERT_TRUE(s.type_in("cp ")) << s.dump();
    press(s, "C-e");
    ASSERT_TRUE(s.type_in(" " + dos_path(s.work()) + "\\got")) << s.dump();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_until([&] { return screen::read_file(s.work() + "/got") == "inside"; })) << s.dump();
    ASSERT_TRUE(s.wait_for("Hit any key.")) << s.dump();
    press(s, "Enter");
    EXPECT_NE(s.row(2).find("a.tar:top\\deep"), std::string::npos) << s.dump();
    EXPECT_TRUE(no_archive_directories(s));
}

}  // namespace

namespace {

// On a FAT image only this program can write: its files go to the archiver
// as copies, and the archive is built aside and copied onto the image.
TEST(ArchiveScreen, PackOnAFatImage)
{
    folder f;
    std::string image = f.path + "/volume.img";
    ASSERT_EQ(std::system(("cd '" + f.path + "' && PATH=/usr/sbin:/sbin:$PATH mkfs.fat -C volume.img 2048 >/dev/null" +
                           " && printf 'from the image\\n' > memo.txt && MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null" +
                           " mcopy -i volume.img memo.txt ::MEMO.TXT")
                              .c_str()),
              0);
    screen::options o;
    o.drives = "C=/;E=" + image;
    o.environment = {"QV_DOSDRIVE=1"};
    screen::session s({"qv", "e:\\"}, o);
    ASSERT_TRUE(s.ready()) << s.dump();
    cursor_to(s, "MEMO.TXT");
    press(s, "Space");
    press(s, "p");
    ASSERT_TRUE(s.type_in("memo.tgz")) << s.dump();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("memo.tgz")) << s.dump();
    ASSERT_TRUE(s.taken()) << s.dump();
    press(s, "q");
    press(s, "y");
    int status = -1;
    ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
    ASSERT_EQ(std::system(("cd '" + f.path + "' && MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null mcopy -n -i volume.img " +
                           "::memo.tgz out.tgz && tar xzOf out.tgz MEMO.TXT > got")
                              .c_str()),
              0);
    EXPECT_EQ(screen::read_file(f.path + "/got"), "from the image\n");
    EXPECT_TRUE(no_archive_directories(s));
}

}  // namespace

namespace {

// A hang-up or termination while an archive inside an archive is browsed:
// its "AR" directory goes with the program.
TEST(ArchiveScreen, SignalWhileNestedLeavesNoTemporaryDirectory)
{
    for (int signal_number : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        screen::session s({"sh", "-c",
                           "mkdir -p in && printf x > in/f && tar czf inner.tgz in && tar cf outer.tar inner.tgz && "
                           "echo $$ > ../qv.pid && exec qv"});
        ASSERT_TRUE(s.ready()) << s.dump();
        cursor_to(s, "outer.tar");
        press(s, "Enter");
        cursor_to(s, "inner.tgz");
        press(s, "Enter");
        ASSERT_TRUE(s.wait_for("outer.tar:inner.tgz:")) << s.dump();
        EXPECT_FALSE(no_archive_directories(s));
        pid_t pid = static_cast<pid_t>(std::stol(screen::read_file(s.root() + "/qv.pid")));
        ASSERT_EQ(kill(pid, signal_number), 0);
        int status = -1;
        ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
        EXPECT_TRUE(stdfs::is_empty(s.root() + "/tmp"));
    }
}

}  // namespace
