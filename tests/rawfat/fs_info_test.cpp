// What the file-system queries report of FAT images served by the raw
// layer: emulated long names, the volume's cluster size and free space as
// mtools reads them, and the value that lets a directory's order be written.
#include <cerrno>
#include <cstring>

#include "fs/fs_info.h"
#include "fs/paths.h"
#include "fs/raw_ops.h"
#include "image.h"

namespace fat_test {
namespace {

struct fs_info_image : image_fixture, ::testing::WithParamInterface<fat_kind> {
    void TearDown() override
    {
        fs::raw_ops = nullptr;
        image_fixture::TearDown();
    }
};

// A number printed by mtools with blanks between its groups of digits.
int64_t digits_before(const std::string& text, const std::string& word)
{
    std::size_t at = text.find(word);
    std::string digits;
    for (std::size_t i = text.rfind('\n', at) + 1; i < at; ++i)
        if (text[i] >= '0' && text[i] <= '9')
            digits += text[i];
    return digits.empty() ? -1 : std::stoll(digits);
}

TEST_P(fs_info_image, describes_the_volume)
{
    std::string img = make_image(GetParam().name, GetParam().options, GetParam().kib);
    std::ofstream(path("one")) << pattern(5000, 1);
    run("mcopy -i " + quote(img) + " " + quote(path("one")) + " ::/ONE");
    ASSERT_EQ(host::load_drive_map(("C=/;E=" + img).c_str()), 0);
    rawfat::register_raw_fat();

    fs_space space;
    fs_mount_info mount;
    ASSERT_EQ(fs_info("e:\\", &space, &mount), 0) << std::strerror(errno);
    EXPECT_EQ(mount.fs_name, "LFN emurate");
    EXPECT_EQ(mount.root, "e:\\");
    EXPECT_EQ(mount.type, "dos7");
    std::string info = run("minfo -i " + quote(img) + " ::");
    int64_t sector = digits_before(info.substr(info.find("sector size")), " bytes");
    int64_t per_cluster = digits_before(info.substr(info.find("cluster size")), " sectors");
    EXPECT_EQ(space.block_size, sector * per_cluster);
    int64_t free_bytes = digits_before(run("mdir -i " + quote(img) + " ::"), "bytes free");
    EXPECT_EQ(space.free_blocks * space.block_size, free_bytes);
    EXPECT_EQ(space.available_blocks, space.free_blocks);
    EXPECT_GT(space.total_blocks, space.free_blocks);
    EXPECT_EQ(space.file_count, -1);
    EXPECT_EQ(fs_write_kind("e:\\"), 6);
    EXPECT_EQ(fs_block_size("e:\\"), space.block_size);
    // The current directory of the drive, as the file manager asks.
    ASSERT_EQ(change_drive('e', false), 0);
    ASSERT_EQ(fs::chdir("e:\\"), 0);
    EXPECT_EQ(fs_write_kind("."), 6) << std::strerror(errno);
    change_drive('c', false);
    fs::chdir("c:\\");
    EXPECT_EQ(fsck(img), "");
}

// A partition the disk BIOS scan finds: its type by the system byte.
TEST_F(image_fixture, bios_partition_by_its_system_byte)
{
    std::string img = path("pc98.img");
    int status;
    run("truncate -s 20M " + quote(img));
    run("parted -s " + quote(img) + " mklabel pc98 mkpart primary fat16 1MiB 19MiB", &status, true);
    ASSERT_EQ(status, 0);
    run("mkfs.fat -F 16 -s 2 --offset=2048 " + quote(img) + " 18432", &status, true);
    ASSERT_EQ(status, 0);
    config.dosdrive = 3;
    ::setenv("QVDISKS", (img + ",320/4/32/512").c_str(), 1);
    host::disk_reset();
    rawfat::fat_reset();
    rawfat::register_raw_fat();
    fs_space space;
    fs_mount_info mount;
    ASSERT_EQ(fs_info("d:\\", &space, &mount), 0) << std::strerror(errno);
    EXPECT_EQ(mount.fs_name, "BIOS raw");
    EXPECT_EQ(mount.type, "fat16(16bit sector)");
    EXPECT_EQ(space.block_size, 1024);
    EXPECT_EQ(fs_write_kind("d:\\"), 5);
    fs::raw_ops = nullptr;
}

INSTANTIATE_TEST_SUITE_P(kinds, fs_info_image, ::testing::ValuesIn(fat_kinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fat_test
