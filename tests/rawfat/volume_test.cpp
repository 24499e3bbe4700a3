// The volume layer on disks held in memory: FAT entries, the choice of the
// entry width, allocation, free counts, the sector cache, failing writes
// and media changes.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fs/rawfat/dir.h"
#include "image.h"

namespace fat_test {
namespace {

using namespace rawfat;

struct memory_fixture : image_fixture {
    std::vector<unsigned char> disk;

    // A memory disk made by mkfs.fat, attached as F:.
    void make(const std::string& options, unsigned kib)
    {
        stdfs::remove(path("mem.img"));
        std::string img = make_image("mem.img", options, kib);
        std::string bytes = read_file(img);
        disk.assign(bytes.begin(), bytes.end());
        host::disk_attach_memory('f', &disk);
    }
    unsigned u16(size_t at) const { return disk[at] | disk[at + 1] << 8; }
};

// 12-bit entries: an odd cluster keeps its neighbour's half byte, an entry
// that begins in the last byte of a sector is read and written across two
// sectors, in memory and through the cache, in both FAT copies.
TEST_F(memory_fixture, twelve_bit_entries)
{
    struct {
        const char* options;
        unsigned kib;
        bool in_memory;
    } cases[] = {{"-F 12", 1440, true}, {"-F 12 -s 1", 2000, false}};
    for (const auto& c : cases) {
        make(c.options, c.kib);
        int r = fat_mount('f');
        ASSERT_GE(r, 0);
        EXPECT_EQ(volume_table[r].fat_copy != nullptr, c.in_memory);
        for (uint32_t cl : {340u, 341u, 342u, 343u})
            ASSERT_EQ(set_fat_entry(r, cl, 0x100 + cl), 0);
        ASSERT_EQ(set_fat_entry(r, 341, 0xABC), 0);  // offset 511: across the sector boundary
        EXPECT_EQ(fat_entry(r, 340), 0x100 + 340);
        EXPECT_EQ(fat_entry(r, 341), 0xABC);
        EXPECT_EQ(fat_entry(r, 342), 0x100 + 342);
        ASSERT_EQ(set_fat_entry(r, 341, 0xFF8), 0);
        EXPECT_EQ(fat_entry(r, 341), end_of_chain);
        ASSERT_EQ(set_fat_entry(r, 343, 0xFF7), 0);
        EXPECT_EQ(fat_entry(r, 343), bad_cluster);
        EXPECT_EQ(fat_entry(r, 342), 0x100 + 342) << "an odd neighbour changed";
        ASSERT_EQ(fat_release_drive(r), 0);
        const volume_record probe = [&] {
            int again = fat_mount('f');
            volume_record copy = volume_table[again];
            fat_release_drive(again);
            return copy;
        }();
        for (unsigned k = 0; k < 2; ++k) {
            size_t fat = (probe.reserved_sectors + k * probe.sectors_per_fat) * 512;
            auto entry = [&](uint32_t cl) {
                size_t o = fat + cl * 3 / 2;
                return cl & 1 ? (disk[o] >> 4 | disk[o + 1] << 4) : (disk[o] | (disk[o + 1] & 0x0F) << 8);
            };
            EXPECT_EQ(entry(340), 0x100 + 340) << "copy " << k;
            EXPECT_EQ(entry(341), 0xFF8) << "copy " << k;
            EXPECT_EQ(entry(342), 0x100 + 342) << "copy " << k;
            EXPECT_EQ(entry(343), 0xFF7) << "copy " << k;
        }
        rawfat::fat_reset();
    }
}

// Without a type label the cluster count decides the width; a label wins.
TEST_F(memory_fixture, entry_width)
{
    struct {
        uint32_t clusters;
        const char* label;
        bool sixteen;
    } cases[] = {
        {4078, "        ", false}, {4079, "        ", true}, {4079, "FAT12   ", false}, {4000, "FAT16   ", true},
    };
    for (const auto& c : cases) {
        // 1 reserved sector, 2 FATs of 16 sectors, a root of 16 entries.
        uint32_t total = 1 + 32 + 1 + c.clusters;
        disk.assign(static_cast<size_t>(total) * 512, 0);
        unsigned char* b = disk.data();
        b[0] = 0xEB;
        b[0x0B] = 0x00, b[0x0C] = 0x02, b[0x0D] = 1, b[0x0E] = 1, b[0x10] = 2, b[0x11] = 16;
        b[0x13] = static_cast<unsigned char>(total), b[0x14] = static_cast<unsigned char>(total >> 8);
        b[0x15] = 0xF8, b[0x16] = 16;
        std::memcpy(b + 0x36, c.label, 8);
        host::disk_attach_memory('f', &disk);
        int r = fat_mount('f');
        ASSERT_GE(r, 0) << c.clusters;
        EXPECT_EQ(volume_table[r].cluster_count, c.clusters);
        EXPECT_EQ((volume_table[r].flags & rec_fat16) != 0, c.sixteen) << c.clusters << " " << c.label;
        rawfat::fat_reset();
    }
}

// Allocation takes the last valid cluster (cluster_count + 1) and nothing past it.
TEST_F(memory_fixture, allocation_stays_inside_the_volume)
{
    make("-F 12", 1440);
    int r = fat_mount('f');
    uint32_t last = volume_table[r].cluster_count + 1;
    for (uint32_t c = 2; c < last; ++c)
        ASSERT_EQ(set_fat_entry(r, c, end_of_chain), 0);
    EXPECT_EQ(allocate_cluster(r, 0, false), last);
    EXPECT_EQ(allocate_cluster(r, 0, false), -1) << "zero entries past the last cluster are not clusters";
    EXPECT_EQ(fat_error, ENOSPC);
    fat_release_drive(r);
}

// A known free count follows allocation and freeing in every record of the drive.
TEST_F(memory_fixture, free_count_in_every_record)
{
    make("-F 16 -s 1", 8000);
    int a = fat_mount('f');
    int b = fat_mount('f');
    ++free_count_requests;
    ASSERT_EQ(count_free_clusters(a), 0);
    --free_count_requests;
    uint32_t free0 = volume_table[a].free_clusters;
    EXPECT_EQ(volume_table[b].free_clusters, free0);
    int64_t first = allocate_cluster(a, 0, false);
    int64_t second = allocate_cluster(a, static_cast<uint32_t>(first), false);
    allocate_cluster(a, static_cast<uint32_t>(second), false);
    EXPECT_EQ(volume_table[b].free_clusters, free0 - 3);
    ASSERT_EQ(free_chain(b, static_cast<uint32_t>(first)), 0);
    EXPECT_EQ(volume_table[a].free_clusters, free0);
    EXPECT_EQ(allocate_cluster(b, 0, false), first) << "the hint gives what a search from 2 gives";
    fat_release_drive(b);
    fat_release_drive(a);
}

// Dirty sectors wait in the cache until the last release; a direct read
// sees them, a direct write refreshes the cached copies.
TEST_F(memory_fixture, sector_cache)
{
    make("-F 16 -s 1", 8000);
    int r = fat_mount('f');
    // 160 sectors (80 KiB) are more than one request takes through the cache.
    std::vector<unsigned char> one(512, 0xAA), big(160 * 512, 0x55), back(160 * 512);
    const uint32_t at = 1000;
    ASSERT_EQ(write_sectors(r, at, one.data(), 1), 512);
    EXPECT_NE(disk[at * 512], 0xAA) << "still in the cache";
    ASSERT_EQ(read_sectors(r, at, back.data(), 160), 160 * 512);
    EXPECT_EQ(back[0], 0xAA) << "a direct read writes the dirty sector first";
    EXPECT_EQ(disk[at * 512], 0xAA);
    ASSERT_EQ(read_sectors(r, at + 1, back.data(), 1), 512);  // cached now
    ASSERT_EQ(write_sectors(r, at, big.data(), 160), 160 * 512);
    ASSERT_EQ(read_sectors(r, at + 1, back.data(), 1), 512);
    EXPECT_EQ(back[0], 0x55) << "the cached copy follows a direct write";
    ASSERT_EQ(write_sectors(r, at + 50, one.data(), 1), 512);
    int copy = fat_mount('f');
    ASSERT_EQ(fat_release_drive(r), 0);
    EXPECT_EQ(disk[(at + 50) * 512], 0xAA) << "a release writes the drive's dirty sectors";
    ASSERT_EQ(fat_release_drive(copy), 0);
}

// More dirty sectors than the cache holds: the oldest go to the disk as
// they are dropped, none is lost, and every one reads back as written,
// whether it is still cached or read again.
TEST_F(memory_fixture, sector_cache_beyond_its_size)
{
    make("-F 16 -s 1", 8000);
    int r = fat_mount('f');
    const uint32_t first = 1000, count = 6000;
    auto bytes_of = [](uint32_t sector) {
        std::vector<unsigned char> b(512);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<unsigned char>(sector * 7 + i);
        return b;
    };
    // Every other sector first, then the ones between: runs of neighbours form as the cache fills.
    for (uint32_t pass = 0; pass < 2; ++pass)
        for (uint32_t k = pass; k < count; k += 2)
            ASSERT_EQ(write_sectors(r, first + k, bytes_of(first + k).data(), 1), 512) << k;
    EXPECT_TRUE(std::equal(disk.begin() + first * 512, disk.begin() + (first + 1) * 512, bytes_of(first).begin()))
        << "the oldest sector was written when it was dropped";
    std::vector<unsigned char> back(512);
    for (uint32_t k = 0; k < count; k += 37) {
        ASSERT_EQ(read_sectors(r, first + k, back.data(), 1), 512);
        EXPECT_TRUE(back == bytes_of(first + k)) << k;
    }
    ASSERT_EQ(fat_release_drive(r), 0);
    for (uint32_t k = 0; k < count; ++k) {
        std::vector<unsigned char> want = bytes_of(first + k);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), disk.begin() + (first + k) * 512))
            << "sector " << first + k << " on the disk";
    }
}

