// Provides: path resolution, name comparison and its keys, short names and
// their checksum, directory streams with long names, lookups through the
// record's lookup cache and the directory indexes, and the making and
// deleting of entries.
//
// A search that does not find a name has read the whole directory; on the
// way it notes what making the name there needs (whether its first short
// name is taken, the first run of free slots of each length), so making it
// reads the directory no second time.
//
// Long names are UTF-16 on the disk and converted one unit at a time with
// the code table.  A long name that the local code cannot hold exactly (a
// unit without a local form, one that does not come back to itself, a
// separator, or more than 255 bytes) is shown under its 8.3 name, so two
// distinct names never show as one.
#include "fs/rawfat/dir.h"

#include <cerrno>
#include <array>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string>
#include <string_view>

#include "fs/codetable.h"
#include "fs/paths.h"
#include "host/clock.h"
#include "host/sjis.h"

namespace rawfat {

fat_dirent current_dirent;
long slots_read = 0;
std::string drive_cwd_table[26];
int fat_current_drive = 0;

namespace {

unsigned load16(const unsigned char* p) { return p[0] | p[1] << 8; }
void store16(unsigned char* p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
bool first_use = true;

bool is_separator(char c) { return c == '\\' || c == '/'; }
unsigned char byte(const char* s, size_t i) { return static_cast<unsigned char>(s[i]); }

// Length of the character at s: 2 for a double-byte character.
size_t char_length(const char* s) { return is_double_byte(s) ? 2 : 1; }

// Start of the last character of s[from, length).
size_t last_char(const char* s, size_t from, size_t length)
{
    size_t i = from, prev = from;
    while (i < length) {
        prev = i;
        i += char_length(s + i);
    }
    return prev;
}

// Appends one component to out ("\"-joined), handling "." and "..".
void add_component(std::string& out, const char* c, size_t n, bool last, bool keep_last_dot)
{
    bool dot = n == 1 && c[0] == '.', dots = n == 2 && c[0] == '.' && c[1] == '.';
    if (n == 0 || (dot && !(last && keep_last_dot)))
        return;
    if (dots && !(last && keep_last_dot)) {
        size_t pos = 0, last_sep = 0;
        while (pos < out.size()) {
            if (out[pos] == '\\')
                last_sep = pos;
            pos += char_length(out.c_str() + pos);
        }
        out.resize(last_sep);
        return;
    }
    if (!dot && !dots && c[n - 1] == '.' && last_char(c, 0, n) == n - 1)
        --n;  // one trailing dot is dropped
    if (n == 0)
        return;
    out += '\\';
    out.append(c, n);
}

// Splits text into components and adds them.
void add_components(std::string& out, const char* text, bool keep_last_dot)
{
    size_t i = 0, start = 0, n = std::strlen(text);
    while (i <= n) {
        if (i == n || is_separator(text[i])) {
            size_t rest = i;
            while (rest < n && is_separator(text[rest]))
                ++rest;
            add_component(out, text + start, i - start, rest >= n, keep_last_dot);
            if (i == n)
                break;
            i = start = rest;
            continue;
        }
        i += char_length(text + i);
    }
}

// Gathered units of a long-name run.
struct long_name_gather {
    bool active = false;
    unsigned ordinal = 0;      // the last ordinal seen
    unsigned char checksum = 0;
    unsigned count = 0;        // entries the run announced
    uint16_t units[20 * 13] = {};
    uint32_t cluster = 0, offset = 0;
};

}  // namespace

// Converts gathered units into the local code; false when it cannot be shown exactly.
bool units_to_local(const uint16_t* units, unsigned n, char* out)
{
    size_t len = 0;
    for (unsigned i = 0; i < n && units[i]; ++i) {
        unsigned u = units[i];
        if (u < 0x20 || u == '\\' || u == '/' || u == ':' || u == '*' || u == '?' || u == '"' || u == '<' ||
            u == '>' || u == '|')
            return false;
        if (u < 0x80) {
            // Below 80h a unit is its own code, both ways.
            if (len + 1 > 255)
                return false;
            out[len++] = static_cast<char>(u);
            continue;
        }
        unsigned code = from_unicode(u);
        if (code == local_failure && u != 0x3013)
            return false;
        if (to_unicode(code) != u)
            return false;
        if (code > 0xFF) {
            if (len + 2 > 255)
                return false;
            out[len++] = static_cast<char>(code >> 8);
            out[len++] = static_cast<char>(code & 0xFF);
        } else {
            if (len + 1 > 255)
                return false;
            out[len++] = static_cast<char>(code);
        }
    }
    out[len] = 0;
    return len > 0;
}

// Bytes of the piece of directory held by a cluster (the fixed root's last piece is shorter).
uint32_t piece_bytes(int record, uint32_t cluster)
{
    unsigned bytes = 0;
    const volume_record& r = volume_table[record];
    if (!(r.flags & rec_fat32) && cluster >= root_pseudo) {
        uint32_t sector = cluster - root_pseudo;
        uint32_t end = r.root_start + r.root_sectors;
        unsigned count = sector + r.sectors_per_cluster > end ? end - sector : r.sectors_per_cluster;
        uint64_t before = static_cast<uint64_t>(sector - r.root_start) * r.bytes_per_sector;
        uint64_t limit = static_cast<uint64_t>(r.root_entries) * 32;
        bytes = count * r.bytes_per_sector;
        return before >= limit ? 0 : static_cast<uint32_t>(limit - before < bytes ? limit - before : bytes);
    }
    return cluster_bytes(r);
}

namespace {

// The cluster after a directory cluster (end_of_chain at the end), or -1.
int64_t following(int record, uint32_t cluster) { return next_cluster(record, cluster, nullptr, nullptr); }

// Most clusters a directory may have: 65536 entries, or the volume's clusters.
uint32_t directory_limit(const volume_record& r)
{
    uint32_t by_size = (65536u * 32 + cluster_bytes(r) - 1) / cluster_bytes(r);
    return (r.cluster_count < by_size ? r.cluster_count : by_size) + 1;
}

// Notes one slot of a directory in a survey, as the making of an entry would
// judge it: free when deleted, the end mark or after it; the probe taken by
// a short entry before the end mark.
void note_slot(dir_survey& v, const unsigned char* e, uint32_t cluster, uint32_t offset)
{
    uint32_t slot = v.slots++;
    if (v.detailed && (v.pieces.empty() || v.pieces.back() != cluster)) {
        v.pieces.push_back(cluster);
        v.piece_first.push_back(slot);
    }
    v.last_cluster = cluster;
    bool free_slot = v.ended || e[0] == 0 || e[0] == 0xE5;
    if (e[0] == 0 && !v.ended) {
        v.ended = true;
        v.end_slot = slot;
    }
    if (!v.ended && v.probe_valid && e[0] != 0xE5 && e[11] != 0x0F && !std::memcmp(e, v.probe, 11))
        v.probe_taken = true;
    if (!free_slot) {
        if (v.detailed && v.run_length)
            v.closed_runs.emplace_back(v.run_start_slot, v.run_length);
        v.run_length = 0;
        return;
    }
    if (v.run_length++ == 0) {
        v.run_cluster = cluster;
        v.run_offset = offset;
        v.run_start_slot = slot;
    }
    if (v.run_length < std::size(v.first_run) && !v.first_run[v.run_length].found)
        v.first_run[v.run_length] = {true, v.ended, v.run_cluster, v.run_offset};
}

// Whether the next piece `c` of a directory may be read: not when the
// directory is known to be damaged, when its chain comes back to a cluster
// it had, runs into another chain or grows past the largest directory, nor
// when the user interrupts the reading.
bool read_next_piece(fat_dir_stream& s, uint32_t c)
{
    const volume_record& r = volume_table[s.record];
    bool fixed_root = !(r.flags & rec_fat32) && c >= root_pseudo;
    if (directory_damaged(r.drive, s.start)) {
        fat_error = EIO;
    } else if (++s.steps > directory_limit(r) ||
               (!fixed_root && (s.loop.seen(c) || !claim_cluster(s.record, c, s.start)))) {
        volume_damaged(s.record);
        note_bad_directory(r.drive, s.start);
    } else if (s.steps % 64 == 0 && read_interrupt_hook && read_interrupt_hook()) {
        fat_error = EINTR;
    } else {
        if (s.buffer.size() < cluster_bytes(r))
            s.buffer.resize(cluster_bytes(r));
        return true;
    }
    s.failure = fat_error;
    return false;
}

// The next 32-byte entry of a stream with its location; nullptr at the end
// of the clusters (fat_error 0) or on a failure.
unsigned char* next_slot(fat_dir_stream& s, uint32_t* cluster, uint32_t* offset)
{
    const volume_record& r = volume_table[s.record];
    unsigned gen = directory_generation(r.drive);
    if (s.loaded && s.position < s.cluster_bytes && s.generation != gen) {
        // Entries were written since this piece was read: read it again.
        unsigned bytes;
        int64_t nx = next_cluster(s.record, s.current, s.buffer.data(), &bytes);
        if (nx < 0)
            return nullptr;
        s.next = static_cast<uint32_t>(nx);
        s.cluster_bytes = bytes;
        s.generation = gen;
    }
    while (!s.loaded || s.position >= s.cluster_bytes) {
        uint32_t c = s.loaded ? s.next : s.start;
        if (s.loaded && c == end_of_chain) {
            fat_error = 0;
            return nullptr;
        }
        if (s.failure) {
            fat_error = s.failure;  // a reading that failed stays failed
            return nullptr;
        }
        if (!read_next_piece(s, c))
            return nullptr;
        unsigned bytes = 0;
        int64_t nx = next_cluster(s.record, c, s.buffer.data(), &bytes);
        if (nx < 0) {
            if (fat_error == EIO && drive_damaged(r.drive))
                note_bad_directory(r.drive, s.start);
            s.failure = fat_error;
            return nullptr;
        }
        s.current = c;
        s.next = static_cast<uint32_t>(nx);
        s.position = 0;
        s.cluster_bytes = bytes;
        s.generation = gen;
        s.loaded = true;
        if (bytes == 0) {
            s.next = end_of_chain;
            fat_error = 0;
            return nullptr;
        }
    }
    *cluster = s.current;
    *offset = s.position;
    ++slots_read;
    unsigned char* e = s.buffer.data() + s.position;
    s.position += 32;
    if (s.survey)
        note_slot(*s.survey, e, s.current, *offset);
    return e;
}

// The record's lookup cache, made when it has none.
lookup_cache& cache_of(int record)
{
    volume_record& r = volume_table[record];
    if (!r.cache) {
        r.cache = new lookup_cache;
        r.flags |= rec_own_cache;
    }
    return *r.cache;
}

// Whether the record's cache may answer for the drive now.
bool cache_valid(int record)
{
    const volume_record& r = volume_table[record];
    return r.cache && r.cache->generation == directory_generation(r.drive) &&
           r.cache->long_names == ((r.flags & rec_long_names) != 0);
}

// Sets the cache path to dir (stored names) and the entry read last.
void cache_entry(int record, const std::string& dir, uint32_t parent, const fat_dirent& d, unsigned generation)
{
    lookup_cache& c = cache_of(record);
    std::string path = dir.empty() ? std::string(d.name) : dir + "\\" + d.name;
    if (path.size() >= sizeof c.path) {
        c.path[0] = 0;
        c.generation = 0;
        return;
    }
    std::memcpy(c.path, path.c_str(), path.size() + 1);
    std::memcpy(c.entry, d.entry, 32);
    c.entry_cluster = d.cluster;
    c.entry_offset = d.position;
    c.parent_cluster = parent;
    c.run_valid = d.run_valid;
    c.run_cluster = d.run_cluster;
    c.run_offset = d.run_offset;
    c.long_names = (volume_table[record].flags & rec_long_names) != 0;
    c.generation = generation;
}

// The directory cluster a stream reads, 0 for the root.
uint32_t stream_cluster(const fat_dir_stream& s)
{
    const volume_record& r = volume_table[s.record];
    bool root = r.flags & rec_fat32 ? s.start == r.root_cluster : s.start == root_pseudo + r.root_start;
    return root ? 0 : s.start;
}

}  // namespace

// Forgets the current directories and the indexes (tests start from nothing).
void reset_directory_state()
{
    for (std::string& d : drive_cwd_table)
        d.clear();
    fat_current_drive = 0;
    first_use = true;
    index_reset();
}

namespace {

// LENGTH less the trailing blanks and dots of NAME's last component, which
// names ignore unless that component is "." or "..".
size_t trimmed_length(const char* name, size_t length)
{
    size_t last = 0;
    for (size_t i = 0; i < length; i += char_length(name + i))
        if (name[i] == '\\')
            last = i + 1;
    std::string_view tail(name + last, length - last);
    if (tail != "." && tail != "..")
        while (length > last) {
            size_t k = last_char(name, last, length);
            if (k != length - 1 || (name[k] != ' ' && name[k] != '.'))
                break;
            --length;
        }
    return length;
}

}  // namespace

// The key of a name: single bytes with a-z in upper case, and for each
// double-byte character a 0 byte and its code after the variant table; a
// wanted name loses its trailing blanks and dots as names_match ignores them.
std::string match_key(const char* name, size_t length, bool wanted)
{
    if (wanted) {
        length = trimmed_length(name, length);
    } else {
        length = std::strlen(name);
    }
    std::string key;
    key.reserve(length + 4);
    for (size_t i = 0; i < length;) {
        if (is_double_byte(name + i)) {
            unsigned code = normalise_variant(byte(name, i) << 8 | byte(name, i + 1), false);
            key += '\0';
            key += static_cast<char>(code >> 8);
            key += static_cast<char>(code & 0xFF);
            i += 2;
            continue;
        }
        unsigned char c = byte(name, i++);
        key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return key;
}

// The drive of a path and its absolute form.
int resolve_path(const char* path, bool keep_last_dot, char* out)
{
    if (!path) {
        fat_error = ENOENT;
        return -1;
    }
    int letter = 0;
    const char* rest = path;
    if (((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':') {
        letter = path[0];
        rest = path + 2;
    } else if (fat_current_drive) {
        letter = fat_current_drive;
    } else {
        fat_error = ENOENT;
        return -1;
    }
    if (first_use) {
        first_use = false;
        for (std::string& d : drive_cwd_table)
            d.clear();
        fat_current_drive = letter;
    }
    std::string result;
    if (!is_separator(rest[0]))
        add_components(result, drive_cwd_table[(letter | 0x20) - 'a'].c_str(), false);
    add_components(result, rest, keep_last_dot);
    if (result.empty())
        result = "\\";
    if (result.size() > max_resolved) {
        fat_error = ERANGE;
        return -1;
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return letter;
}

// Compares a name with a stored name: single-byte letters without regard to
// case, double-byte characters after the variant table.
bool names_match(const char* name, size_t length, const char* stored, bool prefix)
{
    length = trimmed_length(name, length);
    size_t i = 0, j = 0;
    while (i < length) {
        if (is_double_byte(name + i)) {
            if (!stored[j] || !is_double_byte(stored + j))
                return false;
            unsigned a = normalise_variant(byte(name, i) << 8 | byte(name, i + 1), false);
            unsigned b = normalise_variant(byte(stored, j) << 8 | byte(stored, j + 1), false);
            if (a != b)
                return false;
            i += 2;
            j += 2;
            continue;
        }
        unsigned char a = byte(name, i), b = byte(stored, j);
        if (!b)
            return false;
        if (a >= 'a' && a <= 'z')
            a = static_cast<unsigned char>(a - 32);
        if (b >= 'a' && b <= 'z')
            b = static_cast<unsigned char>(b - 32);
        if (a != b || is_double_byte(stored + j))
            return false;
        ++i;
        ++j;
    }
    return stored[j] == 0 || (prefix && stored[j] == '\\');
}

// The 8.3 form of a name; false when the name cannot have one.
bool make_short_name(const char* name, size_t length, unsigned sequence, unsigned char out[11], bool* lossy)
{
    std::memset(out, ' ', 11);
    *lossy = false;
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) {
        std::memcpy(out, name, length);
        return true;
    }
    while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '.'))
        --length;
    if (length == 0)
        return false;
    size_t dot = length;
    for (size_t i = 0; i < length; i += char_length(name + i))
        if (name[i] == '.')
            dot = i;
    size_t base_length = 0, ext_length = 0;
    bool base_full = false, ext_full = false;
    for (size_t i = 0; i < length;) {
        bool in_ext = i > dot || (dot < length && i == dot);
        if (i == dot) {
            ++i;
            continue;
        }
        unsigned char* part = in_ext ? out + 8 : out;
        size_t& used = in_ext ? ext_length : base_length;
        bool& full = in_ext ? ext_full : base_full;
        size_t room = full ? used : in_ext ? 3 : 8;
        if (is_double_byte(name + i)) {
            unsigned code = normalise_variant(byte(name, i) << 8 | byte(name, i + 1), sequence >= 1);
            if ((code & 0xFF) == '\\' || (code & 0xFF) == '|') {
                // A trail byte that checkers take for a forbidden character.
                if (used < room)
                    part[used++] = '_';
                *lossy = true;
                i += 2;
                continue;
            }
            if (used + 2 <= room) {
                part[used++] = static_cast<unsigned char>(code >> 8);
                part[used++] = static_cast<unsigned char>(code);
            } else {
                *lossy = true;  // never half a character
                full = true;
            }
            i += 2;
            continue;
        }
        unsigned char c = byte(name, i++);
        if (c < 0x20 || std::strchr("\\/:*?\"<>|", c))
            return false;
        if (c == ' ' || c == '.') {
            *lossy = true;
            continue;
        }
        if (std::strchr("+,;=[]", c)) {
            c = '_';
            *lossy = true;
        }
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 32);
        if (used < room)
            part[used++] = c;
        else
            *lossy = true;
    }
    if (sequence >= 2 || (sequence == 1 && *lossy)) {
        char digits[12];
        int n = std::snprintf(digits, sizeof digits, "%u", sequence > 9999999 ? 9999999 : sequence);
        size_t limit = 7 - static_cast<size_t>(n), keep = 0;
        // The tail goes after the last whole character that ends within the limit.
        for (size_t i = 0; i < base_length;) {
            size_t w = is_lead_byte(out[i]) && i + 1 < base_length ? 2 : 1;
            if (i + w > limit)
                break;
            i += w;
            if (out[i - 1] != ' ')
                keep = i;
        }
        std::memset(out + keep, ' ', 8 - keep);
        out[keep] = '~';
        std::memcpy(out + keep + 1, digits, static_cast<size_t>(n));
        base_length = keep + 1 + static_cast<size_t>(n);
    }
    if (base_length == 0 || out[0] == ' ')
        return false;  // an empty basis (".profile" without a tail)
    if (out[0] == 0xE5)
        out[0] = 0x05;
    return true;
}

// The checksum of an 11-byte short name.
unsigned char short_checksum(const unsigned char name[11])
{
    unsigned char sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = static_cast<unsigned char>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

// BASE.EXT from the 11 bytes of an entry.
void format_short_name(const unsigned char* e, char* out)
{
    size_t n = 0;
    for (int i = 0; i < 8 && e[i] != ' '; ++i)
        out[n++] = static_cast<char>(i == 0 && e[0] == 0x05 ? 0xE5 : e[i]);
    if (e[8] != ' ') {
        out[n++] = '.';
        for (int i = 8; i < 11 && e[i] != ' '; ++i)
            out[n++] = static_cast<char>(e[i]);
    }
    out[n] = 0;
}

// First cluster of an entry; the high half counts only on FAT32.
uint32_t entry_cluster(const volume_record& r, const unsigned char* e)
{
    uint32_t c = load16(e + 26);
    if (r.flags & rec_fat32)
        c |= static_cast<uint32_t>(load16(e + 20)) << 16;
    return c;
}

void set_entry_cluster(const volume_record& r, unsigned char* e, uint32_t cluster)
{
    store16(e + 26, cluster & 0xFFFF);
    store16(e + 20, r.flags & rec_fat32 ? cluster >> 16 : 0);
}

// Stores time and date words; returns the stamp's milliseconds.
int stamp_entry(unsigned char* place, int64_t time)
{
    int ms = 0;
    bool now = time == -1;
    if (now) {
        int64_t t = host::time_now_ms();
        time = t / 1000;
        ms = static_cast<int>(t % 1000);
    }
    unsigned date, packed;
    time_to_stamp(time, &date, &packed);
    if (now && packed == 0)
        packed = 1;
    store16(place, packed);
    store16(place + 2, date);
    if (now && (time & 1))
        ms += 1000;  // the packed seconds count in steps of two
    return now ? ms : 0;
}

// Positions a stream at the start of a directory.
void stream_start(fat_dir_stream& s, int record, uint32_t start)
{
    const volume_record& r = volume_table[record];
    s.record = record;
    s.start = directory_start(r, start);
    s.loaded = false;
    s.position = 0;
    s.steps = 0;
    s.loop = loop_check{};
    s.failure = 0;
    s.cluster_bytes = 0;
}

namespace {

// A name searched for: only an entry it names is reported.
struct name_filter {
    const char* name;
    size_t length;
    bool match_short;  // the 8.3 name of an entry with a long name counts too
};

// Reads entries until one is reported: any entry, or with a filter the first
// the filter's name names (volume labels skipped); nullptr at the end
// (fat_error 0) or on a failure.  A survey on the stream is carried on past
// the end mark to the end of the directory's clusters.
fat_dirent* scan_entries(fat_dir_stream& s, const name_filter* want)
{
    volume_record& r = volume_table[s.record];
    bool long_names = r.flags & rec_long_names;
    long_name_gather g;
    uint32_t cluster, offset;
    char short_text[13], long_text[256];
    while (unsigned char* e = next_slot(s, &cluster, &offset)) {
        if (e[0] == 0) {
            if (s.survey) {
                while (next_slot(s, &cluster, &offset)) {
                }
                s.survey->complete = fat_error == 0;
            }
            s.position = s.cluster_bytes;
            s.next = end_of_chain;
            fat_error = 0;
            table_close();
            if (r.cache)
                r.cache->generation = 0;
            return nullptr;
        }
        if (e[0] == 0xE5) {
            g.active = false;
            continue;
        }
        if (e[11] == 0x0F) {
            unsigned ord = e[0] & 0x3F;
            if (g.active && !(e[0] & 0x40) && ord + 1 == g.ordinal && e[13] == g.checksum) {
                g.ordinal = ord;
            } else if (e[0] & 0x40 && ord >= 1 && ord <= 20) {
                // A run's units are all written before they are read: no need to clear them.
                g.active = true;
                g.ordinal = ord;
                g.count = ord;
                g.checksum = e[13];
                g.cluster = cluster;
                g.offset = offset;
            } else {
                g.active = false;
                continue;
            }
            if (long_names) {
                static const int at[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
                for (int k = 0; k < 13; ++k)
                    g.units[(ord - 1) * 13 + k] = static_cast<uint16_t>(load16(e + at[k]));
            }
            continue;
        }
        format_short_name(e, short_text);
        if (e[0] != '.' && (e[11] & 0x18) != 0x08) {
            // Known from now on as the start of a chain (claimed by no other).
            uint32_t first = entry_cluster(r, e);
            if (first)
                claim_cluster(s.record, first, first);
        }
        bool have_long = g.active && g.ordinal == 1 && g.checksum == short_checksum(e);
        bool shown = have_long && long_names && units_to_local(g.units, g.count * 13, long_text);
        if (want) {
            bool named = (e[11] & 0x18) != 0x08 &&
                         (names_match(want->name, want->length, shown ? long_text : short_text, false) ||
                          (want->match_short && shown && names_match(want->name, want->length, short_text, false)));
            if (!named) {
                g.active = false;
                continue;
            }
        }
        fat_dirent& d = current_dirent;
        d = fat_dirent{};
        std::memcpy(d.entry, e, 32);
        d.cluster = cluster;
        d.position = offset;
        if (shown) {
            std::memcpy(d.name, long_text, std::strlen(long_text) + 1);
            std::memcpy(d.short_name, short_text, sizeof short_text);
        } else {
            std::memcpy(d.name, short_text, sizeof short_text);
        }
        d.span = 32 * (1 + (have_long ? g.count : 0));
        d.run_valid = have_long;
        d.run_cluster = g.cluster;
        d.run_offset = g.offset;
        if (s.cache_entries)
            cache_entry(s.record, s.dir_path, stream_cluster(s), d, s.generation);
        table_close();
        return &d;
    }
    if (s.survey)
        s.survey->complete = fat_error == 0;
    table_close();
    if (r.cache)
        r.cache->generation = 0;
    return nullptr;
}

}  // namespace

// Reads the next entry of a directory; nullptr at the end (fat_error 0) or on a failure.
fat_dirent* read_dir_entry(fat_dir_stream& s)
{
    return scan_entries(s, nullptr);
}

// Reads a directory until an entry of the name; 0, or -1 (ENOENT or the read error).
int find_dir_entry(fat_dir_stream& s, const char* name, size_t length, bool match_short)
{
    bool caching = s.cache_entries;
    s.cache_entries = false;  // only the entry found goes into the lookup cache
    struct restore {
        fat_dir_stream& s;
        bool value;
        ~restore() { s.cache_entries = value; }
    } keep{s, caching};
    const volume_record& r = volume_table[s.record];
    char wanted[16];
    if (!(r.flags & rec_long_names)) {
        unsigned char short_form[11];
        bool lossy;
        if (!make_short_name(name, length, 0, short_form, &lossy)) {
            fat_error = ENOENT;
            return -1;
        }
        format_short_name(short_form, wanted);
        name = wanted;
        length = std::strlen(wanted);
    }
    // From the start of a large directory searched before, its index answers.
    bool from_start = !s.loaded && s.position == 0 && !match_short;
    if (from_start) {
        int found = index_search(s, name, length);
        if (found == 0) {
            cache_entry(s.record, s.dir_path, stream_cluster(s), current_dirent, directory_generation(r.drive));
            return 0;
        }
        if (found == -1) {
            if (fat_error == 0)
                fat_error = ENOENT;
            return -1;
        }
    }
    long before = slots_read;
    name_filter want{name, length, match_short};
    fat_dirent* d = scan_entries(s, &want);
    int error = fat_error;
    if (from_start)
        index_note_search(s, slots_read - before);
    if (d) {
        cache_entry(s.record, s.dir_path, stream_cluster(s), *d, s.generation);
        return 0;
    }
    fat_error = error == 0 ? ENOENT : error;
    return -1;
}

// Walks the components of a resolved directory path.
int walk_directory(int record, const char* dir, bool match_short, uint32_t* start, char* real, size_t real_size)
{
    volume_record& r = volume_table[record];
    uint32_t cluster = 0;
    std::string stored;
    const char* p = dir[0] == '\\' ? dir + 1 : dir;
    // Continue from the cached entry when it is a directory on the way.
    if (!real && cache_valid(record) && r.cache->path[0] && is_dir_entry(r.cache->entry) &&
        names_match(r.cache->path, std::strlen(r.cache->path), p, true)) {
        size_t depth = 1;
        for (const char* q = r.cache->path; *q; q += char_length(q))
            depth += *q == '\\';
        const char* q = p;
        for (size_t k = 0; k < depth; ++k) {
            if (k > 0 && *q == '\\')
                ++q;
            while (*q && *q != '\\')
                q += char_length(q);
        }
        stored = r.cache->path;
        cluster = entry_cluster(r, r.cache->entry);
        p = *q == '\\' ? q + 1 : q;
    }
    fat_dir_stream s;
    while (*p) {
        const char* end = p;
        while (*end && *end != '\\')
            end += char_length(end);
        stream_start(s, record, cluster);
        s.dir_path = stored;
        if (find_dir_entry(s, p, static_cast<size_t>(end - p), match_short) < 0)
            return -1;
        if (!is_dir_entry(current_dirent.entry)) {
            fat_error = ENOENT;
            return -1;
        }
        if (real) {
            const char* name = current_dirent.name;
            if (!match_short && current_dirent.short_name[0])
                name = current_dirent.short_name;
            size_t used = std::strlen(real), add = std::strlen(name) + 1;
            if (used + add >= real_size) {
                fat_error = ERANGE;
                return -1;
            }
            real[used] = '\\';
            std::memcpy(real + used + 1, name, add);
        }
        if (!stored.empty())
            stored += '\\';
        stored += current_dirent.name;
        cluster = entry_cluster(r, current_dirent.entry);
        p = *end ? end + 1 : end;
    }
    *start = cluster;
    return 0;
}

// Looks a path up; the record stays mounted for the caller (out.record).
int lookup_path(const char* path, lookup_result& out)
{
    out = lookup_result{};
    int letter = resolve_path(path, true, out.resolved);
    if (letter < 0)
        return -1;
    out.letter = letter;
    int record = fat_mount(letter);
    if (record < 0)
        return -1;
    out.record = record;
    volume_record& r = volume_table[record];
    const char* rel = out.resolved + 1;
    // The root has no "." and ".." entries on disk; both name the root
    // itself there, as ".." never climbs above a drive's root.
    if (!std::strcmp(rel, ".") || !std::strcmp(rel, ".."))
        rel += std::strlen(rel);
    if (!*rel) {
        // The root: an entry marked as a directory.
        lookup_cache& c = cache_of(record);
        c = lookup_cache{};
        std::memset(c.entry, ' ', 11);
        c.entry[0] = '.';
        c.entry[11] = 0x10;
        std::memset(c.entry + 12, 0, 20);
        out.found = out.parent_found = true;
        out.last = rel;
        return 0;
    }
    if (cache_valid(record) && names_match(rel, std::strlen(rel), r.cache->path, false)) {
        out.found = out.parent_found = true;
        out.parent_start = r.cache->parent_cluster;
        size_t cut = 0;
        for (size_t i = 0; rel[i]; i += char_length(rel + i))
            if (rel[i] == '\\')
                cut = i + 1;
        out.last = rel + cut;
        return 0;
    }
    // The parent directory, then the last component in it.
    size_t cut = 0;
    for (size_t i = 0; rel[i]; i += char_length(rel + i))
        if (rel[i] == '\\')
            cut = i + 1;
    out.last = rel + cut;
    std::string parent(rel, cut ? cut - 1 : 0);
    uint32_t start;
    if (walk_directory(record, parent.c_str(), false, &start, nullptr, 0) < 0)
        return -1;
    out.parent_start = start;
    out.parent_found = true;
    if (cut == 0 && (!std::strcmp(out.last, ".") || !std::strcmp(out.last, ".."))) {
        fat_error = ENOENT;
        return -1;
    }
    fat_dir_stream s;
    stream_start(s, record, start);
    s.dir_path = parent;
    // A search that fails has seen the whole directory: it notes what the
    // making of the name there needs (the short name the entry would get first).
    dir_survey& v = out.survey;
    v.record = record;
    v.start = s.start;
    v.generation = directory_generation(r.drive);
    bool lossy;
    v.probe_valid = make_short_name(out.last, std::strlen(out.last), r.flags & rec_long_names ? 1 : 0, v.probe, &lossy);
    s.survey = &v;
    if (find_dir_entry(s, out.last, std::strlen(out.last), false) < 0)
        return -1;
    v.complete = false;
    out.found = true;
    return 0;
}

// Writes 32 bytes at a location of a directory.
int write_dir_slot(int record, uint32_t cluster, uint32_t offset, const unsigned char* bytes)
{
    const volume_record& r = volume_table[record];
    uint32_t first = cluster_sector(record, cluster);
    if (first == 0) {
        if (fat_error == 0)
            fat_error = ENODEV;
        return -1;
    }
    uint32_t sector = first + offset / r.bytes_per_sector;
    std::vector<unsigned char> buf(r.bytes_per_sector);
    if (read_sectors(record, sector, buf.data(), 1) < 0)
        return -1;
    unsigned char* slot = buf.data() + offset % r.bytes_per_sector;
    // Names and the use of slots lie in the first 11 bytes of a short entry
    // and in whether it is a long-name entry or a volume label; the other
    // attributes name nothing.
    auto kind = [](unsigned char a) { return a == 0x0F ? 2 : (a & 0x18) == 0x08 ? 1 : 0; };
    bool same_names = slot[11] != 0x0F && !std::memcmp(slot, bytes, 11) && kind(slot[11]) == kind(bytes[11]);
    std::memcpy(slot, bytes, 32);
    unsigned before = directory_generation(r.drive);
    directory_changed(r.drive);
    if (write_sectors(record, sector, buf.data(), 1) < 0)
        return -1;
    if (same_names)
        index_carry(r.drive, before);
    return 0;
}

// Writes the record's cached entry back to its place.
int write_entry(int record)
{
    lookup_cache& c = cache_of(record);
    if (write_dir_slot(record, c.entry_cluster, c.entry_offset, c.entry) < 0)
        return -1;
    c.generation = directory_generation(volume_table[record].drive);
    return 0;
}

// Marks the cached entry deleted, then its long-name entries.
int delete_entry(int record)
{
    lookup_cache& c = cache_of(record);
    const volume_record& r = volume_table[record];
    deleted_entry gone;
    gone.record = record;
    gone.dir_start = directory_start(r, c.parent_cluster);
    gone.generation_before = directory_generation(r.drive);
    gone.short_cluster = c.entry_cluster;
    gone.short_offset = c.entry_offset;
    gone.run_valid = c.run_valid;
    gone.run_cluster = c.run_cluster;
    gone.run_offset = c.run_offset;
    unsigned char sum = short_checksum(c.entry);
    unsigned char dead[32];
    std::memcpy(dead, c.entry, 32);
    dead[0] = 0xE5;
    if (write_dir_slot(record, c.entry_cluster, c.entry_offset, dead) < 0)
        return -1;
    if (c.run_valid) {
        // The run from its first entry up to the short entry.
        uint32_t cluster = c.run_cluster, offset = c.run_offset;
        std::vector<unsigned char> buf(r.bytes_per_sector);
        gone.whole = false;
        for (int k = 0; k < 21; ++k) {
            if (cluster == c.entry_cluster && offset == c.entry_offset) {
                gone.whole = true;
                break;
            }
            uint32_t first = cluster_sector(record, cluster);
            if (first == 0)
                return -1;
            uint32_t sector = first + offset / r.bytes_per_sector;
            if (read_sectors(record, sector, buf.data(), 1) < 0)
                return -1;
            unsigned char* e = buf.data() + offset % r.bytes_per_sector;
            if (e[0] == 0 || e[0] == 0xE5 || e[11] != 0x0F || e[13] != sum)
                break;
            e[0] = 0xE5;
            directory_changed(r.drive);
            if (write_sectors(record, sector, buf.data(), 1) < 0)
                return -1;
            offset += 32;
            if (offset >= piece_bytes(record, cluster)) {
                int64_t nx = following(record, cluster);
                if (nx < 0 || nx == end_of_chain)
                    break;
                cluster = static_cast<uint32_t>(nx);
                offset = 0;
            }
        }
    }
    index_entry_deleted(gone);
    return 0;
}

// Makes the entries of a new name in the parent found by lookup_path.
int create_entry(lookup_result& at, unsigned mode)
{
    int record = at.record;
    volume_record& r = volume_table[record];
    const char* name = at.last;
    size_t length = std::strlen(name);
    if (length == 0) {
        fat_error = EEXIST;
        return -1;
    }
    if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) {
        fat_error = EACCES;
        return -1;
    }
    bool long_names = r.flags & rec_long_names;
    uint32_t dir_start = directory_start(r, at.parent_start);
    while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '.'))
        --length;
    // The long name in UTF-16.
    uint16_t units[256];
    unsigned n = 0;
    bool single_bytes = true;
    if (long_names) {
        for (size_t i = 0; i < length;) {
            unsigned code;
            if (is_double_byte(name + i)) {
                code = byte(name, i) << 8 | byte(name, i + 1);
                i += 2;
                single_bytes = false;
            } else {
                code = byte(name, i++);
                if (code >= 0x80)
                    single_bytes = false;
            }
            unsigned u = to_unicode(code);
            if (u == unicode_failure && code != 0x81AC) {
                table_close();
                fat_error = EACCES;  // no Unicode form
                return -1;
            }
            if (n == 255) {
                table_close();
                fat_error = ERANGE;
                return -1;
            }
            units[n++] = static_cast<uint16_t>(u);
        }
        table_close();
    }
    unsigned sequence = long_names ? 1 : 0;
    unsigned char short_form[11];
    bool lossy;
    unsigned lfn_entries = 0;
    unsigned char sum = 0;
    uint32_t run_cluster = 0, run_offset = 0, last_cluster = 0;
    unsigned run_length = 0;
    bool found_room = false, at_end = false, touches_end = false;
    for (;;) {
        if (!make_short_name(name, length, sequence, short_form, &lossy)) {
            fat_error = EACCES;
            return -1;
        }
        if (sequence <= 1) {
            char base[9] = {};
            std::memcpy(base, short_form, 8);
            static const char* const devices[] = {"CON     ", "AUX     ", "PRN     ", "CLOCK$  ", "CONFIG$ ", "NUL     "};
            bool device = false;
            for (const char* d : devices)
                device = device || !std::memcmp(base, d, 8);
            if ((!std::memcmp(base, "COM", 3) || !std::memcmp(base, "LPT", 3)) && base[3] >= '1' && base[3] <= '9' &&
                !std::memcmp(base + 4, "    ", 4))
                device = true;
            if (device) {
                fat_error = EINVAL;
                return -1;
            }
        }
        char shown[13];
        format_short_name(short_form, shown);
        bool exact = single_bytes && std::strlen(shown) == length && !std::memcmp(shown, name, length);
        lfn_entries = long_names && !exact ? (n + 12) / 13 : 0;
        sum = short_checksum(short_form);
        unsigned needed = lfn_entries + 1;
        found_room = at_end = touches_end = false;
        run_length = 0;
        // The lookup that did not find the name went through the directory
        // already, or the directory's index knows it.
        const dir_survey& v = at.survey;
        dir_survey from_index;
        bool surveyed = v.complete && v.record == record && v.start == dir_start &&
                        v.generation == directory_generation(r.drive) && v.probe_valid &&
                        !std::memcmp(v.probe, short_form, 11);
        if (!surveyed && index_survey(record, dir_start, short_form, from_index)) {
            at.survey = from_index;
            surveyed = true;
        }
        if (surveyed) {
            if (!v.probe_taken) {
                if (v.first_run[needed].found) {
                    found_room = true;
                    touches_end = v.first_run[needed].touches_end;
                    run_cluster = v.first_run[needed].cluster;
                    run_offset = v.first_run[needed].offset;
                } else {
                    run_cluster = v.run_cluster;
                    run_offset = v.run_offset;
                    run_length = v.run_length;
                    at_end = touches_end = true;
                }
                last_cluster = v.last_cluster;
                break;
            }
            if (!long_names || ++sequence > 999999) {
                fat_error = EEXIST;
                return -1;
            }
            continue;
        }
        // One pass over the directory: a clash, and room for the entries.
        fat_dir_stream s;
        stream_start(s, record, at.parent_start);
        bool clash = false, ended = false;
        uint32_t cluster, offset;
        while (unsigned char* e = next_slot(s, &cluster, &offset)) {
            last_cluster = cluster;
            bool free_slot = ended || e[0] == 0 || e[0] == 0xE5;
            if (e[0] == 0 && !ended)
                ended = true;
            if (!ended && e[0] != 0xE5 && e[11] != 0x0F && !std::memcmp(e, short_form, 11)) {
                clash = true;
                break;
            }
            if (found_room)
                continue;
            if (free_slot) {
                if (run_length++ == 0) {
                    run_cluster = cluster;
                    run_offset = offset;
                }
                if (run_length >= needed) {
                    found_room = true;
                    touches_end = ended;
                }
            } else {
                run_length = 0;
            }
        }
        if (!clash && fat_error != 0)
            return -1;
        if (!clash) {
            at_end = !found_room;  // the trailing run (maybe empty) goes on in new clusters
            touches_end = touches_end || at_end;
            break;
        }
        if (!long_names) {
            fat_error = EEXIST;
            return -1;
        }
        ++sequence;
        if (sequence > 999999) {
            fat_error = EEXIST;
            return -1;
        }
    }
    // The entries: long-name ones first, from the highest ordinal down.
    std::vector<std::array<unsigned char, 32>> entries;
    for (unsigned k = lfn_entries; k >= 1; --k) {
        std::array<unsigned char, 32> e{};
        e[0] = static_cast<unsigned char>(k | (k == lfn_entries ? 0x40 : 0));
        e[11] = 0x0F;
        e[13] = sum;
        static const int at_unit[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int j = 0; j < 13; ++j) {
            unsigned idx = (k - 1) * 13 + static_cast<unsigned>(j);
            store16(e.data() + at_unit[j], idx < n ? units[idx] : idx == n ? 0x0000 : 0xFFFF);
        }
        entries.push_back(e);
    }
    std::array<unsigned char, 32> se{};
    std::memcpy(se.data(), short_form, 11);
    se[11] = static_cast<unsigned char>(mode_to_attributes(mode & 0777) | 0x20);
    int ms = stamp_entry(se.data() + 22, -1);
    if (long_names) {
        std::memcpy(se.data() + 14, se.data() + 22, 4);
        std::memcpy(se.data() + 18, se.data() + 24, 2);
        se[13] = static_cast<unsigned char>(ms / 10);
    }
    entries.push_back(se);
    // Write them one by one, extending the directory when it is full.
    made_entry made;
    made.record = record;
    made.dir_start = dir_start;
    made.generation_before = directory_generation(r.drive);
    uint32_t cluster = run_cluster, offset = run_offset;
    if (at_end && run_length == 0) {
        if (!(r.flags & rec_fat32) && last_cluster >= root_pseudo) {
            fat_error = ENOSPC;
            return -1;
        }
        int64_t c = allocate_cluster(record, last_cluster, true);
        if (c < 0)
            return -1;
        cluster = static_cast<uint32_t>(c);
        offset = 0;
        run_cluster = cluster;
        run_offset = 0;
        made.new_clusters.push_back(cluster);
    }
    for (size_t k = 0; k < entries.size(); ++k) {
        if (k > 0) {
            offset += 32;
            if (offset >= piece_bytes(record, cluster)) {
                int64_t nx = following(record, cluster);
                if (nx < 0)
                    return -1;
                if (nx == end_of_chain) {
                    if (!(r.flags & rec_fat32) && cluster >= root_pseudo) {
                        fat_error = ENOSPC;
                        return -1;
                    }
                    int64_t c = allocate_cluster(record, cluster, true);
                    if (c < 0)
                        return -1;
                    nx = c;
                    made.new_clusters.push_back(static_cast<uint32_t>(c));
                }
                cluster = static_cast<uint32_t>(nx);
                offset = 0;
            }
        }
        if (write_dir_slot(record, cluster, offset, entries[k].data()) < 0)
            return -1;
    }
    // Entries written into the space after the end must be followed by an end mark.
    if (touches_end) {
        uint32_t c2 = cluster, o2 = offset + 32;
        if (o2 < piece_bytes(record, c2)) {
            uint32_t sector = cluster_sector(record, c2) + o2 / r.bytes_per_sector;
            std::vector<unsigned char> buf(r.bytes_per_sector);
            if (read_sectors(record, sector, buf.data(), 1) < 0)
                return -1;
            if (buf[o2 % r.bytes_per_sector] != 0) {
                static const unsigned char zero[32] = {};
                if (write_dir_slot(record, c2, o2, zero) < 0)
                    return -1;
            }
        }
    }
    if (flush_fat(record) < 0)
        return -1;
    made.first_cluster = run_cluster;
    made.first_offset = run_offset;
    made.count = static_cast<unsigned>(entries.size());
    made.touches_end = touches_end;
    std::memcpy(made.short_form, short_form, 11);
    made.attributes = se[11];
    made.units = units;
    made.unit_count = n;
    made.long_entries = lfn_entries;
    index_entry_made(made);
    // The record's cache now holds the new entry.
    lookup_cache& c = cache_of(record);
    std::string path(at.resolved + 1, static_cast<size_t>(at.last - (at.resolved + 1)));
    char stored[256];
    if (lfn_entries) {
        std::memcpy(stored, name, length);
        stored[length] = 0;
    } else {
        format_short_name(short_form, stored);
    }
    path += stored;
    if (path.size() < sizeof c.path)
        std::memcpy(c.path, path.c_str(), path.size() + 1);
    else
        c.path[0] = 0;
    std::memcpy(c.entry, se.data(), 32);
    c.entry_cluster = cluster;
    c.entry_offset = offset;
    c.run_valid = lfn_entries > 0;
    c.run_cluster = run_cluster;  // where the first entry was written
    c.run_offset = run_offset;
    c.parent_cluster = at.parent_start;
    c.long_names = long_names;
    c.generation = directory_generation(r.drive);
    return 0;
}

}  // namespace rawfat
