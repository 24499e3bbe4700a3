// Directories of raw FAT volumes: paths, names, streams, lookups and the
// making of entries.  Internal to fs/rawfat.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fs/rawfat/volume.h"

namespace rawfat {

constexpr int max_resolved = 256;

// What a search through a whole directory notes on the way for the making
// of an entry in it, so that the entry needs no second pass: whether a short
// name is taken, and where the first run of k free slots begins (the slots
// after the end mark count as free), k from 1 to 21.
struct dir_survey {
    struct free_run {
        bool found = false;
        bool touches_end = false;  // it reaches into the slots after the end mark
        uint32_t cluster = 0, offset = 0;
    };
    bool complete = false;        // the search went through every slot without a failure
    int record = -1;
    uint32_t start = 0;           // the directory's first cluster (or root piece)
    unsigned generation = 0;      // the drive's directory generation at the search
    unsigned char probe[11] = {};  // the short name looked for
    bool probe_valid = false;
    bool probe_taken = false;
    bool ended = false;           // the end mark was passed
    free_run first_run[22];       // by run length
    uint32_t run_cluster = 0, run_offset = 0;  // the last run, still open at the end
    unsigned run_length = 0;
    uint32_t last_cluster = 0;
    // With `detailed`, also the layout a directory index is made from: slots
    // counted from the directory's start, its pieces, and its free runs.
    bool detailed = false;
    uint32_t slots = 0;
    uint32_t end_slot = 0xFFFFFFFF;     // the end mark; none yet
    uint32_t run_start_slot = 0;
    std::vector<uint32_t> pieces;       // clusters (or root pieces) in order
    std::vector<uint32_t> piece_first;  // the slot each begins with
    std::vector<std::pair<uint32_t, uint32_t>> closed_runs;  // first slot and length
};

// A directory being read: one cluster (or piece of the fixed root) at a time.
struct fat_dir_stream {
    unsigned marker = 0xFFFF;
    int record = -1;
    uint32_t position = 0;       // offset of the next entry in the buffer
    uint32_t cluster_bytes = 0;  // valid bytes in the buffer
    uint32_t next = 0;           // cluster to read next
    uint32_t start = 0;          // first cluster (the root: its first cluster or piece)
    uint32_t current = 0;        // cluster held in the buffer
    uint32_t steps = 0;          // clusters read, bounded by the volume
    loop_check loop;             // whether the chain came back to a cluster
    int failure = 0;             // the error that ended the reading: it stays
    unsigned generation = 0;     // directory generation when the buffer was read
    bool loaded = false;
    std::string dir_path;        // the directory's path as stored, for the lookup cache
    bool cache_entries = true;   // each entry read goes into the record's lookup cache
    dir_survey* survey = nullptr;  // notes every slot read, when set
    std::vector<unsigned char> buffer;
};

// The entry read last (one static record).
struct fat_dirent {
    uint32_t position = 0;   // offset of the short entry in its cluster
    uint32_t cluster = 0;    // the cluster holding it
    unsigned span = 0;       // 32 x entries used, long-name entries included
    char name[256] = {};     // long name, or the 8.3 name with a dot
    char short_name[13] = {};  // the 8.3 name when a long name was found
    unsigned char entry[32] = {};
    bool run_valid = false;  // location of its long-name run
    uint32_t run_cluster = 0, run_offset = 0;
};
extern fat_dirent current_dirent;
// Directory entries read so far (a listing must stay linear in its size).
extern long slots_read;

// The drive letter of a path (as written) and its absolute form "\a\b" in
// out (max_resolved + 1 bytes); -1 with ENOENT or ERANGE.
int resolve_path(const char* path, bool keep_last_dot, char* out);
// Whether `name` (length bytes) names `stored`; with prefix, stored may go on with "\".
bool names_match(const char* name, size_t length, const char* stored, bool prefix);
// The 11-byte short form of a name; false when it cannot have one.
// *lossy tells whether characters were changed or dropped.
bool make_short_name(const char* name, size_t length, unsigned sequence, unsigned char out[11], bool* lossy);
unsigned char short_checksum(const unsigned char name[11]);
// The 8.3 name of an entry with a dot between base and extension.
void format_short_name(const unsigned char* entry, char* out);
// First cluster of an entry (the high half only on FAT32).
uint32_t entry_cluster(const volume_record& r, const unsigned char* entry);
void set_entry_cluster(const volume_record& r, unsigned char* entry, uint32_t cluster);
// Stores the DOS time and date of `time` (-1: now) at place; the milliseconds of the stamp.
int stamp_entry(unsigned char* place, int64_t time);

// The comparison key of a name: names_match(a, n, b) holds exactly when the
// key of a (as `wanted`, its trailing blanks and dots ignored) equals the key of b.
std::string match_key(const char* name, size_t length, bool wanted);
// A long name's units in the local code; false when it is to be shown by its 8.3 name.
bool units_to_local(const uint16_t* units, unsigned n, char* out);
// Bytes of the piece of directory held by a cluster or root piece.
uint32_t piece_bytes(int record, uint32_t cluster);

// Streams.
void stream_start(fat_dir_stream& s, int record, uint32_t start);
fat_dirent* read_dir_entry(fat_dir_stream& s);
int find_dir_entry(fat_dir_stream& s, const char* name, size_t length, bool match_short);

// Walks a resolved directory path from the root; the directory's first
// cluster in *start.  With real, the stored names are appended to it.
int walk_directory(int record, const char* dir, bool match_short, uint32_t* start, char* real, size_t real_size);

// A path looked up: the record stays mounted for the caller.
struct lookup_result {
    int record = -1;
    int letter = 0;
    bool found = false;
    bool parent_found = false;   // only the last component is missing
    uint32_t parent_start = 0;
    char resolved[max_resolved + 2] = {};
    const char* last = nullptr;  // the last component in resolved
    dir_survey survey;           // the parent as searched for the last component
};
int lookup_path(const char* path, lookup_result& out);
// Makes an entry for a path whose last component was not found.
int create_entry(lookup_result& at, unsigned mode);
// Writes 32 bytes at a location of a directory; the cache's entry back.
int write_dir_slot(int record, uint32_t cluster, uint32_t offset, const unsigned char* bytes);
int write_entry(int record);
// Marks the record's cached entry and its long-name run deleted.
int delete_entry(int record);
// The first piece of a directory from the parent cluster an entry records
// (0: the root).
inline uint32_t directory_start(const volume_record& r, uint32_t parent)
{
    if (parent)
        return parent;
    return r.flags & rec_fat32 ? r.root_cluster : root_pseudo + r.root_start;
}
// Whether an entry is a directory.
inline bool is_dir_entry(const unsigned char* e) { return e[11] & 0x10; }

// Indexes of large directories that are searched again and again (name_index.cpp).
// A search from a directory's start: 0 found (current_dirent filled), -1 not
// there (ENOENT; the stream's survey filled) or a failure, -2 when no index
// answers and the directory is to be read.
int index_search(fat_dir_stream& s, const char* name, size_t length);
// The survey for making an entry of short name `probe` from an up-to-date
// index of the directory; false when there is none.
bool index_survey(int record, uint32_t dir_start, const unsigned char probe[11], dir_survey& v);
// A search that read the directory, and the slots it read.
void index_note_search(const fat_dir_stream& s, long slots);
// What create_entry wrote: the index of the directory, if it was up to date
// before, takes the new entry in and stays up to date.
struct made_entry {
    int record = -1;
    uint32_t dir_start = 0;
    unsigned generation_before = 0;
    uint32_t first_cluster = 0, first_offset = 0;  // the first slot written
    unsigned count = 0;                            // slots written
    bool touches_end = false;
    std::vector<uint32_t> new_clusters;            // added to the directory, in order
    unsigned char short_form[11] = {};
    unsigned char attributes = 0;
    const uint16_t* units = nullptr;               // the long name, when it has entries
    unsigned unit_count = 0;
    unsigned long_entries = 0;
};
void index_entry_made(const made_entry& m);
// What delete_entry marked: the index of the directory, if it was up to
// date before, frees the slots and forgets the name.
struct deleted_entry {
    int record = -1;
    uint32_t dir_start = 0;
    unsigned generation_before = 0;
    uint32_t short_cluster = 0, short_offset = 0;  // the short entry
    bool run_valid = false;                        // and its long-name run before it
    uint32_t run_cluster = 0, run_offset = 0;
    bool whole = true;  // every slot from the run's first to the short entry was marked
};
void index_entry_deleted(const deleted_entry& d);
// A change of an entry that leaves every name and slot as it was: indexes
// up to date at generation `before` stay so.
void index_carry(int drive, unsigned before);
void index_reset();

extern std::string drive_cwd_table[26];
extern int fat_current_drive;

}  // namespace rawfat
