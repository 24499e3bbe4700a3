// Provides: register_raw_fat, which fills the table of the logged calls with
// this layer's operations, so that raw handles (0x4000 and above), raw
// directory streams and the paths of raw drives come here.
#include <cerrno>
#include <cstring>

#include "base/program.h"
#include "fs/raw_ops.h"
#include "fs/rawfat/rawfat.h"

namespace rawfat {
namespace {

int raw_utimes(const char* path, int64_t, int64_t modification_time) { return fat_utimes(path, modification_time); }
char* raw_getcwd(char* buffer, unsigned long size) { return fat_getcwd(buffer, size); }
fs::dir_stream* raw_opendir(const char* path) { return reinterpret_cast<fs::dir_stream*>(fat_opendir(path)); }

fs::dir_entry raw_entry;

// The next name of a raw stream in the record the logged calls return.
fs::dir_entry* raw_readdir(fs::dir_stream* stream)
{
    fat_dirent* d = fat_readdir(reinterpret_cast<fat_dir_stream*>(stream));
    if (!d)
        return nullptr;
    std::strncpy(raw_entry.d_name, d->name, sizeof raw_entry.d_name - 1);
    return &raw_entry;
}

void raw_rewinddir(fs::dir_stream* stream) { fat_rewinddir(reinterpret_cast<fat_dir_stream*>(stream)); }
int raw_closedir(fs::dir_stream* stream) { return fat_closedir(reinterpret_cast<fat_dir_stream*>(stream)); }

// Total and free bytes (free -1 when the count was interrupted) and the cluster size.
int raw_statfs(int letter, int64_t* total, int64_t* free, long* cluster)
{
    fat_statfs_result result;
    ++free_count_requests;
    int status = fat_statfs(letter, &result);
    --free_count_requests;
    if (status < 0)
        return -1;
    *total = static_cast<int64_t>(result.total_clusters) * result.cluster_bytes;
    *free = result.free_clusters == 0xFFFFFFFF ? -1 : static_cast<int64_t>(result.free_clusters) * result.cluster_bytes;
    *cluster = static_cast<long>(result.cluster_bytes);
    return 0;
}

bool raw_serves(int letter) { return drive_is_raw(letter); }

fs::raw_fat_ops raw_fat_ops;

}  // namespace

// Fills the table of the logged calls and arranges the clean-up at exit.
void register_raw_fat()
{
    raw_fat_ops.open = fat_open;
    raw_fat_ops.close = fat_close;
    raw_fat_ops.read = fat_read;
    raw_fat_ops.write = fat_write;
    raw_fat_ops.lseek = fat_lseek;
    raw_fat_ops.fsync = fat_fsync;
    raw_fat_ops.stat = fat_stat;
    raw_fat_ops.lstat = fat_lstat;
    raw_fat_ops.access = fat_access;
    raw_fat_ops.chmod = fat_chmod;
    raw_fat_ops.utimes = raw_utimes;
    raw_fat_ops.unlink = fat_unlink;
    raw_fat_ops.rename = fat_rename;
    raw_fat_ops.mkdir = fat_mkdir;
    raw_fat_ops.rmdir = fat_rmdir;
    raw_fat_ops.chdir = fat_chdir;
    raw_fat_ops.getcwd = raw_getcwd;
    raw_fat_ops.opendir = raw_opendir;
    raw_fat_ops.readdir = raw_readdir;
    raw_fat_ops.rewinddir = raw_rewinddir;
    raw_fat_ops.closedir = raw_closedir;
    raw_fat_ops.statfs = raw_statfs;
    raw_fat_ops.serves = raw_serves;
    raw_fat_ops.cleanup = fat_cleanup;
    fs::raw_ops = &raw_fat_ops;
    add_exit_cleanup(fat_cleanup);
}

}  // namespace rawfat
