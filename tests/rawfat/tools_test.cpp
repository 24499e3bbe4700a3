// Volumes made by mkfs.fat, changed through the raw layer, then checked by
// fsck.fat and read back by mtools (names and bytes).
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/codeset.h"
#include "image.h"

namespace fat_test {
namespace {

struct volume_case {
    const char* name;
    const char* options;
    unsigned kib;
    size_t big;  // bytes of the file that spans many clusters
    bool tools_agree = true;
};

// FAT12 (with the PC-9800 2HD floppy layout of 1024-byte sectors), FAT16
// with a 32-bit sector count, FAT32; several cluster sizes.  A root entry
// count that fills no whole sector (100) is refused by fsck.fat, and mtools
// rounds its sectors down where the format rounds up: such a volume is
// checked by the layer alone.
const volume_case volumes[] = {
    {"fat12-floppy", "-F 12", 1440, 300000},
    {"pc98-2hd", "-F 12 -S 1024 -s 1 -r 192 -g 2/8 -M 0xFE", 1232, 300000},
    {"fat12-odd-root", "-F 12 -s 2 -r 100", 2000, 400000, false},
    {"fat16-root-80", "-F 16 -s 2 -r 80", 8000, 400000},
    {"fat16-32bit-count", "-F 16 -s 4 -r 250", 40000, 2000000},
    {"fat16-small-clusters", "-F 16 -s 1 -r 500", 8000, 600000},
    {"fat32-512", "-F 32 -s 1", 40000, 1500000},
    {"fat32-4k", "-F 32 -s 8", 270000, 3000000},
};

struct tools_test : image_fixture, ::testing::WithParamInterface<volume_case> {};

TEST_P(tools_test, changes_read_back_by_other_tools)
{
    const volume_case& v = GetParam();
    std::string img = make_image(std::string(v.name) + ".img", v.options, v.kib);
    attach('e', img);
    std::map<std::string, std::string> files;  // what mtools must find

    ASSERT_EQ(rawfat::fat_mkdir("e:\\docs", 0777), 0);
    files["docs/Long file name.text"] = pattern(50000, 1);
    files["BIG.BIN"] = pattern(v.big, 2);
    for (const auto& [name, bytes] : files)
        put("e:\\" + name, bytes);
    put("e:\\readme.txt", pattern(100, 3));
    ASSERT_EQ(rawfat::fat_rename("e:\\readme.txt", "e:\\docs\\read me again.txt"), 0);
    files["docs/read me again.txt"] = pattern(100, 3);

    // Enough names to make a directory grow past its first cluster.
    ASSERT_EQ(rawfat::fat_mkdir("e:\\docs\\many", 0777), 0);
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "docs/many/f%02d.txt", i);
        files[name] = pattern(10 + 37 * static_cast<size_t>(i), 100 + static_cast<unsigned>(i));
        put(std::string("e:\\") + name, files[name]);
    }

    // A directory moved to another parent.
    ASSERT_EQ(rawfat::fat_mkdir("e:\\docs\\deep", 0777), 0);
    put("e:\\docs\\deep\\inner.dat", pattern(3000, 4));
    ASSERT_EQ(rawfat::fat_rename("e:\\docs\\deep", "e:\\deeper"), 0);
    files["deeper/inner.dat"] = pattern(3000, 4);

    // Deleting and replacing.
    put("e:\\temp.dat", pattern(9000, 5));
    ASSERT_EQ(rawfat::fat_unlink("e:\\temp.dat"), 0);
    ASSERT_EQ(rawfat::fat_mkdir("e:\\gone", 0777), 0);
    ASSERT_EQ(rawfat::fat_rmdir("e:\\gone"), 0);
    put("e:\\one.txt", "one");
    put("e:\\two.txt", pattern(5000, 6));
    ASSERT_EQ(rawfat::fat_rename("e:\\one.txt", "e:\\two.txt"), 0);
    files["two.txt"] = "one";

    // 8.3 names under the upper-case letter.
    put("E:\\UPPER.TXT", "upper");
    files["UPPER.TXT"] = "upper";

    if (v.tools_agree) {
        EXPECT_EQ(fsck(img), "");
        std::vector<std::string> expected = {"deeper/", "docs/", "docs/many/"};
        for (const auto& [name, bytes] : files)
            expected.push_back(name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listing(img), expected);
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(mcopy(img, name) == bytes) << name;
    }

