// The file-system queries: kilobytes of blocks, and what a host drive
// reports of the file system a path lies on (its real type and space, and
// whether a directory's order may be written there).
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include "fs/fs_info.h"
#include "fixture.h"

namespace {

using fs_test::drive_fixture;
namespace stdfs = std::filesystem;

TEST(blocks_to_kbytes, by_block_size)
{
    struct {
        int64_t blocks, block_size, kbytes;
    } cases[] = {
        {1000, 1024, 1000},  // as they are
        {1000, 512, 500},
        {1000, 2048, 2000},
        {1000, 4096, 4000},
        {1000, 32768, 32000},
        {1000, 1536, 2000},  // (1536 + 512) / 1024 = 2 per block
        {1000, 256, 250},
        {1000, 1000, 1000},  // (1024 + 500) / 1000 = 1 block per kilobyte
        {3, 512, 1},         // integer division
        {0, 512, 0},
        {5000000000LL, 4096, 20000000000LL},  // beyond 32 bits
        {-1, 1024, -1},
        {10, 0, -1},
        {10, -512, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(blocks_to_kbytes(c.blocks, c.block_size), c.kbytes) << c.blocks << " x " << c.block_size;
}

// The type the host's mount table gives for a directory.
std::string mount_type(const stdfs::path& dir)
{
    std::string command = "findmnt -n -o FSTYPE --target '" + dir.string() + "'";
    FILE* p = ::popen(command.c_str(), "r");
    char line[128] = {};
    if (p) {
        if (!std::fgets(line, sizeof line, p))
            line[0] = '\0';
        ::pclose(p);
    }
    std::string type = line;
    while (!type.empty() && (type.back() == '\n' || type.back() == ' '))
        type.pop_back();
    return type;
}

using fs_info_host = drive_fixture;

TEST_F(fs_info_host, names_the_host_file_system_and_its_space)
{
    fs_space space;
    fs_mount_info mount;
    ASSERT_EQ(fs_info("d:\\", &space, &mount), 0) << std::strerror(errno);
    EXPECT_EQ(mount.fs_name, "MSDOS");
    EXPECT_EQ(mount.root, "d:\\");
    EXPECT_EQ(mount.type, mount_type(root));
    EXPECT_EQ(mount.options, "");
    struct statvfs v;
    ASSERT_EQ(::statvfs(root.c_str(), &v), 0);
    EXPECT_EQ(space.block_size, static_cast<int64_t>(v.f_frsize));
    EXPECT_EQ(space.total_blocks, static_cast<int64_t>(v.f_blocks));
    EXPECT_EQ(fs_block_size("d:\\"), static_cast<int64_t>(v.f_frsize));
    // Not FAT: the order of its directories is never written.
    EXPECT_EQ(fs_write_kind("d:\\"), 0);
    EXPECT_EQ(fs_write_kind("."), 0);
}

// A tmpfs of its own under the test root when one can be mounted, else /dev/shm.
TEST_F(fs_info_host, a_tmpfs_inside_the_drive)
{
    stdfs::path mounted = root / "t";
    stdfs::create_directory(mounted);
    bool own = ::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=2m") == 0;
    std::string path = "d:\\t";
    if (!own) {
        std::string map = "C=/;D=" + root.string() + ";E=/dev/shm";
        ASSERT_EQ(host::load_drive_map(map.c_str()), 0);
        path = "e:\\";
    }
    fs_space space;
    fs_mount_info mount;
    int result = fs_info(path.c_str(), &space, &mount);
    int64_t total = space.total_blocks * space.block_size;
    if (own)
        ::umount(mounted.c_str());
    ASSERT_EQ(result, 0) << std::strerror(errno);
    EXPECT_EQ(mount.type, "tmpfs");
    EXPECT_EQ(mount.root, own ? "d:\\" : "e:\\");
    if (own) {
        EXPECT_EQ(total, 2 * 1024 * 1024);
    }
}

TEST_F(fs_info_host, failures_carry_their_error)
{
    fs_space space;
    fs_mount_info mount;
    errno = 0;
    EXPECT_EQ(fs_info("q:\\", &space, &mount), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(fs_info("d:\\missing\\dir", &space, &mount), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(fs_write_kind("d:\\missing"), -1);
    // A space query that fails: the mount is still described, the space
    // gives the default block size.
    host::inject_failure(1, EIO, "statvfs");
    EXPECT_EQ(fs_info("d:\\", &space, nullptr), -1);
    EXPECT_EQ(errno, EIO);
    host::clear_failures();
    EXPECT_EQ(fs_describe("d:\\", &mount), 0);
    host::inject_failure(1, EIO, "statvfs");
    host::inject_failure(2, EIO, "statvfs");
    int64_t total = 7, available = 7, block = 0;
    EXPECT_EQ(disk_space("d:\\", &total, &available, &block), -1);
    EXPECT_EQ(block, 1024);
    EXPECT_EQ(total, 7);
}

}  // namespace
