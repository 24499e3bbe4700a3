// The help screen paged in the current window, and the file-system
// information screen on a host directory and on a FAT image drive.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness/screen.h"

namespace {

TEST(HelpScreen, PagesEveryCommandWithItsKeys)
{
    screen::session s({"qv"});
    ASSERT_TRUE(s.ready()) << s.dump();
    ASSERT_TRUE(s.press({"?"})) << s.dump();
    EXPECT_TRUE(screen::rows_are(s, 3, {
        "",
        "         Up     : Cursor up                      Down   : Cursor down",
        "         Right  : Cursor right                   Left   : Cursor left",
        "         PageDn : Next page                      PageUp : Previous page",
        "  '<'    Beg    : Top of the list         '>'    Eol    : Bottom of the list",
        "         '('    : Shift name right               ')'    : Shift name left",
        "         '1'    : 1 column                       '2'    : 2 columns",
        "         '3'    : 3 columns                      '5'    : 5 columns",
        "         Tab    : Mark file                      ' '    : Mark and go on",
        "         Ctrl-@ : Mark and go on          '+'    Home   : Mark all files",
        "  '-'    End    : Reverse the marks              '*'    : Mark by wildcard",
        "         Ret    : Enter directory                Bs     : Parent directory",
        "         '\\'    : Root directory                 Ctrl-L : Re-read directory",
        "  Del    ']'    : Push file aside         Ins    '['    : Pop pushed file",
        "  F1     'l'    : Change directory        F11    'a'    : Change attributes",
        "  F2     'x'    : Execute file            F12    'i'    : File system info",
        "  F3     'c'    : Copy file               F13    'm'    : Move file",
        "  F4     'd'    : Delete file             F14    'D'    : Delete directory",
        "  F5     'r'    : Rename file             F15    'k'    : Make directory",
        "",
    })) << s.dump();
    EXPECT_EQ(s.row(24), "Hit any key.");
    // The second page overwrites the first; below its last entry the rows are empty.
    ASSERT_TRUE(s.press({"Space"})) << s.dump();
    EXPECT_EQ(s.row(4), "  F6     's'    : Sort the list           F16    'h'    : Shell command");
    EXPECT_EQ(s.row(19), "  Esc    'q'    : Quit");
    EXPECT_EQ(s.row(20), "");
    EXPECT_EQ(s.row(21), "");
    EXPECT_EQ(s.row(24), "Hit any key.");
    // The last key brings the list back.
    ASSERT_TRUE(s.press({"Space"})) << s.dump();
    EXPECT_TRUE(s.wait_for("Path:")) << s.dump();
    EXPECT_EQ(s.dump().find("Cursor up"), std::string::npos) << s.dump();
}

// A change of the screen's size while a page waits draws that page again on
// the new size (not the file list behind it), with as many entries as the
// window now holds; the next key goes on from there.
TEST(HelpScreen, AResizeDrawsTheSamePageAgain)
{
    screen::session s({"qv"});
    ASSERT_TRUE(s.ready()) << s.dump();
    ASSERT_TRUE(s.press({"?"})) << s.dump();
    ASSERT_TRUE(s.resized(100, 30));
    EXPECT_EQ(s.row(4).find("Up     : Cursor up"), 9u) << s.dump();
    EXPECT_EQ(s.row(4).find("Down   : Cursor down"), 59u) << s.dump();
    EXPECT_EQ(s.row(3).find(".."), std::string::npos) << s.dump();
    // Five rows more than on 25 lines: the second page's first rows are here.
    EXPECT_NE(s.dump().find("'s'    : Sort the list"), std::string::npos) << s.dump();
    EXPECT_EQ(s.row(29), "Hit any key.");
    ASSERT_TRUE(s.press({"Space"})) << s.dump();
    EXPECT_NE(s.row(4).find("'L'    : Change dir by tree"), std::string::npos) << s.dump();
    EXPECT_EQ(s.row(29), "Hit any key.");
    ASSERT_TRUE(s.press({"Space"})) << s.dump();
    EXPECT_TRUE(s.wait_for("Path:")) << s.dump();
    EXPECT_EQ(s.dump().find("Cursor up"), std::string::npos) << s.dump();
}

// Inside an archive window the help lists only the commands allowed there:
// moving and marking stay, copying and deleting are gone; the window still
// browses the archive afterwards.
TEST(HelpScreen, InsideAnArchiveOnlyTheCommandsAllowedThere)
{
    screen::session s({"sh", "-c", "mkdir top && printf x > top/m.txt && tar cf a.tar top && exec qv"});
    ASSERT_TRUE(s.ready()) << s.dump();
    for (int i = 0; i < 6 && s.row(24).find("a.tar") == std::string::npos; ++i)
        ASSERT_TRUE(s.press({"Down"})) << s.dump();
    ASSERT_NE(s.row(24).find("a.tar"), std::string::npos) << s.dump();
    ASSERT_TRUE(s.press({"Enter"})) << s.dump();
    ASSERT_TRUE(s.wait_for("Arch:")) << s.dump();
    ASSERT_TRUE(s.press({"?"})) << s.dump();
    EXPECT_EQ(s.row(4), "         Up     : Cursor up                      Down   : Cursor down") << s.dump();
    std::string shown;
    for (int row = 0; row < 25; ++row)
        shown += s.row(row) + "\n";
    EXPECT_NE(shown.find("Mark file"), std::string::npos) << s.dump();
    EXPECT_EQ(shown.find("Copy file"), std::string::npos) << s.dump();
    EXPECT_EQ(shown.find("Delete file"), std::string::npos) << s.dump();
    while (s.row(24) == "Hit any key.")
        ASSERT_TRUE(s.press({"Space"})) << s.dump();
    EXPECT_TRUE(s.wait_for("Arch:")) << s.dump();
}

// The type findmnt gives for a host directory.
std::string mount_type(const std::string& dir)
{
    std::string type = screen::output_of("findmnt -n -o FSTYPE --target '" + dir + "'");
    while (!type.empty() && type.back() == '\n')
        type.pop_back();
    return type;
}

// The value shown beside a label of the information screen.
std::string info_value(screen::session& s, const std::string& label)
{
    for (const std::string& line : s.capture())
        if (line.size() > 42 && line.compare(20, label.size(), label) == 0)
            return line.substr(42);
    return "(no " + label + ")";
}

TEST(InfoScreen, HostDirectoryNamesItsFileSystem)
{
    screen::session s({"qv"});
    ASSERT_TRUE(s.ready()) << s.dump();
    ASSERT_TRUE(s.press({"i"})) << s.dump();
    EXPECT_TRUE(s.wait_for("File system of:")) << s.dump();
    ASSERT_TRUE(s.press({"Enter"})) << s.dump();
    EXPECT_EQ(info_value(s, "File system"), "MSDOS");
    EXPECT_EQ(info_value(s, "Drive root"), "c:\\");
    EXPECT_EQ(info_value(s, "Type"), mount_type(s.work()));
    EXPECT_NE(info_value(s, "Block size").find(" bytes"), std::string::npos) << s.dump();
    EXPECT_EQ(s.row(24), "Hit any key.");
    ASSERT_TRUE(s.press({"Space"})) << s.dump();
    // A directory that is not there: its own error, and the list again.
    ASSERT_TRUE(s.press({"i"})) << s.dump();
    ASSERT_TRUE(s.type_in("missing")) << s.dump();
    ASSERT_TRUE(s.press({"Enter"})) << s.dump();
    EXPECT_EQ(s.row(24), "missing: No such file or directory") << s.dump();
    ASSERT_TRUE(s.press({"Space"})) << s.dump();
}

// A change of the screen's size while the information waits draws it again
// on the new size; on a screen too short for all the lines they are paged.
TEST(InfoScreen, AResizeDrawsTheInformationAgainAndPagesItWhenShort)
{
    screen::session s({"qv"});
    ASSERT_TRUE(s.ready()) << s.dump();
    ASSERT_TRUE(s.press({"i", "Enter"})) << s.dump();
    ASSERT_EQ(info_value(s, "Drive root"), "c:\\") << s.dump();
    ASSERT_TRUE(s.resized(100, 12));
    // Label and value columns move with the width: half of it less 20, plus 2.
    auto at = [&](int row, int column, const std::string& text) {
        return s.row(row).compare(column, text.size(), text) == 0;
    };
    EXPECT_TRUE(at(4, 30, "File system")) << s.dump();
    EXPECT_TRUE(at(4, 52, "MSDOS")) << s.dump();
    EXPECT_EQ(s.dump().find("Block size"), std::string::npos) << "a later page\n" << s.dump();
    EXPECT_EQ(s.row(11), "Hit any key.");
    for (int page = 0; page < 4 && s.dump().find("File slots") == std::string::npos; ++page)
        ASSERT_TRUE(s.press({"Space"})) << s.dump();
    EXPECT_NE(s.dump().find("File slots"), std::string::npos) << s.dump();
    EXPECT_EQ(s.dump().find("File system"), std::string::npos) << s.dump();
    ASSERT_TRUE(s.press({"Space"})) << s.dump();
    EXPECT_TRUE(s.wait_for("Path:")) << s.dump();
    EXPECT_EQ(s.dump().find("File slots"), std::string::npos) << s.dump();
}

TEST(InfoScreen, FatImageDriveShowsTheVolume)
{
    char folder[] = "/tmp/qv-info-screen-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    std::string image = std::string(folder) + "/volume.img";
    ASSERT_EQ(std::system(("PATH=/usr/sbin:/sbin:$PATH mkfs.fat -F 16 -s 4 -r 512 -C '" + image + "' 20000 >/dev/null").c_str()), 0);
    screen::options opt;
    opt.drives = "C=/;E=" + image;
    opt.environment = {"QV_DOSDRIVE=1"};
    {
        screen::session s({"qv", "e:\\"}, opt);
        ASSERT_TRUE(s.wait_for("Path:e:\\")) << s.dump();
        ASSERT_TRUE(s.ready()) << s.dump();
        ASSERT_TRUE(s.press({"i"})) << s.dump();
        ASSERT_TRUE(s.press({"Enter"})) << s.dump();
        EXPECT_EQ(info_value(s, "File system"), "LFN emurate") << s.dump();
        EXPECT_EQ(info_value(s, "Drive root"), "e:\\");
        EXPECT_EQ(info_value(s, "Type"), "dos7");
        EXPECT_EQ(info_value(s, "Block size"), "                     2,048 bytes");
        EXPECT_EQ(info_value(s, "Used"), "                         0 Kbytes");
        EXPECT_EQ(info_value(s, "File slots"), "                        -1 files");
        ASSERT_TRUE(s.press({"Space"})) << s.dump();
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
