// The file manager on an attached FAT image: the image's directory is listed
// like any other, long names included, and files copied in and out with the
// copy command keep their bytes while the image stays a clean volume.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "harness/screen.h"

namespace {

using screen::dos_path;

// Runs a shell command line; true when it succeeded.
bool run(const std::string& command)
{
    std::string line = "MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null PATH=/usr/sbin:/sbin:$PATH " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// Makes the folder `folder` names (a mkdtemp pattern, filled in) with a
// blank image in it, and the options that attach the image as E:.
void attach_new_image(char* folder, std::string& image, screen::options& opt)
{
    ASSERT_NE(::mkdtemp(folder), nullptr);
    image = std::string(folder) + "/volume.img";
    ASSERT_TRUE(run("mkfs.fat -C '" + image + "' 2048"));
    opt.drives = "C=/;E=" + image;
    opt.environment = {"QV_DOSDRIVE=1"};
}

TEST(FatImageScreen, ListsTheImagesDirectory)
{
    screen::options opt;
    char folder[] = "/tmp/qv-fat-screen-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    std::string image = std::string(folder) + "/volume.img";
    ASSERT_TRUE(run("mkfs.fat -C '" + image + "' 2048"));
    ASSERT_TRUE(std::system(("printf 'hello\\n' > '" + image + ".txt'").c_str()) == 0);
    ASSERT_TRUE(run("mcopy -i '" + image + "' '" + image + ".txt' ::HELLO.TXT"));
    ASSERT_TRUE(run("mcopy -i '" + image + "' '" + image + ".txt' '::A long name.text'"));
    ASSERT_TRUE(run("mmd -i '" + image + "' ::SUBDIR"));

    opt.drives = "C=/;E=" + image;
    opt.environment = {"QV_DOSDRIVE=1"};
    {
        screen::session s({"qv", "e:\\"}, opt);
        ASSERT_TRUE(s.wait_for("Path:e:\\")) << s.dump();
        ASSERT_TRUE(s.ready());
        std::string text = s.dump();
        EXPECT_NE(text.find("HELLO.TXT            6"), std::string::npos) << text;
        EXPECT_NE(text.find("A long name."), std::string::npos) << text;  // cut to the name field
        EXPECT_NE(text.find("SUBDIR"), std::string::npos) << text;
        EXPECT_NE(text.find("<DIR>"), std::string::npos) << text;
        EXPECT_NE(text.find("Mark:   0/   3"), std::string::npos) << text;
    }
    // The image is still a clean volume after the program let it go.
    EXPECT_TRUE(run("fsck.fat -n '" + image + "'"));
    std::filesystem::remove_all(folder);
}

// A start-up file that keeps a handle on a file of the image: what was
// written through it is on the image once the file manager has ended.
// (Handle 7: the file manager's terminal is on a low handle of its own.)
TEST(FatImageScreen, HandleKeptByTheStartUpFileReachesTheImageAtTheEnd)
{
    char folder[] = "/tmp/qv-fat-kept-XXXXXX";
    std::string image;
    screen::options opt;
    ASSERT_NO_FATAL_FAILURE(attach_new_image(folder, image, opt));
    {
        screen::session s({"sh", "-c",
                           "printf 'exec 7>>e:\\\\LOG.TXT\\necho started >&7\\n' > \"$HOME/qv2.rc\" && exec '" +
                               screen::program("qv") + "' 'e:\\'"},
                          opt);
        ASSERT_TRUE(s.wait_for("Path:e:\\")) << s.dump();
        ASSERT_TRUE(s.ready());
        s.keys({"q"});
        ASSERT_TRUE(s.wait_for("Quit the file manager?[Y/N]")) << s.dump();
        s.keys({"y"});
        int status = -1;
        EXPECT_TRUE(s.wait_exit(&status) && status == 0) << status << "\n" << s.dump();
    }
    ASSERT_TRUE(run("mcopy -n -i '" + image + "' ::LOG.TXT '" + image + ".log'"));
    std::ifstream in(image + ".log");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "started\n");
    EXPECT_TRUE(run("fsck.fat -n '" + image + "'"));
    std::filesystem::remove_all(folder);
}

// Sends one key and waits until the program has read it and waits again.
void press(screen::session& s, const std::string& key) { ASSERT_TRUE(s.press({key})); }

TEST(FatImageScreen, CopyInAndOutKeepsTheBytes)
{
    char folder[] = "/tmp/qv-fat-copy-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    std::string dir = folder;
    std::string image = dir + "/volume.img";
    ASSERT_TRUE(run("mkfs.fat -F 16 -C '" + image + "' 16384"));
    ASSERT_EQ(std::system(("cd '" + dir + "' && head -c 700000 /dev/urandom > data.bin && mkdir host out && "
                           "cp data.bin host/ && head -c 5000 /dev/urandom > small.bin").c_str()),
              0);
    ASSERT_TRUE(run("mcopy -i '" + image + "' '" + dir + "/small.bin' ::SMALL.BIN"));

    screen::options opt;
    opt.drives = "C=/;E=" + image;
    opt.environment = {"QV_DOSDRIVE=1"};
    {
        // In: the host file onto the image's root.
        screen::session s({"qv", dos_path(dir + "/host")}, opt);
        ASSERT_TRUE(s.wait_for("data.bin")) << s.dump();
        ASSERT_TRUE(s.ready());
        for (int i = 0; i < 4 && s.row(24).find("data.bin") == std::string::npos; ++i)
            press(s, "Down");
        ASSERT_NE(s.row(24).find("data.bin"), std::string::npos) << s.dump();
        press(s, "c");
        ASSERT_TRUE(s.wait_for("Copy to:")) << s.dump();
        s.type("e:\\");
        press(s, "Enter");  // the copy runs before the next key wait
        press(s, "q");
        s.keys({"y"});
        int status = -1;
        ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
    }
    {
        // Out: the file mtools put there, to a host directory.
        screen::session s({"qv", "e:\\"}, opt);
        ASSERT_TRUE(s.wait_for("SMALL.BIN")) << s.dump();
        ASSERT_TRUE(s.ready());
        // The list is unsorted: find SMALL.BIN's row by moving down to it.
        for (int i = 0; i < 4 && s.row(24).find("SMALL.BIN") == std::string::npos; ++i)
            press(s, "Down");
        ASSERT_NE(s.row(24).find("SMALL.BIN"), std::string::npos) << s.dump();
        press(s, "c");
        ASSERT_TRUE(s.wait_for("Copy to:")) << s.dump();
        s.type(dos_path(dir + "/out"));
        press(s, "Enter");  // the copy runs before the next key wait
        press(s, "q");
        s.keys({"y"});
        int status = -1;
        ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
    }
    EXPECT_TRUE(run("fsck.fat -n '" + image + "'"));
    EXPECT_TRUE(run("mcopy -i '" + image + "' ::DATA.BIN '" + dir + "/back.bin'"));
    EXPECT_TRUE(run("cmp '" + dir + "/back.bin' '" + dir + "/data.bin'"));
    EXPECT_TRUE(run("cmp '" + dir + "/out/SMALL.BIN' '" + dir + "/small.bin' || cmp '" + dir + "/out/small.bin' '" +
                    dir + "/small.bin'"));
    std::filesystem::remove_all(dir);
}

}  // namespace

// Started on an image's drive, the file manager still knows the host
// directory it came from: "@" (the outer directory) leads back there, as it
// does after a change of drive made inside the program.
TEST(FatImageScreen, StartedOnTheImageDriveTheOuterDirectoryIsTheHostOne)
{
    char folder[] = "/tmp/qv-fat-start-XXXXXX";
    std::string image;
    screen::options opt;
    ASSERT_NO_FATAL_FAILURE(attach_new_image(folder, image, opt));
    {
        screen::session s({"qv", "e:"}, opt);
        ASSERT_TRUE(s.wait_for("Path:e:\\")) << s.dump();
        ASSERT_TRUE(s.ready());
        ASSERT_TRUE(s.press({"l"}));
        ASSERT_TRUE(s.type_in("@"));
        ASSERT_TRUE(s.press({"Enter"}));
        EXPECT_TRUE(s.wait_for("Path:" + dos_path(s.work()))) << s.dump();
        s.keys({"q"});
        s.keys({"y"});
        int status;
        EXPECT_TRUE(s.wait_exit(&status));
    }
    std::filesystem::remove_all(folder);
}
