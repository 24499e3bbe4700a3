// The file manager on an attached FAT image: the image's directory is listed
// like any other, long names included.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness/screen.h"

namespace {

// Runs a shell command line; true when it succeeded.
bool run(const std::string& command)
{
    std::string line = "MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null PATH=/usr/sbin:/sbin:$PATH " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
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
        ASSERT_TRUE(s.settle());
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

}  // namespace
