// Disk-BIOS units from QVDISKS: the PC-9800 partition table (made by parted,
// or written here with 1024-byte logical sectors on 512-byte physical ones),
// plain images and the emulator image headers.  The partitions take the
// letters after the last host drive (C here), and what is written to them is
// read back by mtools at the partition's offset.
#include <cerrno>
#include <cstring>

#include "image.h"

namespace fat_test {
namespace {

struct partition_fixture : image_fixture {
    void SetUp() override
    {
        image_fixture::SetUp();
        config.dosdrive = 3;
    }

    // Sets QVDISKS and forgets the drive table.
    void disks(const std::string& list)
    {
        ::setenv("QVDISKS", list.c_str(), 1);
        host::disk_reset();
        rawfat::fat_reset();
    }

    // Copies `bytes` of an image from `offset` into a file of its own.
    std::string extract(const std::string& img, uint64_t offset, uint64_t bytes, const std::string& name)
    {
        std::string all = read_file(img), out = path(name);
        std::ofstream(out, std::ios::binary) << all.substr(offset, bytes);
        return out;
    }

    // Writes a file to a partition drive and checks it with the tools.
    void check_partition(int letter, const std::string& img, uint64_t offset, uint64_t bytes, const std::string& tag)
    {
        std::string drive = std::string(1, static_cast<char>(letter)) + ":\\";
        std::string data = pattern(40000, static_cast<unsigned>(letter));
        ASSERT_EQ(rawfat::fat_mkdir((drive + "dir").c_str(), 0777), 0) << tag;
        put(drive + "dir\\Partition file.bin", data);
        rawfat::fat_reset();
        std::string part = extract(img, offset, bytes, tag + ".part");
        EXPECT_EQ(fsck(part), "") << tag;
        EXPECT_TRUE(mcopy(part, "dir/Partition file.bin") == data) << tag;
    }
};

// A table made by parted (mklabel pc98): both partitions are found.
TEST_F(partition_fixture, parted_table)
{
    std::string img = path("pc98.img");
    int status;
    run("truncate -s 20M " + quote(img));
    run("parted -s " + quote(img) + " mklabel pc98 mkpart primary fat16 1MiB 8MiB mkpart primary fat16 8MiB 19MiB",
        &status, true);
    ASSERT_EQ(status, 0);
    // parted gives the image 320 cylinders, 4 heads, 32 sectors; partitions at 2048 and 16384.
    run("mkfs.fat -F 16 -s 2 --offset=2048 " + quote(img) + " 7168", &status, true);
    ASSERT_EQ(status, 0);
    run("mkfs.fat -F 16 -s 2 --offset=16384 " + quote(img) + " 11264", &status, true);
    ASSERT_EQ(status, 0);
    disks(img + ",320/4/32/512");
    EXPECT_EQ(rawfat::bios_partition_system(2), 0) << "C is the host's";
    EXPECT_EQ(rawfat::bios_partition_system(3), 0x91);
    EXPECT_EQ(rawfat::bios_partition_system(4), 0x91);
    EXPECT_EQ(rawfat::bios_partition_system(5), 0);
    EXPECT_TRUE(rawfat::drive_is_raw('d'));
    check_partition('d', img, 2048 * 512, 7168 * 1024, "first");
    check_partition('e', img, 16384 * 512, 11264 * 1024, "second");
}

// A table written here: 1024-byte logical sectors on a unit of 512-byte
// sectors, the partition from cylinder 2 of 8 heads and 17 sectors.
TEST_F(partition_fixture, logical_sectors_twice_the_physical)
{
    std::string img = path("scaled.img");
    std::string volume = make_image("vol.img", "-F 12 -S 1024 -s 1", 1200);
    const uint64_t offset = 2 * 8 * 17 * 512;
    std::string bytes(120ull * 8 * 17 * 512, '\0');
    std::memcpy(&bytes[0], "\xcb\x90IPL1", 6);
    unsigned char* e = reinterpret_cast<unsigned char*>(&bytes[512]);
    e[0] = 0xA0;  // bootable, FAT
    e[1] = 0xA1;  // system: active FAT16
    e[8] = 0;     // start sector, head, cylinder
    e[9] = 0;
    e[10] = 2;
    e[14] = 40;   // end cylinder
    std::memcpy(e + 16, "MS-DOS          ", 16);
    std::string v = read_file(volume);
    bytes.replace(offset, v.size(), v);
    std::ofstream(img, std::ios::binary) << bytes;
    disks(img + ",120/8/17/512");
    EXPECT_EQ(rawfat::bios_partition_system(3), 0xA1);
    check_partition('d', img, offset, v.size(), "scaled");
}

// A unit whose sector 0 is a boot sector is one partition; the HDI and NHD
// headers are skipped by their own sizes.
TEST_F(partition_fixture, plain_images_and_headers)
{
    std::string plain = make_image("plain.img", "-F 16 -s 2", 8000);
    std::string v = read_file(plain);
    // HDI: reserved, type, header size, data size, sector size, sectors, heads, cylinders.
    std::string hdi_header(4096, '\0');
    uint32_t hdi_fields[8] = {0, 0, 4096, static_cast<uint32_t>(v.size()), 512, 25, 8,
                              static_cast<uint32_t>(v.size() / (512 * 25 * 8))};
    hdi_fields[3] = hdi_fields[7] * 512 * 25 * 8;
    std::memcpy(&hdi_header[0], hdi_fields, sizeof hdi_fields);
    std::ofstream(path("disk.hdi"), std::ios::binary) << hdi_header << v;
    // NHD: signature, comment, header size, cylinders, heads, sectors, sector size.
    std::string nhd_header(512, '\0');
    std::memcpy(&nhd_header[0], "T98HDDIMAGE.R0", 15);
    uint32_t nhd_size = 512, nhd_cylinders = static_cast<uint32_t>(v.size() / (512 * 17 * 8));
    uint16_t nhd_geometry[3] = {8, 17, 512};
    std::memcpy(&nhd_header[0x110], &nhd_size, 4);
    std::memcpy(&nhd_header[0x114], &nhd_cylinders, 4);
    std::memcpy(&nhd_header[0x118], nhd_geometry, 6);
    std::ofstream(path("disk.nhd"), std::ios::binary) << nhd_header << v;

    disks(plain + ";" + path("disk.hdi") + ";" + path("disk.nhd"));
    for (int index : {3, 4, 5})
        EXPECT_NE(rawfat::bios_partition_system(index), 0) << index;
    struct {
        int letter;
        std::string img;
        uint64_t header;
    } units[] = {{'d', plain, 0}, {'e', path("disk.hdi"), 4096}, {'f', path("disk.nhd"), 512}};
    for (const auto& u : units)
        check_partition(u.letter, u.img, u.header, v.size(), std::string(1, static_cast<char>(u.letter)));
}

// Without the BIOS part of QV_DOSDRIVE no unit is looked at.
TEST_F(partition_fixture, only_with_bios_setting)
{
    std::string plain = make_image("plain.img", "-F 12", 720);
    config.dosdrive = 1;
    disks(plain);
    EXPECT_EQ(rawfat::bios_partition_system(3), 0);
    EXPECT_FALSE(rawfat::drive_is_raw('d'));
    errno = 0;
    EXPECT_EQ(rawfat::fat_mkdir("d:\\x", 0777), -1);
    EXPECT_EQ(errno, ENODEV);
}

}  // namespace
}  // namespace fat_test
