// Broken volumes, from small hex dumps and from images made by mkfs.fat and
// then damaged by a few bytes: a cyclic chain, chains that run into other
// chains or free clusters, a directory that never ends, a bad boot sector,
// a truncated image.  Each gives a clear error at once, never a hang or a
// crash, and nothing more is written to the image.
#include <cerrno>
#include <cstring>

#include "fs/rawfat/dir.h"
#include "image.h"

namespace fat_test {
namespace {

std::vector<std::string> warnings;
const std::string io_failure = "(open failed: " + std::string(std::strerror(EIO)) + ")";

struct broken_fixture : image_fixture {
    void SetUp() override
    {
        image_fixture::SetUp();
        warnings.clear();
        rawfat::damage_warning_hook = [](const char* text) { warnings.push_back(text); };
    }
    void TearDown() override
    {
        rawfat::damage_warning_hook = nullptr;
        rawfat::read_interrupt_hook = nullptr;
        image_fixture::TearDown();
    }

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

// Where the FAT and the clusters of an image lie, from its boot sector.
struct layout {
    std::string img;
    unsigned bits = 0, bytes_per_sector = 0, sectors_per_cluster = 0, fats = 0;
    uint32_t fat_start = 0, sectors_per_fat = 0, data_start = 0;

    explicit layout(const std::string& image, unsigned fat_bits) : img(image), bits(fat_bits)
    {
        std::string b = read_file(img).substr(0, 512);
        auto u16 = [&](size_t at) { return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8; };
        bytes_per_sector = u16(0x0B);
        sectors_per_cluster = static_cast<unsigned char>(b[0x0D]);
        fat_start = u16(0x0E);
        fats = static_cast<unsigned char>(b[0x10]);
        sectors_per_fat = u16(0x16) ? u16(0x16) : u16(0x24) | static_cast<uint32_t>(u16(0x26)) << 16;
        data_start = fat_start + fats * sectors_per_fat + (u16(0x11) * 32 + bytes_per_sector - 1) / bytes_per_sector;
    }
    uint64_t cluster_offset(uint32_t c) const
    {
        return (data_start + static_cast<uint64_t>(c - 2) * sectors_per_cluster) * bytes_per_sector;
    }
    unsigned cluster_size() const { return sectors_per_cluster * bytes_per_sector; }

