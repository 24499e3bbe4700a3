// Broken volumes, from small hex dumps: a cyclic chain, a bad boot sector,
// a truncated image.  Each gives a clear error, never a hang or a crash,
// and nothing is written to the image.
#include <cerrno>
#include <cstring>

#include "image.h"

namespace fat_test {
namespace {

struct broken_fixture : image_fixture {
    // The image of a fixture (xxd -r of fixtures/NAME.hex).
    std::string fixture(const std::string& name)
    {
        std::string img = path(name + ".img");
        int status;
        run("xxd -r " + quote(std::string(QV_SOURCE_DIR) + "/tests/rawfat/fixtures/" + name + ".hex") + " > " +
                quote(img),
            &status);
        EXPECT_EQ(status, 0);
        return img;
    }
};

// SUB's chain leads back to itself, LOOP.BIN's last cluster to its first.
TEST_F(broken_fixture, cyclic_chain)
{
    std::string img = fixture("cyclic");
    std::string before = read_file(img);
    long writes = host::disk_write_count();
    attach('e', img);
    EXPECT_EQ(names_in("e:\\"), (std::vector<std::string>{"LOOP.BIN", "SUB"}));
    rawfat::fat_dir_stream* s = rawfat::fat_opendir("e:\\SUB");
    ASSERT_NE(s, nullptr);
    int entries = 0;
    while (rawfat::fat_readdir(s) && entries < 100000)
        ++entries;
    EXPECT_EQ(errno, ENODEV) << "the walk ends with an error, not the end of the directory";
    EXPECT_LT(entries, 1000);
    rawfat::fat_closedir(s);
    EXPECT_EQ(get("e:\\LOOP.BIN").size(), 1500u) << "the size bounds the read";
    fs::file_status st;
    EXPECT_EQ(rawfat::fat_stat("e:\\SUB\\NOTHERE", &st), -1);
    EXPECT_EQ(errno, ENODEV);
    rawfat::fat_reset();
    EXPECT_EQ(host::disk_write_count(), writes);
    EXPECT_TRUE(read_file(img) == before);
}

// Boot sectors the layer must not mount: the fixture, and patches of a good one.
TEST_F(broken_fixture, bad_boot_sectors)
{
    struct {
        const char* what;
        size_t offset;
        std::vector<unsigned char> bytes;
    } patches[] = {
        {"bytes per sector 768", 0x0B, {0x00, 0x03}},
        {"bytes per sector 0", 0x0B, {0x00, 0x00}},
        {"bytes per sector 8192", 0x0B, {0x00, 0x20}},
        {"sectors per cluster 0", 0x0D, {0}},
        {"sectors per cluster 3", 0x0D, {3}},
        {"no FAT", 0x10, {0}},
        {"no reserved sector", 0x0E, {0, 0}},
        {"volume ends before its data", 0x13, {0x04, 0x00}},
        {"FAT too small for its clusters", 0x13, {0x00, 0x20}},
    };
    std::string good = read_file(fixture("cyclic"));
    std::vector<std::string> images = {fixture("badboot")};
    for (const auto& p : patches) {
        std::string b = good;
        std::memcpy(&b[p.offset], p.bytes.data(), p.bytes.size());
        if (std::string(p.what) == "FAT too small for its clusters")
            b.resize(0x2000 * 512, '\0');
        images.push_back(path(std::string("patch-") + std::to_string(images.size()) + ".img"));
        std::ofstream(images.back(), std::ios::binary) << b;
    }
    long writes = host::disk_write_count();
    for (size_t i = 0; i < images.size(); ++i) {
        std::string before = read_file(images[i]);
        attach('e', images[i]);
        std::string what = i == 0 ? "fixture" : patches[i - 1].what;
        errno = 0;
        EXPECT_EQ(rawfat::fat_opendir("e:\\"), nullptr) << what;
        EXPECT_EQ(errno, ENODEV) << what;
        EXPECT_EQ(rawfat::fat_open("e:\\NEW.TXT", fs::o_wronly | fs::o_creat, 0666), -1) << what;
        EXPECT_EQ(errno, ENODEV) << what;
        rawfat::fat_reset();
        EXPECT_TRUE(read_file(images[i]) == before) << what;
    }
    EXPECT_EQ(host::disk_write_count(), writes);
}

// An image shorter than its volume is read as far as it goes, and never written.
TEST_F(broken_fixture, truncated_image)
{
    std::string img = fixture("truncated");
    std::string before = read_file(img);
    attach('e', img);
    EXPECT_EQ(names_in("e:\\"), (std::vector<std::string>{"LOOP.BIN", "SUB"}));
    EXPECT_EQ(get("e:\\SUB\\IN.BIN").size(), 1500u);
    struct {
        const char* what;
        int result;
    } writes[] = {
        {"create", rawfat::fat_open("e:\\NEW.TXT", fs::o_wronly | fs::o_creat, 0666)},
        {"mkdir", rawfat::fat_mkdir("e:\\NEWDIR", 0777)},
        {"unlink", rawfat::fat_unlink("e:\\LOOP.BIN")},
        {"rename", rawfat::fat_rename("e:\\LOOP.BIN", "e:\\OTHER.BIN")},
        {"chmod", rawfat::fat_chmod("e:\\LOOP.BIN", 0444)},
    };
    for (const auto& w : writes)
        EXPECT_EQ(w.result, -1) << w.what;
    EXPECT_EQ(rawfat::fat_open("e:\\LOOP.BIN", fs::o_rdwr, 0), -1);
    EXPECT_EQ(errno, EACCES);
    rawfat::fat_reset();
    EXPECT_TRUE(read_file(img) == before);
}

}  // namespace
}  // namespace fat_test
