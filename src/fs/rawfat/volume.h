// The lower half of the raw FAT driver: sector transfer, volume records,
// the sector cache and the file allocation table.  Every result is 0 (or a
// count, a cluster, an index) on success and -1 with fat_error set on
// failure; the caller's errno is never touched here.
#pragma once
#include <cstdint>
#include <unordered_map>

namespace rawfat {

extern int fat_error;

// The last path looked up with a record, and where its entry lies.
struct lookup_cache {
    char path[260] = {};          // without the leading "\", names as stored
    unsigned char entry[32] = {};
    uint32_t entry_cluster = 0;   // cluster (or root pseudo-cluster) holding the entry
    uint32_t entry_offset = 0;    // byte offset in that cluster
    uint32_t parent_cluster = 0;  // first cluster of the directory holding it (0: root)
    uint32_t run_cluster = 0;     // the entry's long-name run, when run_valid
    uint32_t run_offset = 0;
    bool run_valid = false;
    bool long_names = false;      // filled by a record with long names
    unsigned generation = 0;      // the drive's directory generation it reflects
};

// Record flags.
enum : unsigned {
    rec_unusable = 0x01,   // the medium could not be read after a media change
    rec_fat16 = 0x02,
    rec_read_only = 0x04,  // the image is smaller than the volume, or cannot be written
    rec_copy = 0x08,
    rec_own_cache = 0x10,
    rec_fat_dirty = 0x20,
    rec_long_names = 0x40,
    rec_fat32 = 0x80,
};

struct volume_record {
    int drive = 0;                 // upper-case letter; 0: free
    unsigned char* fat_copy = nullptr;  // the drive's first FAT in memory (shared), or none
    unsigned sectors_per_cluster = 0;
    unsigned bytes_per_sector = 0;
    unsigned reserved_sectors = 0;
    uint32_t sectors_per_fat = 0;
    unsigned fat_count = 0;
    uint32_t root_start = 0;       // first sector after the FATs
    unsigned root_sectors = 0;     // fixed root directory, rounded up; 0 on FAT32
    unsigned root_entries = 0;     // entries of the fixed root
    uint32_t total_sectors = 0;
    uint32_t cluster_count = 0;    // last valid cluster is cluster_count + 1
    uint32_t free_clusters = 0xFFFFFFFF;
    uint32_t root_cluster = 0;     // FAT32
    unsigned fsinfo_sector = 0;    // FAT32, 0 when none
    int use_count = 0;
    unsigned flags = 0;
    lookup_cache* cache = nullptr;
};

constexpr int max_records = 64;
extern volume_record volume_table[max_records];

constexpr uint32_t end_of_chain = 0x0FFFFFFF;
constexpr uint32_t bad_cluster = 0x0FFFFFF7;
constexpr uint32_t root_pseudo = 0x10000000;  // + sector: a piece of the fixed root

// Start-up hooks (file-manager mode): before a drive is mounted; asked during
// a free-cluster count, a true answer stops it; asked while a directory is
// read, a true answer ends the reading (EINTR); told that a volume was found
// damaged (without it the warning goes to the standard error output).
extern void (*before_mount_hook)();
extern bool (*count_interrupt_hook)();
extern bool (*read_interrupt_hook)();
extern void (*damage_warning_hook)(const char* text);
// Raised around calls that want a missing free count computed.
extern int free_count_requests;

// The system byte of a BIOS partition drive (0 for other drives, -1 when
// the drive table cannot be built).
int bios_partition_system(int drive_index);
// Raw transfer of logical sectors of `sector_size` bytes.
int sector_io(int drive_letter, uint32_t sector, unsigned count, void* buffer, unsigned sector_size, bool write);
// True when the letter is an image drive or a BIOS partition drive.
bool drive_is_raw(int letter);

int fat_mount(int letter);
int fat_hold_drive(int letter);
int fat_release_drive(int index);
int fat_media_change(int letter, void (*prompt_action)());
int fat_flush_drive(int index);
void fat_cleanup();
// Cleans up and forgets the drive table and every drive's state (tests).
void fat_reset();

// What all records of one drive share.
struct drive_state {
    unsigned generation = 1;     // bumped by every change of a directory entry
    uint32_t free_hint = 2;      // no cluster below it is free
    bool fsinfo_marked = false;  // FAT32: the FSInfo free count was set to unknown
    bool disk_held = false;      // the image or BIOS unit is held
    unsigned mounted_at = 1;     // the generation the volume was read at
    // What the volume's chains were seen to hold since it was read: each
    // cluster of a directory read, and the first cluster of each entry
    // read, with the first cluster of the chain it belongs to.  A chain
    // that reaches a cluster of another is damaged.
    std::unordered_map<uint32_t, uint32_t> owners;
};
extern drive_state drive_states[26];
inline drive_state& state_of(int drive) { return drive_states[(drive - 'A') % 26]; }
// The state of a drive whose volume is read afresh.
inline drive_state fresh_state(int drive, bool held)
{
    drive_state fresh;
    fresh.generation = state_of(drive).generation + 1;
    fresh.disk_held = held;
    fresh.mounted_at = fresh.generation;
    return fresh;
}
// Cached lookups older than a change of a directory entry are not used.
inline void directory_changed(int drive) { ++state_of(drive).generation; }
inline unsigned directory_generation(int drive) { return state_of(drive).generation; }

// The sector cache.
int read_sectors(int index, uint32_t sector, void* buffer, unsigned count);
int write_sectors(int index, uint32_t sector, const void* buffer, unsigned count);
// File data, past the cache (which stays consistent with the disk).
int read_direct(int index, uint32_t sector, void* buffer, unsigned count);
int write_direct(int index, uint32_t sector, const void* buffer, unsigned count);
int flush_cached(int drive);  // writes the drive's dirty sectors, keeps them
// Whether a write failed on the drive since the last call.  After a failed
// write nothing more is written to the drive (what was waiting in the cache
// is dropped), so the disk holds a beginning of what was to be written.
bool take_write_failure(int drive);
// Changed sectors waiting in the cache, of every drive.
unsigned dirty_sector_count();
int evict_cached(int drive);  // writes them and empties the cache of the drive

// The FAT.
int64_t fat_entry(int index, uint32_t cluster);
int set_fat_entry(int index, uint32_t cluster, uint32_t value);
uint32_t cluster_sector(int index, uint32_t cluster);
// The cluster after `cluster` in its chain (reading the cluster into buffer,
// `*bytes` its valid bytes); -1 on failure.
int64_t next_cluster(int index, uint32_t cluster, void* buffer, unsigned* bytes = nullptr);
int64_t allocate_cluster(int index, uint32_t previous, bool zero_fill);
int free_chain(int index, uint32_t cluster);
int count_free_clusters(int index);
int flush_fat(int index);
// Damage of the volume's structure (a chain that loops, leaves the volume,
// runs into a free or bad cluster or into another chain): sets fat_error to
// EIO, makes the drive read-only until it is attached again and warns once;
// always -1.
int volume_damaged(int index);
// Whether the drive was found damaged since it was attached.
bool drive_damaged(int drive);
// Directories found damaged (by their first cluster) are not read again
// until the drive is attached again.
void note_bad_directory(int drive, uint32_t start);
bool directory_damaged(int drive, uint32_t start);
// Walks the chain from `first` to its end as reading it would, checking it
// as above; 0 (the number of clusters in *length when given) or -1.
int check_chain(int index, uint32_t first, uint32_t* length = nullptr);
// Notes a cluster as part of the chain that begins at `owner`; false when
// it was seen in another chain (the volume is damaged then).
bool claim_cluster(int index, uint32_t cluster, uint32_t owner);

// Tells whether a walk along a chain came back to a cluster it has seen
// (Brent's method: a cluster kept, and replaced after 1, 2, 4 ... steps).
struct loop_check {
    bool started = false;
    uint32_t kept = 0;
    uint32_t power = 1, steps = 0;
    bool seen(uint32_t cluster)
    {
        if (started && cluster == kept)
            return true;
        if (!started || ++steps == power) {
            if (started)
                power *= 2;
            started = true;
            kept = cluster;
            steps = 0;
        }
        return false;
    }
};

// Number of bytes in a cluster.
inline unsigned cluster_bytes(const volume_record& r) { return r.sectors_per_cluster * r.bytes_per_sector; }
// Sets the free count in every record of the drive.
void set_free_count(int drive, uint32_t count);

}  // namespace rawfat
