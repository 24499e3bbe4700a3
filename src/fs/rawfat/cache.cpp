// Provides: the write-back sector cache (read_sectors, write_sectors,
// read_direct, write_direct, flush_cached, evict_cached, take_write_failure,
// dirty_sector_count).
//
// Up to 4096 sectors and 2 MiB of sector data, enough for the FAT sectors in
// use and a directory of many thousand entries.  A sector is found through a
// hash table; the slots are kept in a list from the least recently used to
// the newest, and the dirty ones in an ordered set, so that a flush finds
// them without looking at the clean ones and writes neighbours in one
// transfer.  Requests of more than 64 KiB, and file data (read_direct,
// write_direct), go straight to the disk: a direct read first writes the
// dirty cached sectors it covers, a direct write refreshes the cached copies
// it covers.
#include <cerrno>
#include <cstring>
#include <iterator>
#include <set>
#include <unordered_map>
#include <vector>

#include "fs/rawfat/volume.h"
#include "host/process.h"

namespace rawfat {
namespace {

constexpr unsigned cache_slots = 4096;
constexpr unsigned cache_limit = 2u << 20;
constexpr unsigned direct_limit = 64u << 10;  // larger requests bypass the cache
constexpr unsigned longest_run = 256;          // sectors in one write of dirty neighbours

struct cache_slot {
    int drive = 0;
    uint32_t sector = 0;
    bool dirty = false;
    int older = -1, newer = -1;  // the age list
    std::vector<unsigned char> data;
};

std::vector<cache_slot> slots;
std::vector<int> unused;  // slots free for reuse
std::unordered_map<uint64_t, int> where;  // drive and sector -> slot
std::set<uint64_t> dirty_keys;
int oldest = -1, newest = -1;
unsigned cached_bytes = 0;
// A drive on which a write failed during the operation: what was not
// written yet is dropped and nothing more is written until the operation
// ends, so the disk keeps what the operation wrote before, in order.
bool write_failed[26];

bool& failed_flag(int drive) { return write_failed[(drive - 'A') % 26]; }
void drop_unwritten(int drive);

uint64_t key(int drive, uint32_t sector) { return static_cast<uint64_t>(drive) << 32 | sector; }

// The slot holding a sector, or -1.
int find_slot(int drive, uint32_t sector)
{
    auto it = where.find(key(drive, sector));
    return it == where.end() ? -1 : it->second;
}

void unlink_slot(int i)
{
    cache_slot& s = slots[i];
    (s.older >= 0 ? slots[s.older].newer : oldest) = s.newer;
    (s.newer >= 0 ? slots[s.newer].older : newest) = s.older;
    s.older = s.newer = -1;
}

void link_newest(int i)
{
    slots[i].older = newest;
    slots[i].newer = -1;
    (newest >= 0 ? slots[newest].newer : oldest) = i;
    newest = i;
}

// Makes slot i the newest.
void touch(int i)
{
    if (i != newest) {
        unlink_slot(i);
        link_newest(i);
    }
}

void set_dirty(int i, bool dirty)
{
    cache_slot& s = slots[i];
    if (s.dirty == dirty)
        return;
    s.dirty = dirty;
    if (dirty)
        dirty_keys.insert(key(s.drive, s.sector));
    else
        dirty_keys.erase(key(s.drive, s.sector));
}

// Writes the run of dirty sectors that holds `from` (at most longest_run of
// them, starting no earlier than `low`); they are clean afterwards even when
// the write fails.
int write_dirty_run(uint64_t from, uint64_t low)
{
    auto first = dirty_keys.find(from);
    while (first != dirty_keys.begin()) {
        auto prev = std::prev(first);
        if (*prev + 1 != *first || *prev < low)
            break;
        first = prev;
    }
    auto last = first;
    unsigned count = 1;
    for (auto next = std::next(last); next != dirty_keys.end() && *next == *last + 1 && count < longest_run; ++next) {
        last = next;
        ++count;
    }
    int drive = static_cast<int>(*first >> 32);
    uint32_t sector = static_cast<uint32_t>(*first);
    unsigned size = static_cast<unsigned>(slots[where.at(*first)].data.size());
    std::vector<unsigned char> bytes(static_cast<size_t>(count) * size);
    for (unsigned k = 0; k < count; ++k) {
        int i = where.at(*first + k);
        std::memcpy(bytes.data() + static_cast<size_t>(k) * size, slots[i].data.data(), size);
        slots[i].dirty = false;
    }
    dirty_keys.erase(first, std::next(last));
    if (failed_flag(drive)) {
        fat_error = EIO;
        return -1;
    }
    if (sector_io(drive, sector, count, bytes.data(), size, true) < 0) {
        failed_flag(drive) = true;
        return -1;
    }
    return 0;
}

// Drops a slot, writing it (and its dirty neighbours) first when it is dirty.
int drop_slot(int i)
{
    int result = 0;
    cache_slot& s = slots[i];
    if (s.dirty)
        result = write_dirty_run(key(s.drive, s.sector), 0);
    unlink_slot(i);
    where.erase(key(s.drive, s.sector));
    cached_bytes -= static_cast<unsigned>(s.data.size());
    unused.push_back(i);
    return result;
}

// Adds a sector as the newest slot, making room for it first.
int insert(int drive, uint32_t sector, const unsigned char* data, unsigned size, bool dirty)
{
    int result = 0;
    while (oldest >= 0 && (where.size() + 1 > cache_slots || cached_bytes + size > cache_limit))
        if (drop_slot(oldest) < 0)
            result = -1;
    int i;
    if (!unused.empty()) {
        i = unused.back();
        unused.pop_back();
    } else {
        i = static_cast<int>(slots.size());
        slots.emplace_back();
    }
    cache_slot& s = slots[i];
    s.drive = drive;
    s.sector = sector;
    s.dirty = false;
    s.data.assign(data, data + size);
    cached_bytes += size;
    where[key(drive, sector)] = i;
    link_newest(i);
    set_dirty(i, dirty);
    return result;
}

// One transfer of a flush: consecutive sectors, dirty ones and the clean
// cached ones between them.
struct flush_run {
    uint32_t sector = 0;
    unsigned count = 0;
    std::vector<unsigned char> bytes;
};

// Writes every dirty slot of the drive in [first, first + count).  The
// transfers are all made ready first and then issued one right after the
// other, and a short gap of clean cached sectors between dirty ones is
// written again to make one transfer of them: the FAT and a fixed root
// directory usually go out in a single write, so a program stopped during
// a flush seldom leaves one changed without the other.  After a failure the
// rest is dropped.
int flush_range(int drive, uint32_t first, uint32_t count)
{
    constexpr unsigned longest_gap = 64;
    uint64_t low = key(drive, first), high = low + count;
    std::vector<flush_run> runs;
    std::vector<uint64_t> done;
    for (auto it = dirty_keys.lower_bound(low); it != dirty_keys.end() && *it < high; ++it) {
        uint32_t sector = static_cast<uint32_t>(*it);
        unsigned size = static_cast<unsigned>(slots[where.at(*it)].data.size());
        if (!runs.empty()) {
            flush_run& last = runs.back();
            uint32_t end = last.sector + last.count;
            if (sector >= end && sector - end <= longest_gap && last.count + (sector - end) < longest_run) {
                // The sectors between: from the cache, or read from the disk.
                std::vector<unsigned char> gap(static_cast<size_t>(sector - end) * size);
                bool read = true;
                for (uint32_t s = end; s < sector && read; ++s) {
                    int slot = find_slot(drive, s);
                    unsigned char* place = gap.data() + static_cast<size_t>(s - end) * size;
                    if (slot >= 0)
                        std::memcpy(place, slots[slot].data.data(), size);
                    else
                        read = sector_io(drive, s, 1, place, size, false) == 0;
                }
                if (read) {
                    last.bytes.insert(last.bytes.end(), gap.begin(), gap.end());
                    const std::vector<unsigned char>& data = slots[where.at(*it)].data;
                    last.bytes.insert(last.bytes.end(), data.begin(), data.end());
                    last.count += sector - end + 1;
                    done.push_back(*it);
                    continue;
                }
            }
        }
        const std::vector<unsigned char>& data = slots[where.at(*it)].data;
        runs.push_back(flush_run{sector, 1, data});
        done.push_back(*it);
    }
    for (uint64_t k : done) {
        slots[where.at(k)].dirty = false;
        dirty_keys.erase(k);
    }
    if (runs.empty())
        return 0;
    unsigned size = static_cast<unsigned>(runs[0].bytes.size() / runs[0].count);
    struct deferred {
        deferred() { host::defer_stop_signals(true); }
        ~deferred() { host::defer_stop_signals(false); }
    } whole;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (!failed_flag(drive) && sector_io(drive, runs[i].sector, runs[i].count, runs[i].bytes.data(), size, true) == 0)
            continue;
        int error = failed_flag(drive) ? EIO : fat_error;
        failed_flag(drive) = true;
        // What was not written leaves the cache: the disk does not hold it.
        for (size_t j = i; j < runs.size(); ++j)
            for (unsigned k = 0; k < runs[j].count; ++k)
                if (int slot = find_slot(drive, runs[j].sector + k); slot >= 0)
                    drop_slot(slot);
        drop_unwritten(drive);
        fat_error = error;
        return -1;
    }
    return 0;
}

// A record that may be used for a transfer, or -1 with the reason.
bool usable(int index)
{
    if (index < 0 || index >= max_records || volume_table[index].drive == 0) {
        fat_error = EBADF;
        return false;
    }
    if (volume_table[index].flags & rec_unusable) {
        fat_error = ENODEV;
        return false;
    }
    return true;
}

bool writable(int index)
{
    if (!usable(index))
        return false;
    if (volume_table[index].flags & rec_read_only) {
        fat_error = EACCES;
        return false;
    }
    if (failed_flag(volume_table[index].drive)) {
        fat_error = EIO;
        return false;
    }
    return true;
}

// After a failed write: the drive's sectors not written yet leave the cache unwritten.
void drop_unwritten(int drive)
{
    for (int i = oldest; i >= 0;) {
        int next = slots[i].newer;
        if (slots[i].drive == drive && slots[i].dirty) {
            set_dirty(i, false);
            drop_slot(i);
        }
        i = next;
    }
}

}  // namespace

