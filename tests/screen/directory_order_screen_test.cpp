// Writing a sorted list's order into a FAT image's directory from the file
// manager: the write command, the question before a command that leaves the
// list, and no question while a find mask filters the list.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness/screen.h"

namespace {

// mkfs.fat and fsck.fat usually live in the sbin directories, which a user's PATH may lack, so
// both are put in front of it.
std::string tools(const std::string& command)
{
    return screen::output_of("MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null PATH=/usr/sbin:/sbin:$PATH " + command + " 2>/dev/null");
}

struct order_screen : ::testing::Test {
    // A writable array, because mkdtemp replaces the six X's in place; paths under the folder can
    // be built only after that call.
    char folder[64] = "/tmp/qv-order-screen-XXXXXX";
    std::string image;

    void SetUp() override
    {
        ASSERT_NE(::mkdtemp(folder), nullptr);
        image = std::string(folder) + "/volume.img";
        // -C creates the image file itself, with 1440 blocks of 1024 bytes, the size of a 1.44 MB
        // floppy.
        tools("mkfs.fat -C '" + image + "' 1440");
        // The order of copying becomes the order of the directory entries: ZED, BETA, ALPHA. It is
        // the reverse of ascending by name, so writing an ascending list visibly changes it.
        for (const char* name : {"ZED.TXT", "BETA", "ALPHA.TXT"})
            tools("sh -c \"echo x > '" + std::string(folder) + "/f'\" && mcopy -i '" + image + "' '" +
                  std::string(folder) + "/f' ::" + name);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // mdir -b prints one full path per line in directory order, without sorting, so the text shows
    // what the image really holds.
    std::string stored() { return tools("mdir -a -b -i '" + image + "' ::"); }
    // -n checks without repairing, and "ok" is printed only when fsck.fat exits with status 0.
    bool clean() { return tools("fsck.fat -n '" + image + "' >/dev/null && echo ok") == "ok\n"; }

    screen::options image_drive()
    {
        screen::options opt;
        opt.drives = "C=/;E=" + image;
        opt.environment = {"QV_DOSDRIVE=1"};
        return opt;
    }
};

// Sorts the list by name, ascending.
void sort_by_name(screen::session& s)
{
    // An ASSERT here returns from this helper only; the test that called it is marked failed but
    // runs on.
    ASSERT_TRUE(s.press({"s"})) << s.dump();
    ASSERT_TRUE(s.press({"Enter"})) << s.dump();
    ASSERT_TRUE(s.press({"Enter"})) << s.dump();
    // Row 3 holds the first entry; 11 characters are two blanks and the nine of the name.
    ASSERT_EQ(s.row(3).substr(0, 11), "  ALPHA.TXT") << s.dump();
}

TEST_F(order_screen, write_command_and_the_question_on_leaving)
{
    screen::session s({"qv", "e:\\"}, image_drive());
    ASSERT_TRUE(s.wait_for("Path:e:\\")) << s.dump();
    ASSERT_TRUE(s.ready()) << s.dump();
    sort_by_name(s);
    ASSERT_TRUE(s.press({"w"})) << s.dump();
    EXPECT_NE(s.dump().find("Write the order of the list into the directory?[Y/N]"), std::string::npos) << s.dump();
    ASSERT_TRUE(s.press({"y"})) << s.dump();
    EXPECT_TRUE(s.wait_for("Path:e:\\")) << s.dump();
    EXPECT_EQ(stored(), "::/ALPHA.TXT\n::/BETA\n::/ZED.TXT\n");

    // Sorted backwards, then a command that leaves the list asks first.
    ASSERT_TRUE(s.press({"s", "Enter", "Right"})) << s.dump();
    // The Right before this Enter moved the second menu from ascending to descending.
    ASSERT_TRUE(s.press({"Enter"})) << s.dump();
    ASSERT_EQ(s.row(3).substr(0, 9), "  ZED.TXT") << s.dump();
    ASSERT_TRUE(s.press({"l"})) << s.dump();
    EXPECT_NE(s.dump().find("Write the order of the list into the directory?[Y/N]"), std::string::npos) << s.dump();
    ASSERT_TRUE(s.press({"y"})) << s.dump();
    ASSERT_TRUE(s.press({"Escape"})) << s.dump();
    s.keys({"q"});
    // The program may end on "q" alone, and then the "y" finds nobody to read it; either outcome
    // is accepted.
    ASSERT_TRUE(s.press({"y"}) || s.exited());
    int status;
    ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
    // This equals the order at creation, so it proves a second write only because the ascending
    // order was found in the image above.
    EXPECT_EQ(stored(), "::/ZED.TXT\n::/BETA\n::/ALPHA.TXT\n");
    EXPECT_TRUE(clean());
}

TEST_F(order_screen, a_filtered_list_is_never_written)
{
    screen::session s({"qv", "e:\\"}, image_drive());
    ASSERT_TRUE(s.wait_for("Path:e:\\")) << s.dump();
    ASSERT_TRUE(s.ready()) << s.dump();
    ASSERT_TRUE(s.press({"f"})) << s.dump();
    ASSERT_TRUE(s.type_in("*.TXT")) << s.dump();
    ASSERT_TRUE(s.press({"Enter"})) << s.dump();
    ASSERT_TRUE(s.wait_for("Find:*.TXT")) << s.dump();
    sort_by_name(s);
    ASSERT_TRUE(s.press({"l"})) << s.dump();
    EXPECT_EQ(s.dump().find("Write the order"), std::string::npos) << s.dump();
    ASSERT_TRUE(s.press({"Escape"})) << s.dump();
    ASSERT_TRUE(s.press({"w"})) << s.dump();  // the bell
    EXPECT_EQ(s.dump().find("Write the order"), std::string::npos) << s.dump();
    s.keys({"q"});
    ASSERT_TRUE(s.press({"y"}) || s.exited());
    int status;
    ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
    // Still the order of creation: had the sorted list been written, ALPHA.TXT would no longer be
    // last.
    EXPECT_EQ(stored(), "::/ZED.TXT\n::/BETA\n::/ALPHA.TXT\n");
}

}  // namespace
