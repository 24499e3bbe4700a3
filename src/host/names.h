// Names of host directory entries as the program sees them: the CP932 form
// shown for each host name (its long form, or its 8.3 alias when it has no
// CP932 form, does not survive the trip, or holds "\" or ":"), the 8.3
// aliases of a directory, case-insensitive comparison, wild-card matching,
// and the resolution of one DOS component to the host entry it names.
//
// A directory's names are read once into a listing that is cached, keyed by
// the directory's identity (device, inode) and its change times; listing and
// lookup are linear in the directory's size, never a rescan per name.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/files.h"

namespace host {

// ---- comparison without regard to case ----

// Single-byte letters folded to upper case; the second byte of a
// double-byte character is never folded.
std::string fold_name(std::string_view cp932);
bool same_name_folded(std::string_view a, std::string_view b);

struct folded_hash {
    size_t operator()(std::string_view s) const;
};
struct folded_equal {
    bool operator()(std::string_view a, std::string_view b) const { return same_name_folded(a, b); }
};

// ---- 8.3 names ----

// An upper-case name that fits 8.3 with valid characters ("README.TXT",
// "A~1"): such a host name is its own alias.
bool is_valid_short_name(std::string_view cp932);
// The 8.3 aliases of a directory's host names (UTF-8), in the same order:
// basis name, then "~N" tails, then a hash form after four collisions;
// unique, deterministic, independent of the order of `names`.
std::vector<std::string> make_aliases(const std::vector<std::string>& names);
// The name a plain 8.3 service gives a new entry: upper case, the base cut
// to 8 bytes and the extension to 3 (never splitting a double-byte character).
std::string short_form_of_new_name(std::string_view cp932);

// ---- wild cards ----

// "*" any run, "?" one character (a double-byte character counts one);
// "*.*" matches every name.  Without regard to case.
bool match_long_pattern(std::string_view pattern, std::string_view name);
// The plain service's 8.3 matching: pattern and name compared field by
// field, base (8) and extension (3), "*" filling its field with "?".
bool match_short_pattern(std::string_view pattern, std::string_view name);

// ---- listings ----

struct listed_name {
    std::string host;        // the entry's name on the host, bytes as they are
    std::string display;     // CP932 name the program sees in long form
    std::string alias;       // 8.3 alias (CP932); empty until the listing's aliases are made
    unsigned char type = 0;  // DT_* of the host listing (DT_UNKNOWN possible)
    bool gone = false;       // removed through this layer since the listing was read
};

struct dir_listing {
    uint64_t dev = 0, ino = 0;
    int64_t mtime_ns = 0, ctime_ns = 0;
    bool trusted = true;       // false: read so soon after a change that the times may not show the next
    bool aliases_ready = false;
    size_t shown_as_alias = 0;  // entries whose display form is their alias
    std::deque<listed_name> entries;  // without "." and ".."; a deque, so the keys below stay valid
    std::unordered_multimap<std::string_view, uint32_t, folded_hash, folded_equal> by_display;
    std::unordered_map<std::string_view, uint32_t, folded_hash, folded_equal> by_alias;
    std::unordered_map<std::string_view, uint32_t> by_host;
};

// The listing of a host directory, from the cache when the directory has
// not changed; with `need_aliases` its aliases are made first if entries
// came or went since.  nullptr with errno set when it cannot be read.
std::shared_ptr<const dir_listing> read_listing(const std::string& host_dir, bool need_aliases = true);
// Tells the cache about an entry made or removed through this layer, so a
// directory being filled is not read again for every new name.
void note_added(const std::string& host_dir, const std::string& host_name, unsigned char type);
void note_removed(const std::string& host_dir, const std::string& host_name);
// Drops the cached listing of a directory.
void forget_listing(const std::string& host_dir);
void forget_all_listings();

// The entry a DOS component names: long_names match the display form
// exactly, then without regard to case, then the alias; short_names the
// alias only (without regard to case).  nullptr when none.  The listing
// must have its aliases when the component holds "~" or in short_names
// (an alias without "~" is always some entry's display form folded).
const listed_name* find_component(const dir_listing& listing, std::string_view component, name_mode mode);
const listed_name* find_host_name(const dir_listing& listing, std::string_view host_name);

// Resolves one DOS component in a host directory.  1: found, `host_name` is
// the entry's name; 0: no such entry, `host_name` is the name a new entry
// would get (dos_invalid_name failure instead when it has no host form);
// -1: the directory cannot be read (errno, dos_error() set).
int resolve_component(const std::string& host_dir, std::string_view component, name_mode mode,
                      std::string& host_name);
// The name the program sees for a host entry of a directory (its display
// form, or its alias in short_names).  -1 when the directory cannot be read;
// an entry not in the listing is converted as it stands (0), failing with
// dos_invalid_name when it has no CP932 form.
int program_name_of(const std::string& host_dir, const std::string& host_name, name_mode mode, std::string& out);

// "dir" + "/" + "name", without doubling the root's "/".
std::string join_host(const std::string& dir, std::string_view name);

}  // namespace host