    // And the layer itself reads it back from a fresh mount.
    rawfat::fat_reset();
    for (const auto& [name, bytes] : files) {
        std::string dos = "e:\\" + name;
        std::replace(dos.begin(), dos.end(), '/', '\\');
        EXPECT_TRUE(get(dos) == bytes) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(volumes, tools_test, ::testing::ValuesIn(volumes),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// Writing to a full volume returns what fitted; the volume stays sound.
TEST_F(image_fixture, full_volume_takes_what_fits)
{
    std::string img = make_image("full.img", "-F 12", 360);
    attach('e', img);
    int h = rawfat::fat_open("e:\\filler.bin", fs::o_wronly | fs::o_creat, 0666);
    ASSERT_GE(h, rawfat::first_handle);
    std::string chunk = pattern(64 * 1024, 7), written;
    long n;
    while ((n = rawfat::fat_write(h, chunk.data(), chunk.size())) == static_cast<long>(chunk.size()))
        written += chunk;
    ASSERT_GT(n, 0) << "the last write is short, not a failure";
    written += chunk.substr(0, static_cast<size_t>(n));
    errno = 0;
    EXPECT_EQ(rawfat::fat_write(h, chunk.data(), 10), -1);
    EXPECT_EQ(errno, ENOSPC);
    ASSERT_EQ(rawfat::fat_close(h), 0);
    EXPECT_EQ(rawfat::fat_open("e:\\more.bin", fs::o_wronly | fs::o_creat, 0666) >= 0, true);
    rawfat::fat_reset();
    rawfat::fat_statfs_result st;
    ++rawfat::free_count_requests;
    ASSERT_EQ(rawfat::fat_statfs('e', &st), 0);
    --rawfat::free_count_requests;
    EXPECT_EQ(st.free_clusters, 0u);
    EXPECT_EQ(fsck(img), "");
    EXPECT_TRUE(mcopy(img, "filler.bin") == written);
}

// Whole clusters go to and from the disk in runs of neighbours: a file
// written over free space broken up by other files, then rewritten in the
// middle, keeps its bytes for mtools and the layer, with reads of any size.
TEST_F(image_fixture, file_over_broken_up_free_space)
{
    std::string img = make_image("holes.img", "-F 16 -s 1", 8000);
    attach('e', img);
    // Holes of 1 to 5 clusters between files that stay.
    for (int i = 0; i < 12; ++i) {
        put("e:\\hole" + std::to_string(i), pattern(512 * (1 + i % 5) - 100, 50 + static_cast<unsigned>(i)));
        put("e:\\keep" + std::to_string(i), pattern(300, 70 + static_cast<unsigned>(i)));
    }
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(rawfat::fat_unlink(("e:\\hole" + std::to_string(i)).c_str()), 0);
    std::string bytes = pattern(100000, 90);
    put("e:\\spread.bin", bytes, 10000);
    int h = rawfat::fat_open("e:\\spread.bin", fs::o_rdwr, 0);
    ASSERT_GE(h, rawfat::first_handle);
    std::string middle = pattern(9000, 91);
    ASSERT_EQ(rawfat::fat_lseek(h, 1024, fs::seek_set), 1024);
    ASSERT_EQ(rawfat::fat_write(h, middle.data(), middle.size()), static_cast<long>(middle.size()));
    bytes.replace(1024, middle.size(), middle);
    ASSERT_EQ(rawfat::fat_lseek(h, 700, fs::seek_set), 700);
    std::string back(bytes.size(), '\0');
    EXPECT_EQ(rawfat::fat_read(h, back.data(), back.size()), static_cast<long>(bytes.size() - 700));
    EXPECT_TRUE(back.substr(0, bytes.size() - 700) == bytes.substr(700));
    ASSERT_EQ(rawfat::fat_close(h), 0);
    rawfat::fat_reset();
    EXPECT_TRUE(get("e:\\spread.bin") == bytes);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(get("e:\\keep" + std::to_string(i)) == pattern(300, 70 + static_cast<unsigned>(i))) << i;
    EXPECT_EQ(fsck(img), "");
    EXPECT_TRUE(mcopy(img, "spread.bin") == bytes);
}

// The fixed root holds as many entries as its count says, not a sector's
// worth more: 20 entries leave the rest of their second sector untouched.
TEST_F(image_fixture, fixed_root_fills_at_its_entry_count)
{
    for (unsigned entries : {32u, 20u}) {
        std::string img = make_image("root" + std::to_string(entries) + ".img",
                                     "-F 12 -r " + std::to_string(entries), 360);
        attach('e', img);
        unsigned made = 0;
        for (int i = 0; i < 40; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "E:\\F%02d.TXT", i);
            int h = rawfat::fat_open(name, fs::o_wronly | fs::o_creat, 0666);
            if (h < 0) {
                EXPECT_EQ(errno, ENOSPC);
                break;
            }
            rawfat::fat_close(h);
            ++made;
        }
        EXPECT_EQ(made, entries);
        rawfat::fat_reset();
        EXPECT_EQ(names_in("e:\\").size(), entries);
        if (entries % 16 == 0) {
            EXPECT_EQ(fsck(img), "");
            EXPECT_EQ(listing(img).size(), entries);
        } else {
            // Root at sector 1 + 2 FATs of 2 sectors; its entries end at entry 20.
            std::string bytes = read_file(img);
            size_t root = 5 * 512;
            EXPECT_EQ(bytes.substr(root + 32 * entries, 32 * (32 - entries)), std::string(32 * (32 - entries), '\0'));
        }
        rawfat::fat_reset();
    }
}

// Shift JIS long names: stored as the UTF-16 of their characters, read back
// as the same bytes; fsck finds the long-name entries sound.
TEST_F(image_fixture, shift_jis_long_names)
{
    std::string img = make_image("sjis.img", "-F 16 -s 2", 8000);
    attach('e', img);
    const std::string names[] = {
        "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b.txt",  // 日本語のファイル.txt
        "\x95\x5c\x8e\xa6",                                                      // 表示 (5Ch trail byte)
        "\xb6\xc0\xb6\xc5 half width",                                           // ｶﾀｶﾅ half width
        "\x87\x54 roman",                                                        // Ⅰ (an NEC variant)
    };
    ASSERT_EQ(rawfat::fat_mkdir("e:\\\x8c\x9f\x8d\xb8", 0777), 0);  // 検査
    for (const std::string& n : names)
        put("e:\\\x8c\x9f\x8d\xb8\\" + n, n);
    rawfat::fat_reset();
    std::vector<std::string> expected(std::begin(names), std::end(names));
    // The variant is stored as the code the table gives for its character.
    expected[3] = "\xfa\x4a roman";
    expected.push_back(".");
    expected.push_back("..");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in("e:\\\x8c\x9f\x8d\xb8"), expected);
    for (const std::string& n : names)
        EXPECT_EQ(get("e:\\\x8c\x9f\x8d\xb8\\" + n), n);
    EXPECT_EQ(fsck(img), "");
    // The entries hold the UTF-16 of the characters: mtools reads them with code page 932.
    std::string listed = run("LANG=C.UTF-8 mdir -/ -b -i " + quote(img) + " ::");
    EXPECT_NE(listed.find(host::to_utf8(names[0])), std::string::npos) << listed;
}

// Names the layer refuses, and the short names it makes.
TEST_F(image_fixture, names_refused_and_short_names_made)
{
    std::string img = make_image("names.img", "-F 12", 720);
    attach('e', img);
    struct {
        const char* path;
        int error;
    } refused[] = {
        {"e:\\a*b.txt", EACCES}, {"e:\\con.txt", EINVAL}, {"e:\\COM1", EINVAL},
        {"e:\\.", EACCES},       {"e:\\..", EACCES},       {"e:\\missing\\x.txt", ENOENT},
    };
    for (const auto& c : refused) {
        errno = 0;
        EXPECT_EQ(rawfat::fat_open(c.path, fs::o_wronly | fs::o_creat, 0666), -1) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    put("e:\\COM0", "x");
    put("e:\\Long file name.text", "1");
    put("e:\\Long file name.textile", "2");
    put("e:\\a+b.c", "3");
    put("e:\\README.TXT", "4");
    char short_path[300];
    struct {
        const char* path;
        const char* short_form;
    } shorts[] = {
        {"e:\\Long file name.text", "e:\\LONGFI~1.TEX"},
        {"e:\\Long file name.textile", "e:\\LONGFI~2.TEX"},
        {"e:\\a+b.c", "e:\\A_B~1.C"},
        {"e:\\README.TXT", "e:\\README.TXT"},
        {"e:\\COM0", "e:\\COM0"},
    };
    for (const auto& c : shorts) {
        ASSERT_NE(rawfat::fat_short_path(c.path, short_path, sizeof short_path), nullptr) << c.path;
        EXPECT_STREQ(short_path, c.short_form);
    }
    rawfat::fat_reset();
    EXPECT_EQ(get("E:\\LONGFI~2.TEX"), "2") << "the 8.3 name under the upper-case letter";
    EXPECT_EQ(fsck(img), "");
}

}  // namespace
}  // namespace fat_test

namespace fat_test {
namespace {

// What mtools writes, the layer reads: every volume layout.
TEST_F(image_fixture, reads_what_mtools_wrote)
{
    for (const volume_case& v : volumes) {
        if (v.kib > 50000 || !v.tools_agree)
            continue;
        std::string img = make_image(std::string(v.name) + "-m.img", v.options, v.kib);
        std::string host_file = path("in.bin"), bytes = pattern(70000, 9);
        std::ofstream(host_file, std::ios::binary) << bytes;
        run("mmd -i " + quote(img) + " ::/sub");
        run("mcopy -i " + quote(img) + " " + quote(host_file) + " '::/sub/Some long name.bin'");
        run("mcopy -i " + quote(img) + " " + quote(host_file) + " ::/ROOT.BIN");
        attach('e', img);
        EXPECT_TRUE(get("e:\\sub\\Some long name.bin") == bytes) << v.name;
        EXPECT_TRUE(get("e:\\ROOT.BIN") == bytes) << v.name;
        EXPECT_EQ(names_in("e:\\sub"), (std::vector<std::string>{".", "..", "Some long name.bin"})) << v.name;
        rawfat::fat_reset();
    }
}

}  // namespace
}  // namespace fat_test
