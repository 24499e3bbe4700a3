// The file-system queries: fs_info, fs_write_kind, fs_block_size,
// disk_space and blocks_to_kbytes.
//
// A drive the raw FAT layer serves is described by the layer ("LFN emurate",
// or "BIOS raw" with the partition's FAT kind); a host drive names the file
// system the path itself lies on, as the host's mount table does ("ext4",
// "tmpfs", "nfs" ...), a host FAT mount counting as "fat32" (vfat, long
// names) or "pc" (msdos, 8.3 names).  Only the FAT types have a value in the
// type table, so the order of a directory is written back on FAT alone.
#include "fs/fs_info.h"

#include <cerrno>
#include <cstring>

#include "fs/calls.h"
#include "fs/paths.h"
#include "fs/raw_ops.h"
#include "host/drives.h"

namespace {

struct type_value {
    const char* type;
    int value;
};
// The types whose directories may have their order written, searched in this order.
constexpr type_value type_table[] = {
    {"pc",                  5},
    {"dos7",                6},
    {"fat32",               6},
    {"shared",              6},
    {"fat12",               5},
    {"fat16(16bit sector)", 5},
    {"fat16(32bit sector)", 5},
};

// The type of a BIOS partition by its system byte.
const char* partition_type(int system)
{
    switch (system) {
    case 0x81: return "fat12";
    case 0x91: return "fat16(16bit sector)";
    case 0xA1: return "fat16(32bit sector)";
    default: return "fat32";
    }
}

// The type of a path on a host drive: the host's own name, FAT mounts by
// what they store.
int host_type(const char* path, std::string& type)
{
    if (system_file_system_type(path, type) < 0)
        return -1;
    if (type == "vfat")
        type = "fat32";
    else if (type == "msdos")
        type = "pc";
    return 0;
}

// The root of the path's drive: "x:\", or for a network path its two
// separators, host and share.
std::string root_of(const char* path, int letter)
{
    std::string full;
    if (letter != '_')
        return std::string(1, static_cast<char>(letter)) + ":\\";
    if (!full_path(path, full, 0))
        full = path;
    std::size_t host_end = full.find_first_of("\\/", 2);
    if (host_end == std::string::npos)
        return full;
    std::size_t share_end = full.find_first_of("\\/", host_end + 1);
    return share_end == std::string::npos ? full : full.substr(0, share_end);
}

// The mount information by the long-name class of the root; -1 for an invalid drive.
int describe(const char* path, fs_mount_info& mount)
{
    int letter = path_drive(path);
    mount.fs_name = "MSDOS";
    mount.root = root_of(path, letter);
    mount.options = "";
    int cls = name_class(mount.root.c_str());
    if (letter != '_' && host::drive_kind(letter) == host::drive_directory)
        return host_type(path, mount.type);
    switch (cls) {
    case class_invalid:
        errno = ENOENT;
        return -1;
    case class_bios:
        mount.fs_name = "BIOS raw";
        mount.type = partition_type(fs::raw_ops && fs::raw_ops->partition_system
                                        ? fs::raw_ops->partition_system(letter) : 0);
        return 0;
    case class_raw:
        mount.fs_name = "LFN emurate";
        mount.type = "dos7";
        return 0;
    case class_long: mount.type = "dos7"; return 0;
    case class_long_fat32: mount.type = "fat32"; return 0;
    case class_network: mount.type = "shared"; return 0;
    default: mount.type = "pc"; return 0;
    }
}

}  // namespace

int fs_describe(const char* path, fs_mount_info* mount)
{
    fs_mount_info m;
    if (describe(path && *path ? path : ".", m) < 0)
        return -1;
    *mount = m;
    return 0;
}

int fs_info(const char* path, fs_space* space, fs_mount_info* mount)
{
    if (!path || !*path)
        path = ".";
    fs_mount_info m;
    if (describe(path, m) < 0)
        return -1;
    system_space s;
    if (system_path_space(path, &s) < 0)
        return -1;
    if (space) {
        space->block_size = s.block_bytes;
        space->total_blocks = s.total_blocks;
        space->free_blocks = s.free_blocks;
        space->available_blocks = s.available_blocks;
        space->file_count = s.file_count;
    }
    if (mount)
        *mount = m;
    return 0;
}

int fs_write_kind(const char* path)
{
    // Asked by its full name: the root of a raw FAT drive has no "." entry.
    std::string full;
    if (!full_path(path, full, full_path_system))
        return -1;
    if (fs::access(full.c_str(), fs::r_ok | fs::w_ok | fs::x_ok) < 0)
        return -1;
    fs_mount_info mount;
    if (fs_info(path, nullptr, &mount) < 0 || mount.options == "ro")
        return 0;
    for (const type_value& t : type_table)
        if (mount.type == t.type)
            return t.value;
    return 0;
}

int64_t fs_block_size(const char* path)
{
    fs_space space;
    if (fs_info(path, &space, nullptr) < 0 || space.block_size <= 0)
        return 1024;
    return space.block_size;
}

int disk_space(const char* path, int64_t* total, int64_t* available, int64_t* block_size)
{
    fs_space space;
    if (fs_info(path, &space, nullptr) < 0 || space.block_size <= 0) {
        *block_size = fs_block_size(path);
        return -1;
    }
    *total = space.total_blocks;
    *available = space.available_blocks;
    *block_size = space.block_size;
    return 0;
}

int64_t blocks_to_kbytes(int64_t blocks, int64_t block_size)
{
    if (blocks < 0 || block_size <= 0)
        return -1;
    if (block_size == 1024)
        return blocks;
    if (block_size > 1024)
        return blocks * ((block_size + 512) / 1024);
    return blocks / ((1024 + block_size / 2) / block_size);
}
