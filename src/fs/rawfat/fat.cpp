// Provides: the file allocation table (fat_entry, set_fat_entry,
// cluster_sector, next_cluster, allocate_cluster, free_chain,
// count_free_clusters, flush_fat) and the checks of chains (check_chain,
// claim_cluster).
//
// Chain values come from the disk and are checked: a value that names no
// cluster of the volume is an error (ENODEV), so a walk never leaves the
// volume.  A chain that loops, runs into a free or bad cluster or into a
// chain seen as another's is damage (EIO, the volume then only read); a
// chain is checked whole before it is freed, so freeing never frees what
// another file holds.  The search for a free cluster starts at the drive's hint, below
// which no cluster is free; it finds the same cluster as a search from 2.
#include <cerrno>
#include <cstring>
#include <vector>

#include "fs/rawfat/volume.h"

namespace rawfat {
namespace {

unsigned load16(const unsigned char* p) { return p[0] | p[1] << 8; }
uint32_t load32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void store32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

unsigned entry_bits(const volume_record& r) { return r.flags & rec_fat32 ? 32 : r.flags & rec_fat16 ? 16 : 12; }

// Byte offset of a cluster's entry in the FAT, or -1 (ENODEV) outside it.
int64_t entry_offset(const volume_record& r, uint32_t cluster)
{
    unsigned bits = entry_bits(r);
    uint64_t offset = static_cast<uint64_t>(cluster) * (bits == 12 ? 3 : bits / 4) / 2;
    uint64_t fat_bytes = static_cast<uint64_t>(r.sectors_per_fat) * r.bytes_per_sector;
    unsigned width = bits == 32 ? 4 : 2;
    if (offset < (bits == 12 ? 3u : bits / 4) || offset + width > fat_bytes) {
        fat_error = ENODEV;
        return -1;
    }
    return static_cast<int64_t>(offset);
}

// Decodes the entry bytes at p into the FAT32 form.
uint32_t decode(const volume_record& r, uint32_t cluster, const unsigned char* p)
{
    switch (entry_bits(r)) {
    case 12: {
        unsigned v = cluster & 1 ? (p[0] >> 4 | p[1] << 4) : (p[0] | (p[1] & 0x0F) << 8);
        return v >= 0xFF8 ? end_of_chain : v == 0xFF7 ? bad_cluster : v;
    }
    case 16: {
        unsigned v = load16(p);
        return v >= 0xFFF8 ? end_of_chain : v == 0xFFF7 ? bad_cluster : v;
    }
    default: {
        uint32_t v = load32(p);
        return v >= 0x0FFFFFF8 ? end_of_chain : v == bad_cluster ? bad_cluster : v;
    }
    }
}

// Stores the low bits of value into the entry bytes at p.
void encode(const volume_record& r, uint32_t cluster, unsigned char* p, uint32_t value)
{
    switch (entry_bits(r)) {
    case 12:
        if (cluster & 1) {
            p[0] = static_cast<unsigned char>((p[0] & 0x0F) | (value << 4 & 0xF0));
            p[1] = static_cast<unsigned char>(value >> 4);
        } else {
            p[0] = static_cast<unsigned char>(value);
            p[1] = static_cast<unsigned char>((p[1] & 0xF0) | (value >> 8 & 0x0F));
        }
        break;
    case 16:
        p[0] = static_cast<unsigned char>(value);
        p[1] = static_cast<unsigned char>(value >> 8);
        break;
    default:
        store32(p, value);
    }
}

// Sectors (1 or 2) holding the entry at offset, read from the first FAT.
int read_entry_sectors(int index, int64_t offset, unsigned char* buf, unsigned* count)
{
    const volume_record& r = volume_table[index];
    unsigned within = static_cast<unsigned>(offset % r.bytes_per_sector);
    *count = within + 2 > r.bytes_per_sector && entry_bits(r) == 12 ? 2 : 1;
    uint32_t sector = r.reserved_sectors + static_cast<uint32_t>(offset / r.bytes_per_sector);
    return read_sectors(index, sector, buf, *count) < 0 ? -1 : 0;
}

// The entry of a cluster in the FAT32 form, unchecked; -1 when it cannot be read.
int64_t raw_entry(int index, uint32_t cluster)
{
    const volume_record& r = volume_table[index];
    if (r.flags & rec_unusable) {
        fat_error = ENODEV;
        return -1;
    }
    int64_t offset = entry_offset(r, cluster);
    if (offset < 0)
        return -1;
    if (r.fat_copy)
        return decode(r, cluster, r.fat_copy + offset);
    unsigned char buf[8192];
    unsigned count;
    if (read_entry_sectors(index, offset, buf, &count) < 0)
        return -1;
    return decode(r, cluster, buf + offset % r.bytes_per_sector);
}

// Marks the FSInfo free count unknown before the first change of a FAT32 FAT.
int mark_fsinfo(int index)
{
    const volume_record& r = volume_table[index];
    drive_state& st = state_of(r.drive);
    if (!(r.flags & rec_fat32) || st.fsinfo_marked)
        return 0;
    st.fsinfo_marked = true;
    if (!r.fsinfo_sector)
        return 0;
    std::vector<unsigned char> s(r.bytes_per_sector);
    if (r.bytes_per_sector < 512 || read_sectors(index, r.fsinfo_sector, s.data(), 1) < 0)
        return r.bytes_per_sector < 512 ? 0 : -1;
    if (load32(s.data()) != 0x41615252 || load32(s.data() + 484) != 0x61417272)
        return 0;
    if (load32(s.data() + 488) == 0xFFFFFFFF && load32(s.data() + 492) == 0xFFFFFFFF)
        return 0;
    store32(s.data() + 488, 0xFFFFFFFF);
    store32(s.data() + 492, 0xFFFFFFFF);
    return write_sectors(index, r.fsinfo_sector, s.data(), 1) < 0 ? -1 : 0;
}

// Whether a value read from a chain names a cluster of the volume.
bool valid_link(const volume_record& r, uint32_t v) { return v >= 2 && v <= r.cluster_count + 1; }

// First zero entry from `from` on, scanning a sector at a time; 0 when none.
int64_t find_free(int index, uint32_t from)
{
    const volume_record& r = volume_table[index];
    uint32_t last = r.cluster_count + 1;
    unsigned bits = entry_bits(r);
    if (r.fat_copy || bits == 12) {
        for (uint32_t c = from; c <= last; ++c) {
            int64_t v = raw_entry(index, c);
            if (v < 0)
                return -1;
            if (v == 0)
                return c;
        }
        return 0;
    }
    unsigned width = bits / 8, per_sector = r.bytes_per_sector / width;
    std::vector<unsigned char> buf(r.bytes_per_sector);
    for (uint32_t c = from; c <= last;) {
        uint32_t sector = r.reserved_sectors + c / per_sector;
        if (read_sectors(index, sector, buf.data(), 1) < 0)
            return -1;
        for (unsigned k = c % per_sector; k < per_sector && c <= last; ++k, ++c) {
            const unsigned char* p = buf.data() + k * width;
            if ((width == 2 ? load16(p) : load32(p)) == 0)
                return c;
        }
    }
    return 0;
}

}  // namespace

// The next cluster recorded for `cluster` (cluster 0: the FAT32 root).
int64_t fat_entry(int index, uint32_t cluster)
{
    const volume_record& r = volume_table[index];
    int64_t v = raw_entry(index, cluster ? cluster : r.root_cluster);
    if (v < 0)
        return -1;
    uint32_t value = static_cast<uint32_t>(v);
    if (value != 0 && value != end_of_chain && value != bad_cluster && !valid_link(r, value)) {
        fat_error = ENODEV;
        return -1;
    }
    return v;
}

// Changes the entry of a cluster in the FAT (every copy).
int set_fat_entry(int index, uint32_t cluster, uint32_t value)
{
    volume_record& r = volume_table[index];
    if (r.flags & rec_unusable) {
        fat_error = ENODEV;
        return -1;
    }
    if (r.flags & rec_read_only) {
        fat_error = EACCES;
        return -1;
    }
    if (!cluster)
        cluster = r.root_cluster;
    int64_t offset = entry_offset(r, cluster);
    if (offset < 0)
        return -1;
    int64_t old = raw_entry(index, cluster);
    if (old < 0 || mark_fsinfo(index) < 0)
        return -1;
    if (r.fat_copy) {
        encode(r, cluster, r.fat_copy + offset, value);
        r.flags |= rec_fat_dirty;
    } else {
        unsigned char buf[8192];
        unsigned count;
        if (read_entry_sectors(index, offset, buf, &count) < 0)
            return -1;
        encode(r, cluster, buf + offset % r.bytes_per_sector, value);
        uint32_t sector = static_cast<uint32_t>(offset / r.bytes_per_sector);
        for (unsigned k = 0; k < r.fat_count; ++k)
            if (write_sectors(index, r.reserved_sectors + k * r.sectors_per_fat + sector, buf, count) < 0)
                return -1;
    }
    if (r.free_clusters != 0xFFFFFFFF) {
        if (old != 0 && value == 0)
            set_free_count(r.drive, r.free_clusters + 1);
        else if (old == 0 && value != 0)
            set_free_count(r.drive, r.free_clusters - 1);
    }
    if (value == 0 && cluster < state_of(r.drive).free_hint)
        state_of(r.drive).free_hint = cluster;
    return 0;
}

// First sector of a cluster; 0 at the end of a chain (fat_error 0) or on error.
uint32_t cluster_sector(int index, uint32_t cluster)
{
    const volume_record& r = volume_table[index];
    fat_error = 0;
    if (!(r.flags & rec_fat32)) {
        if (cluster == 0)
            return r.root_start;
        if (cluster >= root_pseudo) {
            uint32_t sector = cluster - root_pseudo;
            return sector >= r.root_start && sector < r.root_start + r.root_sectors ? sector : 0;
        }
    } else if (cluster == 0) {
        cluster = r.root_cluster;
    }
    if (cluster == end_of_chain)
        return 0;
    if (!valid_link(r, cluster)) {
        fat_error = ENODEV;  // a bad cluster, or a value outside the volume
        return 0;
    }
    return (cluster - 2) * r.sectors_per_cluster + r.root_start + r.root_sectors;
}

// The cluster after `cluster`, reading `cluster` into buffer when one is given.
int64_t next_cluster(int index, uint32_t cluster, void* buffer, unsigned* bytes)
{
    const volume_record& r = volume_table[index];
    uint32_t sector = cluster_sector(index, cluster);
    if (sector == 0) {
        if (fat_error == ENODEV)
            return volume_damaged(index);  // a link to a bad cluster or outside the volume
        fat_error = ENODEV;  // nothing to read at the end of a chain
        return -1;
    }
    bool fixed_root = !(r.flags & rec_fat32) && (cluster == 0 || cluster >= root_pseudo);
    unsigned count = r.sectors_per_cluster;
    uint32_t root_end = r.root_start + r.root_sectors;
    if (fixed_root && sector + count > root_end)
        count = root_end - sector;
    unsigned valid = count * r.bytes_per_sector;
    if (fixed_root) {
        // Only the root's own entries, never the sector's slack.
        uint64_t before = static_cast<uint64_t>(sector - r.root_start) * r.bytes_per_sector;
        uint64_t limit = static_cast<uint64_t>(r.root_entries) * 32;
        valid = before >= limit ? 0 : static_cast<unsigned>(limit - before < valid ? limit - before : valid);
    }
    if (buffer && read_sectors(index, sector, buffer, count) < 0)
        return -1;
    if (bytes)
        *bytes = valid;
    if (fixed_root)
        return sector + count < root_end ? root_pseudo + sector + count : end_of_chain;
    int64_t next = fat_entry(index, cluster ? cluster : r.root_cluster);
    if (next < 0)
        return fat_error == ENODEV ? volume_damaged(index) : -1;
    if (next == 0 || next == bad_cluster)
        return volume_damaged(index);  // a chain that runs into a free or bad cluster
    return next;
}

// Notes a cluster as part of the chain from `owner`.
bool claim_cluster(int index, uint32_t cluster, uint32_t owner)
{
    auto [it, added] = state_of(volume_table[index].drive).owners.try_emplace(cluster, owner);
    return added || it->second == owner;
}

// Walks a chain to its end and checks every link.
int check_chain(int index, uint32_t first, uint32_t* length)
{
    const volume_record& r = volume_table[index];
    const auto& owners = state_of(r.drive).owners;
    loop_check loop;
    uint32_t count = 0;
    for (uint32_t c = first; c != 0 && c != end_of_chain;) {
        if (!valid_link(r, c) || loop.seen(c) || ++count > r.cluster_count)
            return volume_damaged(index);
        auto it = owners.find(c);
        if (it != owners.end() && it->second != first)
            return volume_damaged(index);  // it runs into a directory or another file
        int64_t next = raw_entry(index, c);
        if (next < 0)
            return -1;
        if (next == 0 || next == bad_cluster)
            return volume_damaged(index);
        c = static_cast<uint32_t>(next);
    }
    if (length)
        *length = count;
    return 0;
}

// A free cluster made the end of a chain (after `previous` when given).
int64_t allocate_cluster(int index, uint32_t previous, bool zero_fill)
{
    volume_record& r = volume_table[index];
    drive_state& st = state_of(r.drive);
    int64_t c = find_free(index, st.free_hint < 2 ? 2 : st.free_hint);
    if (c < 0)
        return -1;
    if (c == 0) {
        fat_error = ENOSPC;
        return -1;
    }
    uint32_t cluster = static_cast<uint32_t>(c);
    if (st.owners.count(cluster))
        return volume_damaged(index);  // free in the FAT, yet an entry or a directory holds it
    st.free_hint = cluster + 1;
    // The zeros are on the disk before the FAT makes the cluster part of a
    // chain, so an interrupted extension never shows old bytes as entries.
    if (zero_fill) {
        std::vector<unsigned char> zeros(cluster_bytes(r), 0);
        if (write_direct(index, cluster_sector(index, cluster), zeros.data(), r.sectors_per_cluster) < 0)
            return -1;
    }
    if (set_fat_entry(index, cluster, end_of_chain) < 0)
        return -1;
    if (previous && set_fat_entry(index, previous, cluster) < 0)
        return -1;
    return cluster;
}

// Frees a chain once it is checked whole: a damaged chain is left as it is,
// since freeing it would free what other chains hold.
int free_chain(int index, uint32_t cluster)
{
    if (cluster == 0)
        return 0;
    if (check_chain(index, cluster) < 0)
        return -1;
    auto& owners = state_of(volume_table[index].drive).owners;
    while (cluster != end_of_chain) {
        int64_t next = raw_entry(index, cluster);
        if (next < 0 || set_fat_entry(index, cluster, 0) < 0)
            return -1;
        owners.erase(cluster);
        cluster = static_cast<uint32_t>(next);
    }
    return 0;
}

// Counts the free clusters when asked for and not known.
int count_free_clusters(int index)
{
    volume_record& r = volume_table[index];
    if (!free_count_requests || r.free_clusters != 0xFFFFFFFF)
        return 0;
    if (before_mount_hook)
        before_mount_hook();
    uint32_t last = r.cluster_count + 1, count = 0;
    unsigned bits = entry_bits(r);
    if (r.fat_copy || bits == 12) {
        for (uint32_t c = 2; c <= last; ++c) {
            if (c % 1024 == 2 && count_interrupt_hook && count_interrupt_hook())
                return 0;
            int64_t v = raw_entry(index, c);
            if (v < 0)
                return -1;
            count += v == 0;
        }
    } else {
        unsigned width = bits / 8, per_sector = r.bytes_per_sector / width;
        const unsigned chunk = (128u << 10) / r.bytes_per_sector;  // 128 KiB a read, past the cache
        std::vector<unsigned char> buf(static_cast<size_t>(chunk) * r.bytes_per_sector);
        uint32_t needed = (last + per_sector) / per_sector;
        for (uint32_t s = 0; s < needed; s += chunk) {
            if (count_interrupt_hook && count_interrupt_hook())
                return 0;
            unsigned n = needed - s < chunk ? needed - s : chunk;
            if (read_sectors(index, r.reserved_sectors + s, buf.data(), n) < 0)
                return -1;
            for (unsigned k = 0; k < n * per_sector; ++k) {
                uint32_t c = s * per_sector + k;
                if (c < 2 || c > last)
                    continue;
                const unsigned char* p = buf.data() + k * width;
                count += (width == 2 ? load16(p) : load32(p)) == 0;
            }
        }
    }
    set_free_count(r.drive, count);
    return 0;
}

// Writes the in-memory FAT to every FAT copy when any record changed it.
int flush_fat(int index)
{
    volume_record& r = volume_table[index];
    bool dirty = false;
    for (volume_record& o : volume_table)
        if (o.drive == r.drive && (o.flags & rec_fat_dirty)) {
            dirty = true;
            o.flags &= ~rec_fat_dirty;
        }
    if (!dirty || !r.fat_copy)
        return 0;
    for (unsigned k = 0; k < r.fat_count; ++k)
        if (write_sectors(index, r.reserved_sectors + k * r.sectors_per_fat, r.fat_copy, r.sectors_per_fat) < 0)
            return -1;
    return 0;
}

}  // namespace rawfat