    // Writes bytes into the image at an offset.
    void poke(uint64_t at, const std::string& bytes) const
    {
        std::fstream f(img, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(at));
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Sets the FAT entry of a cluster in every copy of the FAT.
    void set_fat(uint32_t cluster, uint32_t value) const
    {
        for (unsigned k = 0; k < fats; ++k) {
            uint64_t fat = static_cast<uint64_t>(fat_start + k * sectors_per_fat) * bytes_per_sector;
            if (bits == 12) {
                uint64_t at = fat + cluster * 3 / 2;
                char pair[2];
                std::ifstream in(img, std::ios::binary);
                in.seekg(static_cast<std::streamoff>(at));
                in.read(pair, 2);
                unsigned char lo = static_cast<unsigned char>(pair[0]), hi = static_cast<unsigned char>(pair[1]);
                if (cluster & 1) {
                    lo = static_cast<unsigned char>((lo & 0x0F) | (value << 4 & 0xF0));
                    hi = static_cast<unsigned char>(value >> 4);
                } else {
                    lo = static_cast<unsigned char>(value);
                    hi = static_cast<unsigned char>((hi & 0xF0) | (value >> 8 & 0x0F));
                }
                poke(at, std::string{static_cast<char>(lo), static_cast<char>(hi)});
            } else {
                std::string v(bits / 8, '\0');
                for (unsigned i = 0; i < bits / 8; ++i)
                    v[i] = static_cast<char>(value >> (8 * i));
                poke(fat + static_cast<uint64_t>(cluster) * (bits / 8), v);
            }
        }
    }
};

// The first cluster of a file, through the layer (its inode number).
uint32_t first_cluster(const std::string& path)
{
    fs::file_status st;
    EXPECT_EQ(rawfat::fat_stat(path.c_str(), &st), 0) << path;
    return static_cast<uint32_t>(st.ino);
}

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
    EXPECT_EQ(errno, EIO) << "the walk ends with an error, not the end of the directory";
    EXPECT_LT(entries, 100);
    EXPECT_EQ(rawfat::fat_readdir(s), nullptr) << "a listing stops at its first error";
    EXPECT_EQ(errno, EIO);
    rawfat::fat_closedir(s);
    EXPECT_EQ(get("e:\\LOOP.BIN"), io_failure) << "a chain that loops is no file's data";
    fs::file_status st;
    EXPECT_EQ(rawfat::fat_stat("e:\\SUB\\NOTHERE", &st), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(warnings.size(), 1u) << "one warning for the volume";
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings[0].find("fsck.fat"), std::string::npos) << warnings[0];
    rawfat::fat_reset();
    EXPECT_EQ(host::disk_write_count(), writes);
    EXPECT_TRUE(read_file(img) == before);
}

// A file's chain damaged in each way a walk must notice: the operations on
// it fail with EIO before anything is written, the volume is only read from
// then on (with one warning), and the other files are untouched.
TEST_F(broken_fixture, damaged_chains_of_files)
{
    struct {
        const char* what;
        unsigned bits;
        const char* options;
        unsigned kib;
        int link;  // cluster k of A.BIN (0-based) is made to lead to: -1 A's first, -2 B's first, -3 the
                   // root's first, -4 a free cluster, -5 itself
        unsigned k;
    } cases[] = {
        {"loop back to the file's second cluster", 12, "-F 12", 1440, -1, 2},
        {"into another file", 16, "-F 16 -s 2", 8000, -2, 3},
        {"into the root directory", 32, "-F 32 -s 1", 34000, -3, 2},
        {"into a free cluster", 12, "-F 12", 1440, -4, 1},
        {"onto itself", 32, "-F 32 -s 1", 34000, -5, 0},
    };
    for (const auto& c : cases) {
        stdfs::remove(path("d.img"));
        std::string img = make_image("d.img", c.options, c.kib);
        attach('e', img);
        layout l(img, c.bits);
        std::string a = pattern(4 * l.cluster_size(), 1), b = pattern(2 * l.cluster_size(), 2);
        put("E:\\B.BIN", b);
        put("E:\\A.BIN", a);
        uint32_t a1 = first_cluster("E:\\A.BIN"), b1 = first_cluster("E:\\B.BIN");
        rawfat::fat_reset();
        uint32_t to = c.link == -1 ? a1 + 1 : c.link == -2 ? b1 : c.link == -3 ? (c.bits == 32 ? 2 : 0)
                    : c.link == -4 ? a1 + 40 : a1 + c.k;
        l.set_fat(a1 + c.k, to);
        std::string damaged = read_file(img);
        attach('e', img);
        warnings.clear();
        ASSERT_EQ(names_in("E:\\"), (std::vector<std::string>{"A.BIN", "B.BIN"})) << c.what;
        errno = 0;
        EXPECT_EQ(rawfat::fat_open("E:\\A.BIN", fs::o_wronly | fs::o_trunc, 0), -1) << c.what;
        EXPECT_EQ(errno, EIO) << c.what;
        EXPECT_EQ(get("E:\\A.BIN"), io_failure) << c.what;
        EXPECT_EQ(rawfat::fat_unlink("E:\\A.BIN"), -1) << c.what;
        EXPECT_EQ(rawfat::fat_open("E:\\NEW.TXT", fs::o_wronly | fs::o_creat, 0666), -1) << c.what << ": read-only";
        EXPECT_EQ(get("E:\\B.BIN"), b) << c.what;
        EXPECT_EQ(warnings.size(), 1u) << c.what;
        rawfat::fat_reset();
        EXPECT_TRUE(read_file(img) == damaged) << c.what << ": nothing written";
        EXPECT_EQ(mcopy(img, "B.BIN"), b) << c.what;
    }
}

// A directory whose chain never ends: its first reading fails within a few
// clusters, every later use of it at once, and the listing stops there.
TEST_F(broken_fixture, directory_without_end)
{
    std::string img = make_image("loop.img", "-F 32 -s 1", 34000);
    layout l(img, 32);
    // The root (cluster 2) and cluster 3 lead to each other, full of entries.
    std::string junk = pattern(2 * l.cluster_size(), 9);
    for (size_t i = 0; i < junk.size(); i += 32) {
        junk[i] = static_cast<char>('A' + i / 32 % 26);
        junk[i + 11] = 0x20;  // plain files
    }
    l.poke(l.cluster_offset(2), junk);
    l.set_fat(2, 3);
    l.set_fat(3, 2);
    std::string before = read_file(img);
    attach('e', img);
    rawfat::fat_dir_stream* s = rawfat::fat_opendir("e:\\");
    ASSERT_NE(s, nullptr);
    int entries = 0;
    while (rawfat::fat_readdir(s))
        ++entries;
    EXPECT_EQ(errno, EIO);
    EXPECT_LE(entries, 64) << "the loop is seen within a few clusters";
    rawfat::fat_closedir(s);
    long slots = rawfat::slots_read;
    fs::file_status st;
    for (const char* name : {"e:\\NOTHERE", "e:\\A", "e:\\B\\C"}) {
        EXPECT_EQ(rawfat::fat_stat(name, &st), -1) << name;
        EXPECT_EQ(errno, EIO) << name;
    }
    EXPECT_EQ(rawfat::fat_opendir("e:\\A"), nullptr);
    EXPECT_EQ(errno, EIO);
    s = rawfat::fat_opendir("e:\\");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(rawfat::fat_readdir(s), nullptr);
    EXPECT_EQ(errno, EIO);
    rawfat::fat_closedir(s);
    EXPECT_EQ(rawfat::slots_read, slots) << "a directory known to be damaged is not read again";
    EXPECT_EQ(warnings.size(), 1u);
    rawfat::fat_reset();
    EXPECT_TRUE(read_file(img) == before);
}

// A long directory is read with the interrupt check asked on the way; a
// true answer ends the reading with EINTR.
TEST_F(broken_fixture, reading_a_directory_is_interruptible)
{
    std::string img = make_image("long.img", "-F 32 -s 1", 34000);
    attach('e', img);
    ASSERT_EQ(rawfat::fat_mkdir("E:\\SUB", 0777), 0);
    uint32_t sub = first_cluster("E:\\SUB");
    rawfat::fat_reset();
    // SUB goes on over 200 clusters of deleted entries.
    layout l(img, 32);
    std::string deleted(l.cluster_size(), '\0');
    for (size_t i = 0; i < deleted.size(); i += 32)
        deleted[i] = static_cast<char>(0xE5);
    for (uint32_t k = 1; k <= 200; ++k) {
        l.poke(l.cluster_offset(sub + k), deleted);
        l.set_fat(sub + k - 1, sub + k);
    }
    l.set_fat(sub + 200, 0x0FFFFFFF);
    std::string first = read_file(img).substr(l.cluster_offset(sub), l.cluster_size());
    for (size_t i = 64; i < first.size(); i += 32)
        first[i] = static_cast<char>(0xE5);
    l.poke(l.cluster_offset(sub), first);
    attach('e', img);
    EXPECT_EQ(names_in("E:\\SUB"), (std::vector<std::string>{".", ".."}));
    static int asked;
    asked = 0;
    rawfat::read_interrupt_hook = [] { return ++asked >= 2; };
    rawfat::fat_dir_stream* s = rawfat::fat_opendir("E:\\SUB");
    ASSERT_NE(s, nullptr);
    while (rawfat::fat_readdir(s)) {
    }
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(asked, 2);
    rawfat::fat_closedir(s);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(fsck(img), "");
}

// Entries that name nothing: a blank 8.3 name and the volume label are not
// listed; the label stays in the directory.
TEST_F(broken_fixture, blank_names_and_the_label_are_not_listed)
{
    std::string img = make_image("label.img", "-F 12 -n MYLABEL", 360);
    attach('e', img);
    put("E:\\KEEP.TXT", "keep");
    put("E:\\BLANK.TXT", "blank");
    rawfat::fat_reset();
    layout l(img, 12);
    std::string all = read_file(img);
    size_t root = static_cast<size_t>(l.fat_start + l.fats * l.sectors_per_fat) * l.bytes_per_sector;
    size_t at = all.find("BLANK   TXT", root);
    ASSERT_NE(at, std::string::npos);
    l.poke(at, std::string(11, ' '));
    attach('e', img);
    EXPECT_EQ(names_in("e:\\"), std::vector<std::string>{"KEEP.TXT"});
    EXPECT_EQ(names_in("E:\\"), std::vector<std::string>{"KEEP.TXT"});
    rawfat::fat_reset();
    EXPECT_NE(run("mlabel -s -i " + quote(img) + " ::").find("MYLABEL"), std::string::npos);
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