// Reads count sectors past the cache (its dirty copies written first); the byte count, or -1.
int read_direct(int index, uint32_t sector, void* buffer, unsigned count)
{
    if (!usable(index))
        return -1;
    const volume_record& r = volume_table[index];
    if (flush_range(r.drive, sector, count) < 0)
        return -1;
    if (sector_io(r.drive, sector, count, buffer, r.bytes_per_sector, false) < 0)
        return -1;
    return static_cast<int>(count * r.bytes_per_sector);
}

// Writes count sectors to the disk at once, refreshing the cached copies; the byte count, or -1.
int write_direct(int index, uint32_t sector, const void* buffer, unsigned count)
{
    if (!writable(index))
        return -1;
    const volume_record& r = volume_table[index];
    unsigned size = r.bytes_per_sector;
    const auto* in = static_cast<const unsigned char*>(buffer);
    int result = sector_io(r.drive, sector, count, const_cast<unsigned char*>(in), size, true);
    if (result < 0) {
        failed_flag(r.drive) = true;
        drop_unwritten(r.drive);
        for (unsigned k = 0; k < count && !where.empty(); ++k)
            if (int i = find_slot(r.drive, sector + k); i >= 0)
                drop_slot(i);  // what the disk holds there is not known
        return -1;
    }
    if (!where.empty())
        for (unsigned k = 0; k < count; ++k) {
            int i = find_slot(r.drive, sector + k);
            if (i >= 0) {
                std::memcpy(slots[i].data.data(), in + static_cast<size_t>(k) * size, size);
                set_dirty(i, false);
            }
        }
    return result < 0 ? -1 : static_cast<int>(count * size);
}

