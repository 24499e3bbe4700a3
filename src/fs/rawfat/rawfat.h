// The raw FAT layer: FAT12, FAT16 and FAT32 volumes read and written
// directly, for the drive letters mapped to an image or block device and
// the partitions found through the disk BIOS.  Paths carry their drive
// letter (a lower-case letter: long names; upper case: 8.3 names).  Every
// operation returns 0 (a handle, a count, a stream) or -1 / nullptr with
// errno set, and has its writes on the image when it returns.
#pragma once
#include <cstddef>
#include <cstdint>

#include "fs/calls.h"
#include "fs/rawfat/dir.h"

namespace rawfat {

constexpr int first_handle = 0x4000;

fat_dir_stream* fat_opendir(const char* path);
fat_dirent* fat_readdir(fat_dir_stream* stream);  // nullptr at the end with errno 0
void fat_rewinddir(fat_dir_stream* stream);
int fat_closedir(fat_dir_stream* stream);

int fat_chdir(const char* path);
char* fat_getcwd(char* buffer, size_t size);

int fat_stat(const char* path, fs::file_status* status);
int fat_lstat(const char* path, fs::file_status* status);
int fat_access(const char* path, int how);
int fat_chmod(const char* path, unsigned mode);
int fat_utimes(const char* path, int64_t modification_time);  // -1: now
int fat_unlink(const char* path);
int fat_rename(const char* from, const char* to);
int fat_mkdir(const char* path, unsigned mode);
int fat_rmdir(const char* path);

int fat_open(const char* path, int flags, unsigned mode);
int fat_close(int handle);
long fat_read(int handle, void* buffer, unsigned long size);
long fat_write(int handle, const void* buffer, unsigned long size);
int64_t fat_lseek(int handle, int64_t offset, int whence);
int fat_fsync(int handle);

// The path with every component in its 8.3 form, or in its long form.
char* fat_short_path(const char* path, char* buffer, size_t size);
char* fat_long_path(const char* path, char* buffer, size_t size);

struct fat_statfs_result {
    uint32_t cluster_bytes = 0;
    uint32_t total_clusters = 0;
    uint32_t free_clusters = 0;  // 0xFFFFFFFF when not counted
    unsigned flags = 0;          // 1: FAT32
};
int fat_statfs(int letter, fat_statfs_result* result);

// Fills the table of the logged calls with this layer (called at start).
void register_raw_fat();

// A hold on the raw FAT drive of PATH, which keeps its volume mounted and
// its caches and directory indexes between calls: a positive hold for a raw
// drive, 0 for a drive the system serves (nothing to give back), -1 with
// errno when the drive cannot be held.  What the calls changed is written
// out when the last hold of the drive goes.
int hold_drive_of(const char* path);
void release_drive_hold(int hold);

// The same for the length of a scope: an operation of many calls on the
// drives of up to two paths (a source and a target), each read once.
class drive_holds {
public:
    explicit drive_holds(const char* first, const char* second = nullptr);
    ~drive_holds();
    drive_holds(const drive_holds&) = delete;
    drive_holds& operator=(const drive_holds&) = delete;

private:
    int holds_[2] = {0, 0};
};

}  // namespace rawfat
