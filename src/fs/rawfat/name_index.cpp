// Provides: indexes of large directories (index_search, index_survey,
// index_note_search, index_entry_made, index_carry, index_reset).
//
// A directory of thousands of entries searched name after name is read
// whole for every name not in it and half on average for every name in it.
// Once a search has read more than a few clusters of a directory and the
// directory is searched again, it is read one more time into an index: the
// key of every name shown (match_key) with the first entry in directory
// order that has it, the short names taken, the runs of deleted slots, the
// end mark and the directory's clusters.  An index answers at the drive's
// directory generation it was made for.  A change of an entry that leaves
// every name and slot as it was carries it to the next generation; an entry
// made in the directory is taken into it; any other change leaves it out of
// date, to be made again when needed.  So does an entry deleted: its slots
// join the runs of deleted slots and its name is forgotten.  Its answers are those of reading the
// directory: the first entry of the name, its bytes read from the disk, or
// for a name not there the survey the making of an entry uses.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fs/codetable.h"
#include "fs/rawfat/dir.h"

namespace rawfat {
namespace {

constexpr size_t max_indexes = 4;
constexpr long worth_indexing = 64;  // slots read by a search before an index pays
constexpr size_t history_size = 8;

struct indexed_entry {
    uint32_t slot = 0;      // the short entry, counted from the directory's first slot
    uint32_t run_slot = 0;  // its first long-name entry, when run_valid
    bool run_valid = false;
    bool deleted = false;   // the entry is gone; its place in `entries` stays
    unsigned span = 0;
    unsigned char short_form[11] = {};
    std::string name, short_name;
};

struct dir_index {
    int drive = 0;  // 0: unused
    uint32_t start = 0;
    bool long_names = false;
    unsigned generation = 0;
    uint64_t used = 0;  // the last search it answered, for reuse of the oldest
    std::vector<uint32_t> pieces, piece_first;
    uint32_t total = 0;     // slots in all pieces
    uint32_t end_slot = 0;  // the end mark; total when there is none
    std::map<uint32_t, uint32_t> free_runs;  // deleted slots before the end mark: first slot, length
    std::vector<indexed_entry> entries;
    std::unordered_map<std::string, uint32_t> by_key;  // the first entry with the key
    std::unordered_set<std::string> short_names;
    bool shared_names = false;  // two entries with one key or one short name (a damaged directory)
};

struct search_note {
    int drive = 0;
    uint32_t start = 0;
    bool long_names = false;
    long slots = 0;
    unsigned generation = 0;
};

dir_index indexes[max_indexes];
search_note history[history_size];
size_t history_next = 0;
uint64_t use_clock = 0;

bool long_names_of(int record) { return volume_table[record].flags & rec_long_names; }

dir_index* find_index(int drive, uint32_t start, bool long_names)
{
    for (dir_index& x : indexes)
        if (x.drive == drive && x.start == start && x.long_names == long_names)
            return &x;
    return nullptr;
}

bool up_to_date(const dir_index& x) { return x.drive && x.generation == directory_generation(x.drive); }

// Where a slot lies: its piece and the byte offset in it.
void place_of(const dir_index& x, uint32_t slot, uint32_t* cluster, uint32_t* offset)
{
    size_t i = static_cast<size_t>(std::upper_bound(x.piece_first.begin(), x.piece_first.end(), slot) -
                                   x.piece_first.begin()) - 1;
    *cluster = x.pieces[i];
    *offset = (slot - x.piece_first[i]) * 32;
}

// The slot at a place, searched from the last piece; -1 when the piece is not the directory's.
int64_t slot_at(const std::vector<uint32_t>& pieces, const std::vector<uint32_t>& first, uint32_t cluster,
                uint32_t offset)
{
    for (size_t i = pieces.size(); i-- > 0;)
        if (pieces[i] == cluster)
            return first[i] + offset / 32;
    return -1;
}

// Makes entry i the answer for its key unless an earlier entry has the key.
void add_key(dir_index& x, uint32_t i)
{
    const indexed_entry& e = x.entries[i];
    auto [it, added] = x.by_key.try_emplace(match_key(e.name.c_str(), e.name.size(), false), i);
    if (!added) {
        x.shared_names = true;
        if (x.entries[it->second].slot > e.slot)
            it->second = i;
    }
}

// Notes the short name of entry i as taken.
void add_short_name(dir_index& x, uint32_t i)
{
    if (!x.short_names.emplace(reinterpret_cast<const char*>(x.entries[i].short_form), 11).second)
        x.shared_names = true;
}

// A change made in one directory: the drive's other indexes that were up to
// date before it stay so.
void carry_others(int drive, uint32_t dir_start, unsigned before, unsigned now)
{
    for (dir_index& other : indexes)
        if (other.drive == drive && other.start != dir_start && other.generation == before)
            other.generation = now;
}

// Whether the directory was searched lately, since its volume was read (an
// index does not outlive the volume's record: one made for a single search
// would not pay), and the search read enough slots.
bool worth_building(int drive, uint32_t start, bool long_names)
{
    for (const search_note& n : history)
        if (n.drive == drive && n.start == start && n.long_names == long_names && n.slots >= worth_indexing &&
            n.generation >= state_of(drive).mounted_at)
            return true;
    return false;
}

// Reads the directory of a stream into an index; nullptr when it cannot be read whole.
dir_index* build_index(const fat_dir_stream& s)
{
    const volume_record& r = volume_table[s.record];
    bool long_names = long_names_of(s.record);
    dir_index* x = find_index(r.drive, s.start, long_names);
    if (!x) {
        x = &indexes[0];
        for (dir_index& candidate : indexes)
            if (!candidate.drive || candidate.used < x->used)
                x = &candidate;
    }
    *x = dir_index{};
    unsigned generation = directory_generation(r.drive);
    fat_dir_stream b;
    stream_start(b, s.record, s.start);
    b.cache_entries = false;
    dir_survey v;
    v.detailed = true;
    b.survey = &v;
    while (fat_dirent* d = read_dir_entry(b)) {
        indexed_entry e;
        e.slot = v.slots - 1;
        e.span = d->span;
        e.name = d->name;
        e.short_name = d->short_name;
        std::memcpy(e.short_form, d->entry, 11);
        if (d->run_valid) {
            int64_t run = slot_at(v.pieces, v.piece_first, d->run_cluster, d->run_offset);
            if (run < 0)
                return nullptr;
            e.run_valid = true;
            e.run_slot = static_cast<uint32_t>(run);
        }
        x->entries.push_back(std::move(e));
        add_short_name(*x, static_cast<uint32_t>(x->entries.size() - 1));
        if ((d->entry[11] & 0x18) != 0x08)  // a volume label names no file
            add_key(*x, static_cast<uint32_t>(x->entries.size() - 1));
    }
    if (fat_error != 0 || !v.complete || v.pieces.empty() || generation != directory_generation(r.drive)) {
        *x = dir_index{};
        return nullptr;
    }
    x->drive = r.drive;
    x->start = s.start;
    x->long_names = long_names;
    x->generation = generation;
    x->pieces = std::move(v.pieces);
    x->piece_first = std::move(v.piece_first);
    x->total = v.slots;
    x->end_slot = v.end_slot < v.slots ? v.end_slot : v.slots;
    for (const auto& [first, length] : v.closed_runs)
        x->free_runs[first] = length;
    if (v.run_length && v.run_start_slot < x->end_slot)
        x->free_runs[v.run_start_slot] = x->end_slot - v.run_start_slot;
    return x;
}

// What reading the whole directory would have noted for a name not in it.
void fill_survey(const dir_index& x, dir_survey& v)
{
    unsigned offered = 0;
    const unsigned longest = static_cast<unsigned>(std::size(v.first_run)) - 1;
    auto offer = [&](uint32_t first, uint32_t length) {
        for (uint32_t k = 1; k <= length && k <= longest; ++k)
            if (!v.first_run[k].found) {
                dir_survey::free_run& run = v.first_run[k];
                run.found = true;
                run.touches_end = first + k - 1 >= x.end_slot;
                place_of(x, first, &run.cluster, &run.offset);
                ++offered;
            }
    };
    // The last run of deleted slots goes on past the end mark when it reaches it.
    uint32_t last_run = x.end_slot;
    for (const auto& [first, length] : x.free_runs) {
        if (first + length == x.end_slot) {
            last_run = first;
            break;
        }
        offer(first, length);
        if (offered == longest)
            break;
    }
    if (last_run < x.total)
        offer(last_run, x.total - last_run);
    v.run_length = last_run < x.total ? x.total - last_run : 0;
    if (v.run_length)
        place_of(x, last_run, &v.run_cluster, &v.run_offset);
    v.last_cluster = x.pieces.back();
    v.ended = x.end_slot < x.total;
    v.probe_taken = v.probe_valid && x.short_names.count(std::string(reinterpret_cast<const char*>(v.probe), 11));
    v.complete = true;
}

// Reads the 32 bytes of a slot; false on a failure.
bool read_slot(int record, uint32_t cluster, uint32_t offset, unsigned char out[32])
{
    const volume_record& r = volume_table[record];
    uint32_t first = cluster_sector(record, cluster);
    if (first == 0) {
        if (fat_error == 0)
            fat_error = ENODEV;
        return false;
    }
    std::vector<unsigned char> sector(r.bytes_per_sector);
    if (read_sectors(record, first + offset / r.bytes_per_sector, sector.data(), 1) < 0)
        return false;
    std::memcpy(out, sector.data() + offset % r.bytes_per_sector, 32);
    return true;
}

}  // namespace

// Answers a search from the start of a directory when an index can.
int index_search(fat_dir_stream& s, const char* name, size_t length)
{
    volume_record& r = volume_table[s.record];
    bool long_names = long_names_of(s.record);
    dir_index* x = find_index(r.drive, s.start, long_names);
    if (!x || !up_to_date(*x)) {
        if (!worth_building(r.drive, s.start, long_names) || !(x = build_index(s)))
            return -2;
    }
    x->used = ++use_clock;
    auto it = x->by_key.find(match_key(name, length, true));
    if (it == x->by_key.end()) {
        if (s.survey)
            fill_survey(*x, *s.survey);
        if (r.cache)
            r.cache->generation = 0;  // as after reading to the end
        fat_error = ENOENT;
        return -1;
    }
    const indexed_entry& e = x->entries[it->second];
    fat_dirent& d = current_dirent;
    d = fat_dirent{};
    place_of(*x, e.slot, &d.cluster, &d.position);
    if (!read_slot(s.record, d.cluster, d.position, d.entry))
        return -1;
    if (std::memcmp(d.entry, e.short_form, 11) != 0) {
        *x = dir_index{};  // not what the index says: read the directory instead
        return -2;
    }
    std::memcpy(d.name, e.name.c_str(), e.name.size() + 1);
    std::memcpy(d.short_name, e.short_name.c_str(), e.short_name.size() + 1);
    d.span = e.span;
    d.run_valid = e.run_valid;
    if (e.run_valid)
        place_of(*x, e.run_slot, &d.run_cluster, &d.run_offset);
    return 0;
}

// The survey for making an entry with the given short name in a directory,
// from its index when that is up to date; false when there is none.
bool index_survey(int record, uint32_t dir_start, const unsigned char probe[11], dir_survey& v)
{
    const volume_record& r = volume_table[record];
    dir_index* x = find_index(r.drive, dir_start, long_names_of(record));
    if (!x || !up_to_date(*x))
        return false;
    v = dir_survey{};
    v.record = record;
    v.start = dir_start;
    v.generation = x->generation;
    std::memcpy(v.probe, probe, 11);
    v.probe_valid = true;
    fill_survey(*x, v);
    return true;
}

// Remembers how much of a directory a search read.
void index_note_search(const fat_dir_stream& s, long slots)
{
    const volume_record& r = volume_table[s.record];
    bool long_names = long_names_of(s.record);
    unsigned generation = directory_generation(r.drive);
    for (search_note& n : history)
        if (n.drive == r.drive && n.start == s.start && n.long_names == long_names) {
            n.slots = slots;
            n.generation = generation;
            return;
        }
    history[history_next] = search_note{r.drive, s.start, long_names, slots, generation};
    history_next = (history_next + 1) % history_size;
}

// Takes an entry just made into the index of its directory.
void index_entry_made(const made_entry& m)
{
    const volume_record& r = volume_table[m.record];
    bool long_names = long_names_of(m.record);
    unsigned now = directory_generation(r.drive);
    // The making changed no other directory: their indexes stay up to date.
    carry_others(r.drive, m.dir_start, m.generation_before, now);
    for (dir_index& other : indexes)
        if (other.drive == r.drive && other.start == m.dir_start && other.long_names != long_names)
            other = dir_index{};  // it shows the names otherwise: made again when needed
    dir_index* x = find_index(r.drive, m.dir_start, long_names);
    if (!x)
        return;
    if (x->generation != m.generation_before) {
        *x = dir_index{};
        return;
    }
    auto drop = [&] { *x = dir_index{}; };
    for (uint32_t c : m.new_clusters) {
        x->pieces.push_back(c);
        x->piece_first.push_back(x->total);
        x->total += cluster_bytes(r) / 32;
    }
    int64_t found = slot_at(x->pieces, x->piece_first, m.first_cluster, m.first_offset);
    if (found < 0 || found + m.count > x->total)
        return drop();
    uint32_t first = static_cast<uint32_t>(found), after = first + m.count;
    auto run = x->free_runs.find(first);
    if (!m.touches_end) {
        if (run == x->free_runs.end() || run->second < m.count)
            return drop();
        uint32_t rest = run->second - m.count;
        x->free_runs.erase(run);
        if (rest)
            x->free_runs[after] = rest;
    } else {
        if (run != x->free_runs.end() ? first + run->second != x->end_slot : first != x->end_slot)
            return drop();
        if (run != x->free_runs.end())
            x->free_runs.erase(run);
        // The end mark now follows the entries: written there within their
        // piece, or already there at the start of the next one.
        uint32_t last_cluster, last_offset, next_cluster, next_offset;
        place_of(*x, after - 1, &last_cluster, &last_offset);
        if (after < x->total) {
            place_of(*x, after, &next_cluster, &next_offset);
            unsigned char e[32];
            if (next_cluster != last_cluster && (!read_slot(m.record, next_cluster, next_offset, e) || e[0] != 0))
                return drop();
        }
        x->end_slot = after;
    }
    indexed_entry e;
    e.slot = after - 1;
    e.span = 32 * m.count;
    e.run_valid = m.long_entries > 0;
    e.run_slot = first;
    std::memcpy(e.short_form, m.short_form, 11);
    char short_text[13], long_text[256];
    format_short_name(m.short_form, short_text);
    bool shown = false;
    if (m.long_entries && long_names) {
        // The units as the long-name entries hold them.
        uint16_t units[20 * 13];
        for (unsigned i = 0; i < m.long_entries * 13; ++i)
            units[i] = static_cast<uint16_t>(i < m.unit_count ? m.units[i] : i == m.unit_count ? 0x0000 : 0xFFFF);
        shown = units_to_local(units, m.long_entries * 13, long_text);
        table_close();
    }
    e.name = shown ? long_text : short_text;
    e.short_name = shown ? short_text : "";
    x->entries.push_back(std::move(e));
    add_short_name(*x, static_cast<uint32_t>(x->entries.size() - 1));
    if ((m.attributes & 0x18) != 0x08)
        add_key(*x, static_cast<uint32_t>(x->entries.size() - 1));
    x->generation = now;
}

// Takes the deletion of an entry into the index of its directory.
void index_entry_deleted(const deleted_entry& d)
{
    const volume_record& r = volume_table[d.record];
    unsigned now = directory_generation(r.drive);
    carry_others(r.drive, d.dir_start, d.generation_before, now);
    for (dir_index& x : indexes) {
        if (x.drive != r.drive || x.start != d.dir_start)
            continue;
        auto drop = [&] { x = dir_index{}; };
        // With a name shared, the next entry of the name would have to be
        // found: the index is made again instead.
        if (x.generation != d.generation_before || !d.whole || x.shared_names) {
            drop();
            continue;
        }
        int64_t slot = slot_at(x.pieces, x.piece_first, d.short_cluster, d.short_offset);
        int64_t first = d.run_valid ? slot_at(x.pieces, x.piece_first, d.run_cluster, d.run_offset) : slot;
        auto it = std::find_if(x.entries.begin(), x.entries.end(),
                               [&](const indexed_entry& e) { return !e.deleted && e.slot == slot; });
        if (slot < 0 || first < 0 || first > slot || it == x.entries.end() || it->run_valid != d.run_valid ||
            (d.run_valid && it->run_slot != first) || slot >= x.end_slot) {
            drop();
            continue;
        }
        indexed_entry& e = *it;
        auto key = x.by_key.find(match_key(e.name.c_str(), e.name.size(), false));
        if (key != x.by_key.end() && key->second == static_cast<uint32_t>(it - x.entries.begin()))
            x.by_key.erase(key);
        x.short_names.erase(std::string(reinterpret_cast<const char*>(e.short_form), 11));
        e.deleted = true;
        // The slots join the runs of deleted slots on either side.
        uint32_t low = static_cast<uint32_t>(first), high = static_cast<uint32_t>(slot) + 1;
        auto next = x.free_runs.lower_bound(low);
        if (next != x.free_runs.end() && next->first < high) {
            drop();
            continue;
        }
        if (next != x.free_runs.end() && next->first == high) {
            high += next->second;
            next = x.free_runs.erase(next);
        }
        if (next != x.free_runs.begin()) {
            auto before = std::prev(next);
            if (before->first + before->second > low) {
                drop();
                continue;
            }
            if (before->first + before->second == low) {
                low = before->first;
                x.free_runs.erase(before);
            }
        }
        x.free_runs[low] = high - low;
        x.generation = now;
    }
}

// Carries the drive's indexes that were up to date over a change that kept names and slots.
void index_carry(int drive, unsigned before)
{
    for (dir_index& x : indexes)
        if (x.drive == drive && x.generation == before)
            x.generation = directory_generation(drive);
}

// Forgets every index and search.
void index_reset()
{
    for (dir_index& x : indexes)
        x = dir_index{};
    for (search_note& n : history)
        n = search_note{};
    history_next = 0;
    use_clock = 0;
}

}  // namespace rawfat
