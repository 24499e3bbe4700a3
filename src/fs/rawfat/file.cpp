// Provides: files by handle on raw FAT volumes (fat_open, fat_close,
// fat_read, fat_write, fat_lseek, fat_fsync), their closing at exit and
// the writing out of files open for writing when an operation ends.
//
// Handles are 0x4000 + the index in a table of 64 files.  Each file holds
// its own volume record and one cluster buffer.  Whole clusters go straight
// between the caller's buffer and the disk, as many neighbouring clusters of
// the chain as the request covers in one transfer; a piece of a cluster goes
// through the buffer, which is written whole after each piece.
//
// The data is on the disk when a write returns; the chain it grew and the
// file's size are written together, FAT first and the entry right after:
// when the file is closed or synced, when any operation on the drive ends,
// and when many FAT sectors wait in the cache.  A program stopped at any
// other moment leaves the file as it was at the last such point, its chain
// its own.  Closing a file written to also stamps its entry, unless the
// entry at that place now belongs to another name (the file was renamed or
// deleted meanwhile).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "fs/rawfat/dir.h"
#include "fs/rawfat/rawfat.h"

namespace rawfat {
namespace {

constexpr int max_files = 64;
constexpr unsigned long max_run = 4ul << 20;  // bytes in one transfer of whole clusters
constexpr unsigned max_waiting = 512;          // changed sectors a write leaves in the cache

struct fat_file {
    bool used = false;
    int record = -1;
    int open_flags = 0;
    uint32_t first_cluster = 0;
    uint32_t current_cluster = 0;  // the cluster in the buffer, 0 none
    uint32_t cluster_index = 0;    // its index in the chain
    bool loaded = false;
    uint32_t position = 0;
    uint32_t size = 0;
    unsigned char entry[32] = {};
    uint32_t entry_cluster = 0, entry_offset = 0;
    uint32_t stored_first = 0, stored_size = 0;  // what the entry on the disk says
    std::vector<unsigned char> buffer;
};

fat_file files[max_files];

// The file of a handle, or nullptr (EBADF).
fat_file* file_of(int handle)
{
    int i = handle - first_handle;
    if (i < 0 || i >= max_files || !files[i].used) {
        errno = EBADF;
        return nullptr;
    }
    return &files[i];
}

bool can_write(const fat_file& f) { return (f.open_flags & fs::o_accmode) != fs::o_rdonly; }
bool can_read(const fat_file& f) { return (f.open_flags & fs::o_accmode) != fs::o_wronly; }

void store32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t load32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Finds the cluster of chain index `index`, allocating clusters up to it
// when `grow` (zero-filled with `zero`); 0 with fat_error 0 when the chain
// is shorter.
int64_t cluster_at(fat_file& f, uint32_t index, bool grow, bool zero)
{
    const volume_record& r = volume_table[f.record];
    if (f.first_cluster == 0) {
        if (!grow) {
            fat_error = 0;
            return 0;
        }
        int64_t c = allocate_cluster(f.record, 0, zero);
        if (c < 0)
            return -1;
        f.first_cluster = static_cast<uint32_t>(c);
        set_entry_cluster(r, f.entry, f.first_cluster);
        f.current_cluster = f.first_cluster;
        f.cluster_index = 0;
        f.loaded = false;
    }
    uint32_t cluster = f.first_cluster, at = 0;
    if (f.current_cluster && f.cluster_index <= index) {
        cluster = f.current_cluster;
        at = f.cluster_index;
    }
    while (at < index) {
        if (at > r.cluster_count)
            return volume_damaged(f.record);  // longer than the volume: a cyclic chain
        int64_t next = fat_entry(f.record, cluster);
        if (next < 0)
            return fat_error == ENODEV ? volume_damaged(f.record) : -1;
        if (next == end_of_chain) {
            if (!grow) {
                fat_error = 0;
                return 0;
            }
            next = allocate_cluster(f.record, cluster, zero);
            if (next < 0)
                return -1;
        } else if (next == 0 || next == bad_cluster) {
            return volume_damaged(f.record);
        }
        cluster = static_cast<uint32_t>(next);
        ++at;
    }
    if (cluster != f.current_cluster) {
        f.loaded = false;
        f.current_cluster = cluster;
    }
    f.cluster_index = index;
    return cluster;
}

// Brings the cluster of chain index into the buffer (reading it unless `fresh`).
int load_cluster(fat_file& f, uint32_t index, bool grow, bool fresh)
{
    int64_t c = cluster_at(f, index, grow, false);
    if (c <= 0)
        return c == 0 ? volume_damaged(f.record) : -1;  // a chain shorter than the file
    if (f.loaded)
        return 0;
    const volume_record& r = volume_table[f.record];
    if (fresh) {
        std::memset(f.buffer.data(), 0, f.buffer.size());
    } else if (read_direct(f.record, cluster_sector(f.record, static_cast<uint32_t>(c)), f.buffer.data(),
                           r.sectors_per_cluster) < 0) {
        return -1;
    }
    f.loaded = true;
    return 0;
}

// Writes the buffer to its cluster.
int store_cluster(fat_file& f)
{
    const volume_record& r = volume_table[f.record];
    return write_direct(f.record, cluster_sector(f.record, f.current_cluster), f.buffer.data(),
                        r.sectors_per_cluster) < 0 ? -1 : 0;
}

// The clusters from chain index `index` on that lie one after the other on
// the disk, at most `most` of them (growing the chain when `grow`); the
// first cluster in *first, the count as result, or -1.  The file is left at
// the last cluster counted, or at the one that ended the run.
long cluster_run(fat_file& f, uint32_t index, unsigned long most, bool grow, uint32_t* first)
{
    int64_t c = cluster_at(f, index, grow, false);
    if (c <= 0)
        return c == 0 ? volume_damaged(f.record) : -1;  // a chain shorter than the file
    *first = static_cast<uint32_t>(c);
    unsigned long count = 1;
    while (count < most) {
        int64_t next = cluster_at(f, index + static_cast<uint32_t>(count), grow, false);
        if (next != static_cast<int64_t>(*first + count))
            break;  // elsewhere on the disk, the end of the chain, or a failure left for the next step
        ++count;
    }
    if (f.current_cluster != *first + count - 1) {
        // Step back onto the run's last cluster: the one found after it is taken up next.
        f.current_cluster = *first + static_cast<uint32_t>(count) - 1;
        f.cluster_index = index + static_cast<uint32_t>(count) - 1;
    }
    f.loaded = false;
    return static_cast<long>(count);
}

// Stores size, cluster and stamp in the entry on the disk, if it is still this file's.
int write_back_entry(fat_file& f, bool stamp)
{
    const volume_record& r = volume_table[f.record];
    uint32_t first = cluster_sector(f.record, f.entry_cluster);
    if (first == 0)
        return -1;
    uint32_t sector = first + f.entry_offset / r.bytes_per_sector;
    std::vector<unsigned char> buf(r.bytes_per_sector);
    if (read_sectors(f.record, sector, buf.data(), 1) < 0)
        return -1;
    unsigned char* e = buf.data() + f.entry_offset % r.bytes_per_sector;
    if (std::memcmp(e, f.entry, 11) != 0)
        return 0;  // renamed or deleted while open: not ours any more
    store32(f.entry + 28, f.size);
    if (stamp && !(f.entry[11] & 0x10))
        stamp_entry(f.entry + 22, -1);
    std::memcpy(e + 20, f.entry + 20, 2);
    std::memcpy(e + 22, f.entry + 22, 4);
    std::memcpy(e + 26, f.entry + 26, 2);
    std::memcpy(e + 28, f.entry + 28, 4);
    if (write_dir_slot(f.record, f.entry_cluster, f.entry_offset, e) < 0)
        return -1;
    f.stored_first = f.first_cluster;
    f.stored_size = f.size;
    return 0;
}

// Writes out what a write changed: the data is on the disk already; the
// FAT goes first, then the entry with the first cluster and the size, so
// that a program stopped at any moment leaves a file whose chain is its own.
int write_out(fat_file& f)
{
    const volume_record& r = volume_table[f.record];
    if (f.stored_first == f.first_cluster && f.stored_size == f.size)
        return flush_fat(f.record) < 0 ? -1 : flush_cached(r.drive);
    // One flush: the FAT sectors lie before the directory's, and the cache
    // writes the two at once where they lie close together.
    if (flush_fat(f.record) < 0 || write_back_entry(f, false) < 0)
        return -1;
    return flush_cached(r.drive);
}

// Sets errno from fat_error and returns -1.
int failed()
{
    errno = fat_error ? fat_error : EIO;
    return -1;
}

}  // namespace

// Writes out the grown chains and sizes of the drive's files open for
// writing (an operation on the drive ends).
int sync_open_files(int drive)
{
    int result = 0;
    for (fat_file& f : files)
        if (f.used && can_write(f) && volume_table[f.record].drive == drive &&
            (f.stored_first != f.first_cluster || f.stored_size != f.size) && write_out(f) < 0)
            result = -1;
    return result;
}

// Closes every open file (program exit).
void close_all_files()
{
    for (int i = 0; i < max_files; ++i)
        if (files[i].used)
            fat_close(first_handle + i);
}

// Opens (or creates) a file; a handle from 0x4000 on.
int fat_open(const char* path, int flags, unsigned mode)
{
    int slot = -1;
    for (int i = 0; i < max_files && slot < 0; ++i)
        if (!files[i].used)
            slot = i;
    if (slot < 0) {
        errno = EMFILE;
        return -1;
    }
    bool write = (flags & fs::o_accmode) != fs::o_rdonly;
    lookup_result at;
    int found = lookup_path(path, at);
    if (at.record >= 0 && write && (volume_table[at.record].flags & rec_read_only)) {
        fat_release_drive(at.record);
        errno = EACCES;  // an image that cannot be written, or shorter than its volume
        return -1;
    }
    auto fail = [&](int error) {
        if (at.record >= 0)
            fat_release_drive(at.record);
        errno = error;
        return -1;
    };
    if (found < 0) {
        if (!(fat_error == ENOENT && at.parent_found && (flags & fs::o_creat)))
            return fail(fat_error);
        if (create_entry(at, mode & 0777) < 0)
            return fail(fat_error);
    } else {
        if ((flags & fs::o_creat) && (flags & fs::o_excl))
            return fail(EEXIST);
        if (!at.last[0] && write)
            return fail(EACCES);  // the root directory
    }
    volume_record& r = volume_table[at.record];
    lookup_cache& c = *r.cache;
    if (write && (c.entry[11] & 0x10 || c.entry[11] & 0x01 || (c.entry[11] & 0x18) == 0x08))
        return fail(EACCES);  // a directory, a read-only file or the volume label
    fat_file& f = files[slot];
    f = fat_file{};
    f.used = true;
    f.record = at.record;
    f.open_flags = flags;
    std::memcpy(f.entry, c.entry, 32);
    f.entry_cluster = c.entry_cluster;
    f.entry_offset = c.entry_offset;
    f.first_cluster = entry_cluster(r, f.entry);
    f.size = c.entry[11] & 0x10 ? 0 : load32(f.entry + 28);
    f.stored_first = f.first_cluster;
    f.stored_size = f.size;
    f.buffer.assign(cluster_bytes(r), 0);
    // A damaged chain is neither read nor changed.
    if (f.first_cluster && !(c.entry[11] & 0x10) && check_chain(f.record, f.first_cluster) < 0) {
        f.used = false;
        return fail(fat_error);
    }
    bool changed = found < 0;  // a new entry
    if ((flags & fs::o_trunc) && write && (f.first_cluster || f.size)) {
        // The entry and the freed chain go to the disk in one flush.
        uint32_t old = f.first_cluster;
        f.first_cluster = 0;
        f.size = 0;
        set_entry_cluster(r, f.entry, 0);
        if (write_back_entry(f, false) < 0 || free_chain(f.record, old) < 0 || flush_fat(f.record) < 0) {
            f.used = false;
            return fail(fat_error);
        }
        changed = true;
    }
    // What the opening changed is on the disk when it returns, as after any operation.
    if (changed && flush_cached(r.drive) < 0) {
        f.used = false;
        return fail(fat_error);
    }
    if ((flags & fs::o_append) && write)
        f.position = f.size;
    return first_handle + slot;
}

// Closes a file: a file written to gets its size and stamp; the record is released.
int fat_close(int handle)
{
    fat_file* f = file_of(handle);
    if (!f)
        return -1;
    int result = 0;
    int error = 0;
    if (can_write(*f) && (write_back_entry(*f, true) < 0 || flush_fat(f->record) < 0)) {
        result = -1;
        error = fat_error;
    }
    if (fat_release_drive(f->record) < 0 && result == 0) {
        result = -1;
        error = fat_error;
    }
    *f = fat_file{};
    if (result < 0)
        errno = error ? error : EIO;
    return result;
}

// Reads up to size bytes; 0 at the end of the file.
long fat_read(int handle, void* buffer, unsigned long size)
{
    fat_file* f = file_of(handle);
    if (!f)
        return -1;
    if (!can_read(*f)) {
        errno = EBADF;
        return -1;
    }
    const volume_record& r = volume_table[f->record];
    unsigned cb = cluster_bytes(r);
    auto* out = static_cast<unsigned char*>(buffer);
    unsigned long done = 0;
    while (done < size && f->position < f->size) {
        unsigned long whole = std::min<unsigned long>(size - done, f->size - f->position) / cb;
        if (f->position % cb == 0 && whole > 0) {
            // Whole clusters: straight into the caller's buffer, a run of neighbours at a time.
            uint32_t first;
            long run = cluster_run(*f, f->position / cb, std::min(whole, max_run / cb), false, &first);
            if (run < 0 || read_direct(f->record, cluster_sector(f->record, first), out + done,
                                       static_cast<unsigned>(run) * r.sectors_per_cluster) < 0) {
                if (done)
                    break;
                return failed();
            }
            done += static_cast<unsigned long>(run) * cb;
            f->position += static_cast<uint32_t>(run) * cb;
            continue;
        }
        if (load_cluster(*f, f->position / cb, false, false) < 0) {
            if (done)
                break;
            return failed();
        }
        uint32_t within = f->position % cb;
        unsigned long n = cb - within;
        if (n > f->size - f->position)
            n = f->size - f->position;
        if (n > size - done)
            n = size - done;
        std::memcpy(out + done, f->buffer.data() + within, n);
        done += n;
        f->position += static_cast<uint32_t>(n);
    }
    return static_cast<long>(done);
}

// Writes size bytes; the count written (short when the volume fills).
long fat_write(int handle, const void* buffer, unsigned long size)
{
    fat_file* f = file_of(handle);
    if (!f)
        return -1;
    if (!can_write(*f)) {
        errno = EBADF;
        return -1;
    }
    const volume_record& r = volume_table[f->record];
    unsigned cb = cluster_bytes(r);
    if (static_cast<uint64_t>(f->position) + size > 0xFFFFFFFFull)
        size = 0xFFFFFFFFul - f->position;  // a FAT file holds at most 4 GiB - 1
    const auto* in = static_cast<const unsigned char*>(buffer);
    unsigned long done = 0;
    int error = 0;
    while (done < size) {
        uint32_t index = f->position / cb, within = f->position % cb;
        if (within == 0 && size - done >= cb) {
            // Whole clusters: straight from the caller's buffer, a run of neighbours at a time.
            uint32_t first;
            long run = cluster_run(*f, index, std::min((size - done) / cb, max_run / cb), true, &first);
            if (run < 0 || write_direct(f->record, cluster_sector(f->record, first), in + done,
                                        static_cast<unsigned>(run) * r.sectors_per_cluster) < 0) {
                error = fat_error;
                break;
            }
            done += static_cast<unsigned long>(run) * cb;
            f->position += static_cast<uint32_t>(run) * cb;
            if (f->position > f->size)
                f->size = f->position;
            continue;
        }
        unsigned long n = cb - within;
        if (n > size - done)
            n = size - done;
        // A cluster that is written whole, or lies past the end, need not be read.
        bool fresh = (within == 0 && n == cb) || static_cast<uint64_t>(index) * cb >= f->size;
        if (load_cluster(*f, index, true, fresh) < 0) {
            error = fat_error;
            break;
        }
        std::memcpy(f->buffer.data() + within, in + done, n);
        if (store_cluster(*f) < 0) {
            error = fat_error;
            break;
        }
        done += n;
        f->position += static_cast<uint32_t>(n);
        if (f->position > f->size)
            f->size = f->position;
    }
    if (dirty_sector_count() > max_waiting && write_out(*f) < 0 && !error)
        error = fat_error;
    if (error && (done == 0 || error != ENOSPC)) {
        errno = error;
        return done && error == ENOSPC ? static_cast<long>(done) : -1;
    }
    return static_cast<long>(done);
}

// Moves the position; a handle with write access may go past the end (zeros).
int64_t fat_lseek(int handle, int64_t offset, int whence)
{
    fat_file* f = file_of(handle);
    if (!f)
        return -1;
    int64_t base = -1;
    if (whence == fs::seek_set)
        base = 0;
    else if (whence == fs::seek_cur)
        base = f->position;
    else if (whence == fs::seek_end)
        base = f->size;
    if (base < 0 || base + offset < 0 || base + offset > 0xFFFFFFFFll) {
        errno = EINVAL;
        return -1;
    }
    uint32_t target = static_cast<uint32_t>(base + offset);
    if (target <= f->size) {
        f->position = target;
        return target;
    }
    if (!can_write(*f)) {
        f->position = f->size;
        return f->size;
    }
    // Grow: zero the rest of the last cluster, then zero-filled clusters.
    const volume_record& r = volume_table[f->record];
    unsigned cb = cluster_bytes(r);
    if (f->size % cb) {
        if (load_cluster(*f, f->size / cb, false, false) < 0)
            return failed();
        std::memset(f->buffer.data() + f->size % cb, 0, cb - f->size % cb);
        if (store_cluster(*f) < 0)
            return failed();
    }
    if (target > 0 && cluster_at(*f, (target - 1) / cb, true, true) <= 0) {
        errno = fat_error ? fat_error : ENOSPC;
        return -1;
    }
    f->size = target;
    f->position = target;
    if (dirty_sector_count() > max_waiting && write_out(*f) < 0)
        return failed();
    return target;
}

// Writes the drive's changed sectors and FAT.
int fat_fsync(int handle)
{
    fat_file* f = file_of(handle);
    if (!f)
        return -1;
    if ((can_write(*f) && write_out(*f) < 0) || flush_fat(f->record) < 0 || fat_flush_drive(f->record) < 0)
        return failed();
    return 0;
}

}  // namespace rawfat
