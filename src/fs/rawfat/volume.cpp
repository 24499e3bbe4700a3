// Provides: the BIOS drive table and partition scan, sector_io, volume
// records (mount, hold, release, media change, clean-up), and the marks of
// damaged volumes and directories (volume_damaged, drive_damaged,
// note_bad_directory, directory_damaged).
//
// A boot sector comes from outside and is checked before a record is made
// of it: sizes that are powers of two, at least one FAT, a FAT that holds
// every cluster, a data area inside the volume.  A volume larger than its
// image is served read-only, so nothing is ever written past the image.
#include "fs/rawfat/volume.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "config/config.h"
#include "format/format.h"
#include "fs/stream.h"
#include "host/disk.h"

namespace rawfat {

int fat_error = 0;
volume_record volume_table[max_records];
drive_state drive_states[26];
void (*before_mount_hook)() = nullptr;
bool (*count_interrupt_hook)() = nullptr;
bool (*read_interrupt_hook)() = nullptr;
void (*damage_warning_hook)(const char* text) = nullptr;
int free_count_requests = 0;

void close_all_files();       // file.cpp
int sync_open_files(int drive);  // file.cpp
void release_cwd_holds();     // ops.cpp

namespace {

// One row per drive letter: a DOS drive's kind, or a BIOS partition.
struct bios_unit_row {
    uint32_t heads = 0;
    uint32_t sectors_per_track = 0;
    uint32_t cylinders = 0;
    uint32_t sectors_per_cylinder = 0;
    uint8_t start_head = 0;
    uint8_t start_sector = 0;
    uint16_t start_cylinder = 0;
    uint16_t sector_size = 0;
    uint8_t unit = 0;
    uint8_t flags = 0;  // bits 0-1 kind of DOS drive; 4 BIOS partition; 8 examined
    uint8_t system = 0;
};
enum : uint8_t { row_partition = 4, row_examined = 8 };

bios_unit_row bios_unit_table[26];
bool damaged[26];  // found damaged since attached: served read-only
std::vector<uint32_t> bad_directories[26];
int bios_unit_count = -1;  // -1: not built
std::vector<int> hold_list;

unsigned load16(const unsigned char* p) { return p[0] | p[1] << 8; }
uint32_t load32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
bool power_of_two(unsigned v) { return v && !(v & (v - 1)); }

// Whether a sector holds the parameter block of a FAT boot sector.
bool looks_like_boot_sector(const unsigned char* b)
{
    unsigned bytes = load16(b + 0x0B);
    return (b[0] == 0xEB || b[0] == 0xE9) && bytes >= 128 && bytes <= 4096 && power_of_two(bytes) &&
           power_of_two(b[0x0D]) && load16(b + 0x0E) >= 1 && b[0x10] >= 1;
}

// Records the partitions of one BIOS unit in the rows from bios_unit_count on.
void scan_unit(int unit)
{
    host::disk_geometry g;
    if (host::bios_sense(unit, &g) < 0 || !g.heads || !g.sectors || !g.cylinders || g.sector_size < 128)
        return;
    auto start_row = [&](bios_unit_row& row) {
        row = {};
        row.heads = g.heads;
        row.sectors_per_track = g.sectors;
        row.cylinders = g.cylinders;
        row.sectors_per_cylinder = g.heads * g.sectors;
        row.sector_size = static_cast<uint16_t>(g.sector_size);
        row.unit = static_cast<uint8_t>(unit);
    };
    // Sector 0, and the 16 entries of 32 bytes from physical sector 1.
    unsigned per_table = (512 + g.sector_size - 1) / g.sector_size;
    std::vector<unsigned char> sectors((1 + per_table) * g.sector_size + 512);
    int error;
    if (host::bios_transfer(unit, 0, 1 + per_table, sectors.data(), false, &error) < 0)
        return;
    if (looks_like_boot_sector(sectors.data())) {
        // A plain image: one partition from sector 0.
        start_row(bios_unit_table[bios_unit_count]);
        bios_unit_table[bios_unit_count].system = 0xA1;
        bios_unit_table[bios_unit_count].flags = row_partition | row_examined;
        ++bios_unit_count;
        return;
    }
    const unsigned char* table = sectors.data() + g.sector_size;
    for (int i = 0; i < 16 && bios_unit_count < 26; ++i) {
        const unsigned char* e = table + 32 * i;
        bool empty = true;
        for (int k = 0; k < 32; ++k)
            empty = empty && e[k] == 0;
        unsigned system = e[1];
        if (empty || !(system == 0x81 || system == 0x91 || system == 0xA1 || system == 0xE1))
            continue;
        bios_unit_row& row = bios_unit_table[bios_unit_count];
        start_row(row);
        row.start_sector = e[8];
        row.start_head = e[9];
        row.start_cylinder = static_cast<uint16_t>(load16(e + 10));
        row.system = static_cast<uint8_t>(system);
        row.flags = row_partition | row_examined;
        ++bios_unit_count;
    }
}

// Builds the drive table once: the DOS drives, then the BIOS partitions.
int build_drive_table()
{
    if (bios_unit_count >= 0)
        return bios_unit_count == 26 && !(bios_unit_table[25].flags & row_partition) ? -1 : 0;
    bios_unit_count = 0;
    for (int i = 0; i < 26; ++i) {
        bios_unit_table[i] = {};
        int kind = host::disk_drive_kind('A' + i);
        bios_unit_table[i].flags = static_cast<uint8_t>(kind | row_examined);
        if (kind)
            bios_unit_count = i + 1;
    }
    if (bios_unit_count == 26)
        return -1;
    static const int units[] = {0x80, 0x81, 0x82, 0x83, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    for (int unit : units)
        if (bios_unit_count < 26)
            scan_unit(unit);
    return 0;
}

// The BIOS row of a drive letter, or nullptr when it is not a partition.
bios_unit_row* partition_row(int letter)
{
    if (!(config.dosdrive & 2))
        return nullptr;
    int i = (letter | 0x20) - 'a';
    if (i < 0 || i >= 26 || build_drive_table() < 0)
        return nullptr;
    return i < bios_unit_count && (bios_unit_table[i].flags & row_partition) ? &bios_unit_table[i] : nullptr;
}

// Transfer on a BIOS partition: logical sectors scaled to physical ones.
int partition_io(const bios_unit_row& row, uint32_t sector, unsigned count, void* buffer, unsigned size, bool write)
{
    unsigned ratio = 1;
    if (size >= 2u * row.sector_size) {
        ratio = size / row.sector_size;
        if (ratio * row.sector_size != size) {
            fat_error = EINVAL;
            return -1;
        }
    } else if (size != row.sector_size) {
        fat_error = EINVAL;
        return -1;
    }
    uint64_t absolute = static_cast<uint64_t>(row.start_cylinder) * row.sectors_per_cylinder +
                        static_cast<uint64_t>(row.start_head) * row.sectors_per_track + row.start_sector +
                        static_cast<uint64_t>(sector) * ratio;
    int error;
    if (host::bios_transfer(row.unit, absolute, count * ratio, buffer, write, &error) < 0) {
        fat_error = EACCES;
        return -1;
    }
    return 0;
}

// Takes or gives back the drive's hold on its image or unit.
int hold_disk(int drive, bool take)
{
    drive_state& st = state_of(drive);
    if (st.disk_held == take)
        return 0;
    int error = 0, result;
    bios_unit_row* row = partition_row(drive);
    if (take)
        result = row ? host::bios_hold(row->unit, &error) : host::disk_hold(drive, &error);
    else
        result = row ? host::bios_release(row->unit, &error) : host::disk_release(drive, &error);
    if (result < 0) {
        fat_error = error == host::disk_in_use                                               ? EBUSY
                    : error == host::disk_unknown_unit || error == host::disk_not_ready ? ENODEV
                                                                                        : EACCES;
        if (take)
            return -1;
    }
    st.disk_held = take;
    return result;
}

// Fills a record from the boot sector of its drive; -1 when it is unusable.
int read_boot_sector(volume_record& r, int letter)
{
    std::vector<unsigned char> boot(4096, 0);
    bios_unit_row* row = partition_row(letter);
    unsigned size = row && row->sector_size > 512 ? row->sector_size : 512;
    if (sector_io(letter, 0, 1, boot.data(), size, false) < 0)
        return -1;
    const unsigned char* b = boot.data();
    r.sectors_per_cluster = b[0x0D];
    r.bytes_per_sector = load16(b + 0x0B);
    r.reserved_sectors = load16(b + 0x0E);
    r.fat_count = b[0x10];
    r.root_entries = load16(b + 0x11);
    r.total_sectors = load16(b + 0x13) ? load16(b + 0x13) : load32(b + 0x20);
    r.sectors_per_fat = load16(b + 0x16);
    r.flags &= ~(rec_fat16 | rec_fat32 | rec_read_only);
    bool fat32 = r.sectors_per_fat == 0 || r.root_entries == 0;
    if (fat32) {
        r.sectors_per_fat = load32(b + 0x24);
        r.root_entries = 0;
        r.root_cluster = load32(b + 0x2C);
        r.fsinfo_sector = load16(b + 0x30);
        r.flags |= rec_fat32;
    } else {
        r.root_cluster = 0;
        r.fsinfo_sector = 0;
    }
    fat_error = ENODEV;
    unsigned bps = r.bytes_per_sector;
    if (bps < 128 || bps > 4096 || !power_of_two(bps) || !power_of_two(r.sectors_per_cluster) ||
        r.fat_count == 0 || r.reserved_sectors == 0 || r.sectors_per_fat == 0)
        return -1;
    uint64_t root_start = r.reserved_sectors + static_cast<uint64_t>(r.fat_count) * r.sectors_per_fat;
    r.root_sectors = static_cast<unsigned>((r.root_entries * 32u + bps - 1) / bps);
    uint64_t data_start = root_start + r.root_sectors;
    if (data_start >= r.total_sectors)
        return -1;
    r.root_start = static_cast<uint32_t>(root_start);
    r.cluster_count = static_cast<uint32_t>((r.total_sectors - data_start) / r.sectors_per_cluster);
    if (r.cluster_count == 0)
        return -1;
    unsigned bits = 32;
    if (!fat32) {
        char label[9] = {};
        std::memcpy(label, b + 0x36, 8);
        if (!std::strcmp(label, "FAT12   ") || !std::strcmp(label, "FAT     "))
            bits = 12;
        else if (!std::strcmp(label, "FAT16   "))
            bits = 16;
        else
            bits = r.cluster_count > 4078 ? 16 : 12;
        if (bits == 16)
            r.flags |= rec_fat16;
    }
    uint64_t entries = static_cast<uint64_t>(r.sectors_per_fat) * bps * 8 / bits;
    if (entries < static_cast<uint64_t>(r.cluster_count) + 2)
        return -1;
    if (fat32 && (r.root_cluster < 2 || r.root_cluster > r.cluster_count + 1))
        return -1;
    if (r.fsinfo_sector >= r.reserved_sectors)
        r.fsinfo_sector = 0;
    fat_error = 0;
    // An image shorter than its volume is only read.
    int64_t size_on_host = row ? -1 : host::disk_size(letter);
    if (size_on_host >= 0 && static_cast<uint64_t>(size_on_host) < static_cast<uint64_t>(r.total_sectors) * bps)
        r.flags |= rec_read_only;
    r.free_clusters = 0xFFFFFFFF;
    return 0;
}

// Reads a small FAT whole into memory for the record (none when it is large).
void load_fat_copy(int index)
{
    volume_record& r = volume_table[index];
    uint64_t bytes = static_cast<uint64_t>(r.sectors_per_fat) * r.bytes_per_sector;
    r.fat_copy = nullptr;
    if (bytes > 4608)
        return;
    auto* copy = new (std::nothrow) unsigned char[bytes];
    if (!copy)
        return;
    if (read_sectors(index, r.reserved_sectors, copy, r.sectors_per_fat) < 0) {
        delete[] copy;
        return;
    }
    r.fat_copy = copy;
}

// After a failed write, what the drive's records hold in memory beyond the
// disk goes: the FAT is read again, lookups and the free count are not trusted.
void forget_unwritten(int drive)
{
    for (int i : hold_list) {
        volume_record& r = volume_table[i];
        if (r.drive != drive)
            continue;
        r.flags &= ~rec_fat_dirty;
        r.free_clusters = 0xFFFFFFFF;
        if (r.fat_copy && !(r.flags & rec_copy))
            read_sectors(i, r.reserved_sectors, r.fat_copy, r.sectors_per_fat);
    }
    drive_state& st = state_of(drive);
    st.free_hint = 2;
    st.owners.clear();
    directory_changed(drive);
}

// A free record index, or -1 with EMFILE.
int free_record()
{
    if (hold_list.size() >= max_records) {
        fat_error = EMFILE;
        return -1;
    }
    for (int i = 0; i < max_records; ++i)
        if (volume_table[i].drive == 0)
            return i;
    fat_error = EMFILE;
    return -1;
}

}  // namespace

// The system byte of a BIOS partition drive.
int bios_partition_system(int drive_index)
{
    if (!(config.dosdrive & 2))
        return 0;
    if (drive_index < 0 || drive_index >= 26)
        return 0;
    if (build_drive_table() < 0)
        return -1;
    const bios_unit_row& row = bios_unit_table[drive_index];
    return drive_index < bios_unit_count && (row.flags & row_partition) ? row.system : 0;
}

// Whether the raw layer can serve a drive letter.
bool drive_is_raw(int letter)
{
    return host::disk_is_volume(letter) || partition_row(letter) != nullptr;
}

// Moves logical sectors between a drive and memory.
int sector_io(int drive_letter, uint32_t sector, unsigned count, void* buffer, unsigned sector_size, bool write)
{
    int i = (drive_letter | 0x20) - 'a';
    if (i < 0 || i >= 26) {
        fat_error = EINVAL;
        return -1;
    }
    if (bios_unit_row* row = partition_row(drive_letter))
        return partition_io(*row, sector, count, buffer, sector_size, write);
    int error = 0;
    if (host::disk_transfer(drive_letter, sector, count, sector_size, buffer, write, &error) == 0)
        return 0;
    if (error == host::disk_in_use)
        fat_error = EBUSY;
    else if (error == host::disk_unknown_unit || error == host::disk_not_ready)
        fat_error = ENODEV;
    else if (error == host::disk_write_protected || error == host::disk_write_fault ||
             error == host::disk_read_fault)
        fat_error = EACCES;
    else
        fat_error = EINVAL;
    return -1;
}

// A new record for the drive: a copy of a record in use, or read from the boot sector.
int fat_mount(int letter)
{
    if (!letter) {
        fat_error = ENODEV;
        return -1;
    }
    int drive = letter & ~0x20;
    if (drive < 'A' || drive > 'Z') {
        fat_error = ENODEV;
        return -1;
    }
    int index = free_record();
    if (index < 0)
        return -1;
    volume_record& r = volume_table[index];
    int source = -1;
    for (auto it = hold_list.rbegin(); it != hold_list.rend() && source < 0; ++it)
        if (volume_table[*it].drive == drive)
            source = *it;
    if (source >= 0) {
        const volume_record& s = volume_table[source];
        r = s;
        r.flags = (s.flags | rec_copy) & ~(rec_own_cache | rec_fat_dirty);
        r.cache = s.cache ? new lookup_cache(*s.cache) : nullptr;
        if (r.cache)
            r.flags |= rec_own_cache;
    } else {
        if (hold_disk(drive, true) < 0)
            return -1;
        r = volume_record{};
        r.drive = drive;  // the cache needs the drive while the FAT is read
        if (read_boot_sector(r, letter) < 0) {
            int error = fat_error;
            r = volume_record{};
            hold_disk(drive, false);
            fat_error = error ? error : ENODEV;
            return -1;
        }
        state_of(drive) = fresh_state(drive, true);
        if (damaged[drive - 'A'])
            r.flags |= rec_read_only;
        load_fat_copy(index);
    }
    r.drive = drive;
    if (letter >= 'a' && letter <= 'z')
        r.flags |= rec_long_names;
    else
        r.flags &= ~rec_long_names;
    r.use_count = 1;
    hold_list.push_back(index);
    return index;
}

// Another hold on the drive's latest record, or a new record.
int fat_hold_drive(int letter)
{
    int drive = letter & ~0x20;
    for (int i = max_records - 1; i >= 0; --i)
        if (volume_table[i].drive == drive && volume_table[i].drive != 0) {
            ++volume_table[i].use_count;
            return i;
        }
    if (before_mount_hook)
        before_mount_hook();
    return fat_mount(letter);
}

// Drops a hold; the last one of a record writes out what it changed.
int fat_release_drive(int index)
{
    if (index < 0 || index >= max_records || volume_table[index].drive == 0) {
        fat_error = EBADF;
        return -1;
    }
    volume_record& r = volume_table[index];
    if (--r.use_count > 0)
        return 0;
    int drive = r.drive;
    int synced = sync_open_files(drive);
    int sync_error = fat_error;
    if (!(r.flags & rec_copy)) {
        for (int i : hold_list) {
            volume_record& c = volume_table[i];
            if (i != index && c.drive == drive) {
                c.flags = (c.flags & ~rec_copy) | (r.flags & rec_fat_dirty);
                r.flags = (r.flags | rec_copy) & ~rec_fat_dirty;
                break;
            }
        }
    }
    int result = flush_fat(index);
    int error = fat_error;
    if (synced < 0 && result == 0) {
        result = -1;
        error = sync_error;
    }
    delete r.cache;
    r.cache = nullptr;
    bool others = false;
    for (int i : hold_list)
        others = others || (i != index && volume_table[i].drive == drive);
    if (others) {
        if (flush_cached(drive) < 0 && result == 0) {
            result = -1;
            error = fat_error;
        }
    } else {
        if (evict_cached(drive) < 0 && result == 0) {
            result = -1;
            error = fat_error;
        }
        delete[] r.fat_copy;
        if (hold_disk(drive, false) < 0 && result == 0) {
            result = -1;
            error = fat_error;
        }
    }
    for (size_t k = 0; k < hold_list.size(); ++k)
        if (hold_list[k] == index) {
            hold_list.erase(hold_list.begin() + static_cast<long>(k));
            break;
        }
    r = volume_record{};
    if (take_write_failure(drive) && others)
        forget_unwritten(drive);
    fat_error = error;
    return result;
}

// Writes every dirty cached sector of the record's drive.
int fat_flush_drive(int index)
{
    if (index < 0 || index >= max_records || volume_table[index].drive == 0) {
        fat_error = EBADF;
        return -1;
    }
    return flush_cached(volume_table[index].drive);
}

// Reads a drive's volume afresh (after the medium may have changed).
int fat_media_change(int letter, void (*prompt_action)())
{
    int drive = letter & ~0x20;
    int kept = -1, result = 0;
    for (int i : hold_list) {
        volume_record& r = volume_table[i];
        if (r.drive != drive)
            continue;
        if (flush_fat(i) < 0)
            result = -1;
        if (!(r.flags & rec_copy))
            kept = i;
        delete r.cache;
        r.cache = nullptr;
        r.flags &= ~rec_own_cache;
    }
    if (kept < 0) {
        for (int i : hold_list)
            if (volume_table[i].drive == drive)
                kept = i;
    }
    if (kept < 0) {
        if (prompt_action)
            prompt_action();
        return 0;
    }
    if (evict_cached(drive) < 0)
        result = -1;
    delete[] volume_table[kept].fat_copy;
    for (int i : hold_list)
        if (volume_table[i].drive == drive)
            volume_table[i].fat_copy = nullptr;
    if (prompt_action)
        prompt_action();
    // The image may have been replaced: open it again.
    hold_disk(drive, false);
    volume_record fresh;
    fresh.drive = drive;
    fresh.flags = volume_table[kept].flags & rec_long_names;
    state_of(drive) = fresh_state(drive, false);
    if (hold_disk(drive, true) < 0 || read_boot_sector(fresh, letter) < 0) {
        int error = fat_error ? fat_error : ENODEV;
        for (int i : hold_list)
            if (volume_table[i].drive == drive)
                volume_table[i].flags |= rec_unusable;
        fat_error = error;
        return -1;
    }
    if (damaged[drive - 'A'])
        fresh.flags |= rec_read_only;
    // Every record of the drive takes the new geometry; holds and name modes stay.
    for (int i : hold_list) {
        volume_record& r = volume_table[i];
        if (r.drive != drive)
            continue;
        volume_record keep = r;
        r = fresh;
        r.use_count = keep.use_count;
        r.flags = (fresh.flags & ~(rec_long_names | rec_copy)) | (keep.flags & (rec_long_names | rec_copy));
        r.flags &= ~rec_unusable;
    }
    load_fat_copy(kept);
    for (int i : hold_list)
        if (volume_table[i].drive == drive)
            volume_table[i].fat_copy = volume_table[kept].fat_copy;
    if (letter >= 'a' && letter <= 'z')
        volume_table[kept].flags |= rec_long_names;
    else
        volume_table[kept].flags &= ~rec_long_names;
    return result;
}

// Closes every file and releases every record (program exit).
void fat_cleanup()
{
    close_all_files();
    release_cwd_holds();
    for (int i = 0; i < max_records; ++i)
        while (volume_table[i].drive != 0)
            fat_release_drive(i);
}

void reset_directory_state();  // dir.cpp

// Cleans up and forgets the drive table and every drive's state.
void fat_reset()
{
    fat_cleanup();
    bios_unit_count = -1;
    for (drive_state& st : drive_states)
        st = drive_state{};
    for (bool& d : damaged)
        d = false;
    for (std::vector<uint32_t>& known : bad_directories)
        known.clear();
    reset_directory_state();
    fat_error = 0;
}

// Damage found: what the operation changed so far goes out, then the drive
// is only read until it is attached again.
int volume_damaged(int index)
{
    int drive = volume_table[index].drive;
    if (!damaged[drive - 'A']) {
        damaged[drive - 'A'] = true;
        for (int i : hold_list)
            if (volume_table[i].drive == drive)
                flush_fat(i);
        flush_cached(drive);
        for (volume_record& r : volume_table)
            if (r.drive == drive)
                r.flags |= rec_read_only;
        char text[160];
        std::snprintf(text, sizeof text,
                      "%c: is damaged and is only read until it is attached again; check it with fsck.fat", drive);
        if (damage_warning_hook) {
            damage_warning_hook(text);
        } else {
            format_stream(stream_stderr, "%s\n", text);
            stream_flush(stream_stderr);
        }
    }
    fat_error = EIO;
    return -1;
}

bool drive_damaged(int drive) { return damaged[((drive & ~0x20) - 'A') % 26]; }

void note_bad_directory(int drive, uint32_t start)
{
    std::vector<uint32_t>& known = bad_directories[((drive & ~0x20) - 'A') % 26];
    if (!directory_damaged(drive, start))
        known.push_back(start);
}

bool directory_damaged(int drive, uint32_t start)
{
    const std::vector<uint32_t>& known = bad_directories[((drive & ~0x20) - 'A') % 26];
    return std::find(known.begin(), known.end(), start) != known.end();
}

// Sets the free count in every record of the drive.
void set_free_count(int drive, uint32_t count)
{
    for (volume_record& r : volume_table)
        if (r.drive == drive)
            r.free_clusters = count;
}

}  // namespace rawfat