// A write that fails reaches the caller as an error; nothing crashes, and
// the next operations work.
TEST_F(memory_fixture, failing_writes)
{
    make("-F 12", 1440);
    for (int n = 1;; ++n) {
        host::disk_fail_after(n, true);
        int h = fat_open("f:\\data.bin", fs::o_wronly | fs::o_creat | fs::o_trunc, 0666);
        std::string bytes = pattern(20000, static_cast<unsigned>(n));
        long w = h >= 0 ? fat_write(h, bytes.data(), bytes.size()) : -1;
        int c = h >= 0 ? fat_close(h) : -1;
        if (host::disk_failure_pending())
            break;  // the operation made fewer writes than n
        EXPECT_TRUE(h < 0 || w < 0 || c < 0) << "failure of write " << n << " went unnoticed";
        host::disk_fail_after(0, false);
        rawfat::fat_reset();
    }
    host::disk_fail_after(0, false);
    rawfat::fat_reset();
    put("f:\\after.bin", "works");
    EXPECT_EQ(get("f:\\after.bin"), "works");
}

// A media change whose boot sector cannot be read leaves the drive unusable
// until a media change succeeds.
TEST_F(memory_fixture, media_change_with_unreadable_boot_sector)
{
    make("-F 12", 1440);
    put("f:\\keep.txt", "kept");
    int held = fat_hold_drive('f');
    ASSERT_GE(held, 0);
    std::vector<unsigned char> saved = disk;
    std::fill(disk.begin(), disk.begin() + 512, 0);
    EXPECT_EQ(fat_media_change('f', nullptr), -1);
    fs::file_status st;
    errno = 0;
    EXPECT_EQ(fat_stat("f:\\keep.txt", &st), -1);
    EXPECT_EQ(errno, ENODEV);
    std::vector<unsigned char> sector(512);
    EXPECT_EQ(read_sectors(held, 0, sector.data(), 1), -1);
    EXPECT_EQ(fat_error, ENODEV);
    disk = saved;
    EXPECT_EQ(fat_media_change('f', nullptr), 0);
    EXPECT_EQ(fat_stat("f:\\keep.txt", &st), 0);
    EXPECT_EQ(st.size, 4);
    fat_release_drive(held);
}

// FAT32: the free count of FSInfo becomes unknown with the first change.
TEST_F(memory_fixture, fsinfo_free_count_unknown_after_a_change)
{
    make("-F 32 -s 1", 40000);
    size_t fsinfo = u16(0x30) * 512;
    ASSERT_NE(disk[fsinfo + 488] | disk[fsinfo + 489] << 8, 0xFFFF);
    put("f:\\a.txt", "x");
    rawfat::fat_reset();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(disk[fsinfo + 488 + i], 0xFF);
}

}  // namespace
}  // namespace fat_test
