// Provides: the write-back sector cache (read_sectors, write_sectors,
// flush_cached, evict_cached).
//
// At most 32 sectors and 16384 bytes of sector data, kept in age order
// (oldest first); a sector read or written becomes the newest.  Larger
// requests go straight to the disk: a direct read first writes the dirty
// cached sectors it covers, a direct write refreshes the cached copies it
// covers.  Dirty sectors that lie next to each other are written in one
// transfer.
#include <cerrno>
#include <cstring>
#include <vector>

#include "fs/rawfat/volume.h"

namespace rawfat {
namespace {

constexpr unsigned cache_slots = 32;
constexpr unsigned cache_limit = 16384;

struct cache_slot {
    int drive = 0;
    uint32_t sector = 0;
    std::vector<unsigned char> data;
    bool dirty = false;
};

std::vector<cache_slot> cache;  // oldest first
unsigned cached_bytes = 0;

// Index of the slot holding a sector, or -1.
int find_slot(int drive, uint32_t sector)
{
    for (int i = static_cast<int>(cache.size()) - 1; i >= 0; --i)
        if (cache[i].drive == drive && cache[i].sector == sector)
            return i;
    return -1;
}

// Makes slot i the newest; returns its new index.
int make_newest(int i)
{
    if (i + 1 == static_cast<int>(cache.size()))
        return i;
    cache_slot s = std::move(cache[i]);
    cache.erase(cache.begin() + i);
    cache.push_back(std::move(s));
    return static_cast<int>(cache.size()) - 1;
}

// Writes the dirty slot i together with the dirty slots of the sectors after
// it; they are clean afterwards even when the write fails.
int write_slot_run(int i)
{
    int drive = cache[i].drive;
    uint32_t first = cache[i].sector;
    unsigned size = static_cast<unsigned>(cache[i].data.size());
    std::vector<int> run{i};
    for (;;) {
        int next = find_slot(drive, first + static_cast<uint32_t>(run.size()));
        if (next < 0 || !cache[next].dirty || run.size() >= cache_slots)
            break;
        run.push_back(next);
    }
    std::vector<unsigned char> bytes(run.size() * size);
    for (size_t k = 0; k < run.size(); ++k) {
        std::memcpy(bytes.data() + k * size, cache[run[k]].data.data(), size);
        cache[run[k]].dirty = false;
    }
    return sector_io(drive, first, static_cast<unsigned>(run.size()), bytes.data(), size, true);
}

// Drops the oldest slot, writing it (and its dirty neighbours) first.
int evict_oldest()
{
    int result = 0;
    if (cache.front().dirty) {
        // Also the dirty sectors just before it, so a run goes out whole.
        uint32_t s = cache.front().sector;
        int start = 0;
        while (s > 0) {
            int prev = find_slot(cache.front().drive, s - 1);
            if (prev < 0 || !cache[prev].dirty)
                break;
            start = prev;
            --s;
        }
        result = write_slot_run(start);
    }
    cached_bytes -= static_cast<unsigned>(cache.front().data.size());
    cache.erase(cache.begin());
    return result;
}

// Makes room for n sectors of `size` bytes.
int make_room(unsigned n, unsigned size)
{
    int result = 0;
    while (!cache.empty() && (cache.size() + n > cache_slots || cached_bytes + n * size > cache_limit))
        if (evict_oldest() < 0)
            result = -1;
    return result;
}

// Adds a sector as the newest slot.
void insert(int drive, uint32_t sector, const unsigned char* data, unsigned size, bool dirty)
{
    cache_slot s;
    s.drive = drive;
    s.sector = sector;
    s.data.assign(data, data + size);
    s.dirty = dirty;
    cached_bytes += size;
    cache.push_back(std::move(s));
}

// Writes every dirty slot of the drive in [first, first + count).
int flush_range(int drive, uint32_t first, uint32_t count)
{
    int result = 0;
    for (size_t i = 0; i < cache.size(); ++i) {
        cache_slot& s = cache[i];
        if (s.drive == drive && s.dirty && s.sector - first < count) {
            uint32_t start = s.sector;
            int k = static_cast<int>(i);
            while (start > first) {
                int prev = find_slot(drive, start - 1);
                if (prev < 0 || !cache[prev].dirty)
                    break;
                k = prev;
                --start;
            }
            if (write_slot_run(k) < 0)
                result = -1;
        }
    }
    return result;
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

}  // namespace

// Reads count sectors; the byte count, or -1.
int read_sectors(int index, uint32_t sector, void* buffer, unsigned count)
{
    if (!usable(index))
        return -1;
    const volume_record& r = volume_table[index];
    unsigned size = r.bytes_per_sector;
    auto* out = static_cast<unsigned char*>(buffer);
    if (count > cache_slots || count * size > cache_limit) {
        if (flush_range(r.drive, sector, count) < 0)
            return -1;
        if (sector_io(r.drive, sector, count, out, size, false) < 0)
            return -1;
        return static_cast<int>(count * size);
    }
    unsigned i = 0;
    while (i < count) {
        int slot = find_slot(r.drive, sector + i);
        if (slot >= 0) {
            slot = make_newest(slot);
            std::memcpy(out + i * size, cache[slot].data.data(), size);
            ++i;
            continue;
        }
        // A stretch of sectors not cached: one transfer, then cached clean.
        unsigned n = 1;
        while (i + n < count && find_slot(r.drive, sector + i + n) < 0)
            ++n;
        if (sector_io(r.drive, sector + i, n, out + i * size, size, false) < 0)
            return -1;
        if (make_room(n, size) < 0)
            return -1;
        for (unsigned k = 0; k < n; ++k)
            insert(r.drive, sector + i + k, out + (i + k) * size, size, false);
        i += n;
    }
    return static_cast<int>(count * size);
}

// Writes count sectors into the cache (or straight to the disk); the byte count, or -1.
int write_sectors(int index, uint32_t sector, const void* buffer, unsigned count)
{
    if (!usable(index))
        return -1;
    const volume_record& r = volume_table[index];
    if (r.flags & rec_read_only) {
        fat_error = EACCES;
        return -1;
    }
    unsigned size = r.bytes_per_sector;
    const auto* in = static_cast<const unsigned char*>(buffer);
    if (count > cache_slots || count * size > cache_limit) {
        int result = sector_io(r.drive, sector, count, const_cast<unsigned char*>(in), size, true);
        for (cache_slot& s : cache)
            if (s.drive == r.drive && s.sector - sector < count) {
                std::memcpy(s.data.data(), in + (s.sector - sector) * size, size);
                s.dirty = false;
            }
        return result < 0 ? -1 : static_cast<int>(count * size);
    }
    unsigned missing = 0;
    for (unsigned i = 0; i < count; ++i)
        if (find_slot(r.drive, sector + i) < 0)
            ++missing;
    int result = make_room(missing, size);
    for (unsigned i = 0; i < count; ++i) {
        int slot = find_slot(r.drive, sector + i);
        if (slot >= 0) {
            slot = make_newest(slot);
            std::memcpy(cache[slot].data.data(), in + i * size, size);
            cache[slot].dirty = true;
        } else {
            insert(r.drive, sector + i, in + i * size, size, true);
        }
    }
    return result < 0 ? -1 : static_cast<int>(count * size);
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
    for (size_t i = cache.size(); i-- > 0;)
        if (cache[i].drive == drive) {
            cached_bytes -= static_cast<unsigned>(cache[i].data.size());
            cache.erase(cache.begin() + static_cast<long>(i));
        }
    return result;
}

}  // namespace rawfat
