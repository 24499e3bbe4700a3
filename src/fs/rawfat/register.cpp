// Provides: register_raw_fat, which fills the table of the logged calls with
// this layer's operations, so that raw handles (0x4000 and above), raw
// directory streams and the paths of raw drives come here.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/program.h"
#include "fs/raw_ops.h"
#include "fs/paths.h"
#include "fs/rawfat/rawfat.h"
#include "fs/rawfat/volume.h"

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

int raw_partition_system(int letter) { return bios_partition_system((letter & ~0x20) - 'A'); }

fs::raw_fat_ops raw_fat_ops;

// Operations under way: a signal that ends the program meanwhile finds the
// records and the cache in the middle of a change, so the clean-up at its
// exit leaves the drives alone (the disk holds a beginning of the change).
int operations_running = 0;

template <typename F>
struct counted;
template <typename R, typename... A>
struct counted<R (*)(A...)> {
    template <R (*operation)(A...)>
    static R call(A... a)
    {
        ++operations_running;
        R result = operation(a...);
        --operations_running;
        return result;
    }
};
template <auto operation>
constexpr auto count_calls = counted<decltype(operation)>::template call<operation>;

bool operation_under_way() { return operations_running > 0; }

void exit_cleanup()
{
    if (operations_running == 0)
        fat_cleanup();
}

}  // namespace

// Fills the table of the logged calls and arranges the clean-up at exit.
void register_raw_fat()
{
    raw_fat_ops.open = count_calls<fat_open>;
    raw_fat_ops.close = count_calls<fat_close>;
    raw_fat_ops.read = count_calls<fat_read>;
    raw_fat_ops.write = count_calls<fat_write>;
    raw_fat_ops.lseek = count_calls<fat_lseek>;
    raw_fat_ops.fsync = count_calls<fat_fsync>;
    raw_fat_ops.stat = count_calls<fat_stat>;
    raw_fat_ops.lstat = count_calls<fat_lstat>;
    raw_fat_ops.access = count_calls<fat_access>;
    raw_fat_ops.chmod = count_calls<fat_chmod>;
    raw_fat_ops.utimes = count_calls<raw_utimes>;
    raw_fat_ops.unlink = count_calls<fat_unlink>;
    raw_fat_ops.rename = count_calls<fat_rename>;
    raw_fat_ops.mkdir = count_calls<fat_mkdir>;
    raw_fat_ops.rmdir = count_calls<fat_rmdir>;
    raw_fat_ops.chdir = count_calls<fat_chdir>;
    raw_fat_ops.getcwd = raw_getcwd;
    raw_fat_ops.opendir = count_calls<raw_opendir>;
    raw_fat_ops.readdir = count_calls<raw_readdir>;
    raw_fat_ops.rewinddir = raw_rewinddir;
    raw_fat_ops.closedir = count_calls<raw_closedir>;
    raw_fat_ops.statfs = count_calls<raw_statfs>;
    raw_fat_ops.partition_system = count_calls<raw_partition_system>;
    raw_fat_ops.serves = raw_serves;
    raw_fat_ops.cleanup = exit_cleanup;
    raw_fat_ops.busy = operation_under_way;
    fs::raw_ops = &raw_fat_ops;
    add_exit_cleanup(exit_cleanup);
}

}  // namespace rawfat

namespace rawfat {

int hold_drive_of(const char* path)
{
    int kind = name_class(path);
    if (kind != class_raw && kind != class_bios)
        return 0;
    int record = fat_hold_drive(path_drive(path));
    if (record < 0) {
        errno = fat_error ? fat_error : EIO;
        return -1;
    }
    return record + 1;
}

void release_drive_hold(int hold)
{
    if (hold > 0)
        fat_release_drive(hold - 1);
}

drive_holds::drive_holds(const char* first, const char* second)
{
    // A drive that cannot be held is served call by call, as without a hold.
    int errno_before = errno;
    if (first)
        holds_[0] = std::max(hold_drive_of(first), 0);
    if (second)
        holds_[1] = std::max(hold_drive_of(second), 0);
    errno = errno_before;
}

drive_holds::~drive_holds()
{
    int errno_before = errno;
    release_drive_hold(holds_[1]);
    release_drive_hold(holds_[0]);
    errno = errno_before;
}

}  // namespace rawfat
