// The table through which the logged calls reach the raw FAT layer.  The raw
// layer fills it in when it starts (fs/rawfat); while it is empty, no drive is
// served raw.  A test may put a fake table here.
#pragma once
#include "fs/calls.h"

namespace fs {

struct raw_fat_ops {
    // Files: handles issued here are 0x4000 and above.
    int (*open)(const char* path, int flags, unsigned mode);
    int (*close)(int handle);
    long (*read)(int handle, void* buffer, unsigned long size);
    long (*write)(int handle, const void* buffer, unsigned long size);
    int64_t (*lseek)(int handle, int64_t offset, int origin);
    int (*fsync)(int handle);

    // Names.  Paths carry their drive letter as written (its case chooses
    // long or 8.3 names).
    int (*stat)(const char* path, file_status* status);
    int (*lstat)(const char* path, file_status* status);
    int (*access)(const char* path, int how);
    int (*chmod)(const char* path, unsigned mode);
    int (*utimes)(const char* path, int64_t access_time, int64_t modification_time);
    int (*unlink)(const char* path);
    int (*rename)(const char* from, const char* to);
    int (*mkdir)(const char* path, unsigned mode);
    int (*rmdir)(const char* path);
    int (*chdir)(const char* path);
    char* (*getcwd)(char* buffer, unsigned long size);

    // Directory streams.
    dir_stream* (*opendir)(const char* path);
    dir_entry* (*readdir)(dir_stream* stream);
    void (*rewinddir)(dir_stream* stream);
    int (*closedir)(dir_stream* stream);

    // Volume information: total and free bytes, cluster size; 0 or -1.
    int (*statfs)(int drive_letter, int64_t* total, int64_t* free, long* cluster_bytes);
    // The system byte of the BIOS partition behind a drive letter (0 for
    // an image drive, -1 when the partitions cannot be read).
    int (*partition_system)(int drive_letter);
    // Whether the raw layer can serve this drive letter (attached image,
    // or a partition found through the disk BIOS scan).
    bool (*serves)(int drive_letter);
    // Writes every dirty sector and releases all records (program exit).
    void (*cleanup)();
    // Whether an operation is under way: a signal that ends the program then
    // finds the records in the middle of a change, and its clean-up must
    // leave the drives alone.
    bool (*busy)();
};

extern const raw_fat_ops* raw_ops;

}  // namespace fs
