// What is known of the file system a path lies on: how the program reaches
// it, its root and type, and its space; the test that decides whether a
// directory's order may be written back; the block size of size totals.
#pragma once
#include <cstdint>
#include <string>

struct fs_mount_info {
    std::string fs_name;  // "MSDOS", "LFN emurate" (emulated long names), "BIOS raw"
    std::string root;     // "c:\", or "\\host\share" for a network path
    std::string type;     // the type table's names, or the host's own ("ext4" ...)
    std::string options;  // always "": no read-only option
};

struct fs_space {
    int64_t block_size = 0;        // bytes per allocation unit
    int64_t total_blocks = 0;
    int64_t free_blocks = 0;
    int64_t available_blocks = 0;  // usable by the user
    int64_t file_count = -1;       // file slots, -1 when not reported
};

// 0, or -1 with errno set.  Either output may be null.
int fs_info(const char* path, fs_space* space, fs_mount_info* mount);
// The mount information alone, without the space query: 0 or -1.
int fs_describe(const char* path, fs_mount_info* mount);
// -1 when the directory cannot be read, written and searched; 0 when
// nothing is known or its order cannot be written; else 5 (plain FAT) or
// 6 (FAT with long names), which the order writer receives.
int fs_write_kind(const char* path);
// The block size of the path's file system, 1024 when it cannot be read.
int64_t fs_block_size(const char* path);
// 0 with the total and available blocks and the block size, or -1 with
// only the block size set.
int disk_space(const char* path, int64_t* total, int64_t* available, int64_t* block_size);
// Kilobytes of BLOCKS blocks of BLOCK_SIZE bytes; -1 for a negative count
// or a block size that is not positive.
int64_t blocks_to_kbytes(int64_t blocks, int64_t block_size);