// Reads count sectors; the byte count, or -1.
int read_sectors(int index, uint32_t sector, void* buffer, unsigned count)
{
    if (!usable(index))
        return -1;
    const volume_record& r = volume_table[index];
    unsigned size = r.bytes_per_sector;
    if (count * size > direct_limit)
        return read_direct(index, sector, buffer, count);
    auto* out = static_cast<unsigned char*>(buffer);
    unsigned i = 0;
    while (i < count) {
        int slot = find_slot(r.drive, sector + i);
        if (slot >= 0) {
            touch(slot);
            std::memcpy(out + i * size, slots[slot].data.data(), size);
            ++i;
            continue;
        }
        // A stretch of sectors not cached: one transfer, then cached clean.
        unsigned n = 1;
        while (i + n < count && find_slot(r.drive, sector + i + n) < 0)
            ++n;
        if (sector_io(r.drive, sector + i, n, out + i * size, size, false) < 0)
            return -1;
        for (unsigned k = 0; k < n; ++k)
            if (insert(r.drive, sector + i + k, out + (i + k) * size, size, false) < 0)
                return -1;
        i += n;
    }
    return static_cast<int>(count * size);
}

// Writes count sectors into the cache (or straight to the disk); the byte count, or -1.
int write_sectors(int index, uint32_t sector, const void* buffer, unsigned count)
{
    if (!writable(index))
        return -1;
    const volume_record& r = volume_table[index];
    unsigned size = r.bytes_per_sector;
    if (count * size > direct_limit)
        return write_direct(index, sector, buffer, count);
    const auto* in = static_cast<const unsigned char*>(buffer);
    int result = 0;
    for (unsigned i = 0; i < count; ++i) {
        int slot = find_slot(r.drive, sector + i);
        if (slot >= 0) {
            touch(slot);
            std::memcpy(slots[slot].data.data(), in + i * size, size);
            set_dirty(slot, true);
        } else if (insert(r.drive, sector + i, in + i * size, size, true) < 0) {
            result = -1;
        }
    }
    return result < 0 ? -1 : static_cast<int>(count * size);
}

unsigned dirty_sector_count() { return static_cast<unsigned>(dirty_keys.size()); }

// Whether a write failed on the drive since the last call; the drive may be written again.
bool take_write_failure(int drive)
{
    bool failed = failed_flag(drive);
    failed_flag(drive) = false;
    return failed;
}

// Writes the drive's dirty sectors and keeps them cached.
int flush_cached(int drive)
{
    return flush_range(drive, 0, 0xFFFFFFFF);
}

// Writes the drive's dirty sectors and drops all its sectors from the cache.
int evict_cached(int drive)
{
    int result = flush_cached(drive);
    for (int i = oldest; i >= 0;) {
        int next = slots[i].newer;
        if (slots[i].drive == drive)
            drop_slot(i);
        i = next;
    }
    return result;
}

}  // namespace rawfat
