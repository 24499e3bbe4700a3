// The system command set on image drives (FAT12, FAT16, FAT32 made by
// mkfs.fat), which host programs cannot reach: md, copy in and out, ren,
// del, rd and dir, judged by mdir, mtype and fsck.fat; a copy that does not
// fit leaves no partial file, and a concatenation that does not fit says
// which sources it holds.
#include <cstring>

#include "image.h"

namespace fat_test {
namespace {

struct dos_fixture : image_fixture {
    // Runs vezu -c SCRIPT in the fixture's directory with IMG as E:; what it
    // wrote to standard output and error.
    std::string vezu(const std::string& img, const std::string& script, int* status)
    {
        stdfs::create_directories(dir / "tmp");
        return run("cd " + quote(dir.string()) + " && TZ=UTC QVDRIVES=" + quote("C=/;E=" + img) +
                       " QV_DOSDRIVE=1 HOME=" + quote(dir.string()) + " TMPDIR=" + quote(path("tmp")) + " " +
                       QV_BIN_DIR "/vezu -c " + quote(script) + " </dev/null",
                   status, true);
    }

    std::string mtype(const std::string& img, const std::string& name)
    {
        return run("mtype -i " + quote(img) + " " + quote("::" + name));
    }
};

TEST_F(dos_fixture, commands_on_each_fat_type)
{
    struct {
        const char* options;
        unsigned kib;
    } volumes[] = {{"-F 12", 1440}, {"-F 16", 20000}, {"-F 32 -s 1", 40000}};
    std::string text = "first line\r\nsecond line\n";
    std::string big = pattern(300000, 7);
    std::ofstream(path("a.txt"), std::ios::binary) << text;
    std::ofstream(path("big.bin"), std::ios::binary) << big;
    for (const auto& v : volumes) {
        SCOPED_TRACE(v.options);
        std::string img = make_image("e.img", v.options, v.kib);
        stdfs::remove_all(dir / "back");
        int status;
        std::string out = vezu(img,
                               "md e:\\new; md e:\\new\\sub; copy a.txt e:\\new; copy big.bin e:\\new\\BIG.BIN;"
                               "copy a.txt+a.txt e:\\new\\TWICE.TXT; ren e:\\new\\a.txt README.TXT;"
                               "md back; copy e:\\new\\*.* back; echo status $?",
                               &status);
        EXPECT_NE(out.find("status 0"), std::string::npos) << out;
        EXPECT_EQ(listing(img),
                  (std::vector<std::string>{"new/", "new/BIG.BIN", "new/README.TXT", "new/TWICE.TXT", "new/sub/"}));
        EXPECT_EQ(mtype(img, "NEW/README.TXT"), text);
        EXPECT_EQ(mtype(img, "NEW/TWICE.TXT"), text + text + "\x1a");
        EXPECT_EQ(read_file(path("back/BIG.BIN")), big);
        EXPECT_EQ(read_file(path("back/README.TXT")), text);
        EXPECT_EQ(fsck(img), "");

        // dir names what mdir shows, with the sizes.
        out = vezu(img, "dir /on e:\\new", &status);
        EXPECT_NE(out.find("BIG      BIN       300,000"), std::string::npos) << out;
        EXPECT_NE(out.find("README   TXT            24"), std::string::npos) << out;
        EXPECT_NE(out.find("SUB            <DIR>"), std::string::npos) << out;
        EXPECT_NE(out.find("         3 file(s)        300,073 bytes"), std::string::npos) << out;
        out = vezu(img, "dir /s /b /on e:\\", &status);
        EXPECT_EQ(out, "e:\\new\ne:\\new\\BIG.BIN\ne:\\new\\README.TXT\ne:\\new\\sub\ne:\\new\\TWICE.TXT\n");

        out = vezu(img, "del e:\\new\\*.bin; rd e:\\new\\sub; echo y | del e:\\new\\*.*; rd e:\\new; echo status $?",
                   &status);
        EXPECT_NE(out.find("status 0"), std::string::npos) << out;
        EXPECT_EQ(listing(img), std::vector<std::string>{});
        EXPECT_EQ(fsck(img), "");
        stdfs::remove(img);
    }
}

// An image that another program holds (its lock) is named busy, not
// missing, by every command that reaches it.
TEST_F(dos_fixture, an_image_another_program_holds_is_busy)
{
    std::string img = make_image("e.img", "-F 12", 1440);
    std::ofstream(path("a.txt")) << "a\n";
    int status;
    std::string out = run("cd " + quote(dir.string()) + " && flock -x " + quote(img) + " env TZ=UTC QVDRIVES=" +
                              quote("C=/;E=" + img) + " QV_DOSDRIVE=1 HOME=" + quote(dir.string()) + " " +
                              QV_BIN_DIR "/vezu -c " + quote("dir /b e:\\; copy a.txt e:\\; echo x > e:\\b.txt") +
                              " </dev/null",
                          &status, true);
    EXPECT_EQ(out, "e:\\\nDevice or resource busy\ne:\\a.txt\nDevice or resource busy\n        0 file(s) copied\n"
                   "echo: e:\\b.txt: Device or resource busy\n");
    EXPECT_EQ(listing(img), std::vector<std::string>{});
}

TEST_F(dos_fixture, a_copy_that_does_not_fit)
{
    std::string img = make_image("e.img", "-F 12", 200);
    std::ofstream(path("big.bin"), std::ios::binary) << pattern(300000, 3);
    std::ofstream(path("small.txt"), std::ios::binary) << "small\n";
    int status;
    std::string out = vezu(img, "copy big.bin e:\\BIG.BIN; echo status $?", &status);
    EXPECT_NE(out.find("e:\\BIG.BIN\nNo space left on device\n"), std::string::npos) << out;
    EXPECT_NE(out.find("0 file(s) copied\nstatus 1"), std::string::npos) << out;
    EXPECT_EQ(listing(img), std::vector<std::string>{}) << "the partial file is removed";
    EXPECT_EQ(fsck(img), "");

    out = vezu(img, "copy /b small.txt+big.bin e:\\ALL.TXT; echo status $?", &status);
    EXPECT_NE(out.find("e:\\ALL.TXT holds the sources appended before the failure:\nsmall.txt\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("status 1"), std::string::npos) << out;
    EXPECT_EQ(mtype(img, "ALL.TXT").substr(0, 6), "small\n");
    EXPECT_EQ(fsck(img), "");
    EXPECT_TRUE(stdfs::exists(path("big.bin")) && stdfs::exists(path("small.txt")));
}

// A long name's 8.3 column is the alias the image stores, as mdir shows it.
TEST_F(dos_fixture, dir_shows_the_stored_short_names)
{
    std::string img = make_image("e.img", "-F 16", 20000);
    std::ofstream(path("Report 2023.docx")) << "abc";
    int status;
    std::string out = vezu(img,
                           "copy \"Report 2023.docx\" e:\\; copy /b e:\\Report*.docx \"e:\\Report 2024.docx\";"
                           "dir /on e:\\; dir /w /on e:\\",
                           &status);
    std::string aliases = run("mdir -i " + quote(img) + " :: | grep REPORT");
    EXPECT_NE(aliases.find("REPORT~1 DOC         3"), std::string::npos) << aliases;
    EXPECT_NE(aliases.find("REPORT~2 DOC         3"), std::string::npos) << aliases;
    EXPECT_NE(out.find("REPORT~1 DOC             3  "), std::string::npos) << out;
    EXPECT_NE(out.find("REPORT~2 DOC             3  "), std::string::npos) << out;
    EXPECT_NE(out.find("REPORT~1.DOC\tREPORT~2.DOC\t\n"), std::string::npos) << out;
    EXPECT_EQ(fsck(img), "");
}

// Empty files of an image have no cluster, so no identity of their own:
// two of them are still two files, and one is still itself.
TEST_F(dos_fixture, empty_files_are_told_apart)
{
    std::string img = make_image("e.img", "-F 12", 200);
    std::ofstream(path("empty.txt")).close();
    int status;
    std::string out = vezu(img,
                           "copy empty.txt e:\\E1.TXT; copy empty.txt e:\\E2.TXT; copy /y e:\\E1.TXT e:\\E2.TXT;"
                           "echo status $?; copy /y e:\\E1.TXT e:\\e1.txt; echo status $?",
                           &status);
    EXPECT_NE(out.find("1 file(s) copied\nstatus 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("e:\\E1.TXT\nFile cannot be copied onto itself\n"), std::string::npos) << out;
    EXPECT_NE(out.find("0 file(s) copied\nstatus 1\n"), std::string::npos) << out;
    EXPECT_EQ(listing(img), (std::vector<std::string>{"E1.TXT", "E2.TXT"}));
    EXPECT_EQ(fsck(img), "");
}

}  // namespace
}  // namespace fat_test
