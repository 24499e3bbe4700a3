// Names of host directory entries as the program sees them: the CP932 form
// shown for each host name (its long form, or its 8.3 alias when it has no
// CP932 form, does not survive the trip, or holds "\" or ":"), the 8.3
// aliases of a directory, case-insensitive comparison, wild-card matching,
// and the resolution of one DOS component to the host entry it names.
//
// A directory's names are read once into a listing that is cached, keyed by
// the directory's identity (device, inode), its change times and size;
// listing and lookup are linear in the directory's size, never a rescan per
// name, and the changes this layer makes are entered into the listing one
// name at a time.
#pragma once
#include <sys/stat.h>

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

// ---- aliases kept in step ----

// The 8.3 aliases of a directory whose names come and go one at a time:
// after every add or remove each name's alias is what make_aliases gives
// for the names present, and a change costs about what it moves (the new
// name, and the few names sharing its candidates whose alias the rules
// make move with it), not a pass over the directory.
class alias_set {
public:
    alias_set();
    ~alias_set();
    alias_set(const alias_set&) = delete;
    alias_set& operator=(const alias_set&) = delete;

    // `id` is the caller's small number for the entry (an index); a host
    // name may be added once until it is removed.
    void add(uint32_t id, std::string_view host_name);
    // Room for `count` names, before adding a directory's worth.
    void reserve(size_t count);
    void remove(uint32_t id);
    // Empty for an id not present.
    const std::string& alias(uint32_t id) const;
    // The ids present whose alias changed since the last call, each once.
    std::vector<uint32_t> take_changes();

private:
    struct impl;
    std::unique_ptr<impl> p_;
};

// ---- listings ----

// One entry of a listing.  Its names are kept in the listing's texts, each
// once: the display name shares the host name's bytes where they are the
// same (a name in plain ASCII), and the aliases, made late, have a text of
// their own.  Read them through the listing (host_of, display_of, alias_of).
struct listed_name {
    uint32_t host_at = 0;       // the host name's offset in dir_listing::names
    uint32_t display_at = 0;    // the display name's (CP932), in the same text
    uint32_t alias_at = 0;      // the 8.3 alias's, in dir_listing::alias_names
    uint16_t host_size = 0;
    uint16_t display_size = 0;
    unsigned char alias_size = 0;
    unsigned char type = 0;     // DT_* of the host listing (DT_UNKNOWN possible)
    bool gone = false;          // removed through this layer since the listing was read
};

struct listing_changes;  // what keeps a listing in step with changes (names.cpp)
struct dir_listing;

// The names of an entry a table of entries is keyed by.
enum class listed_field : unsigned char { host, display, alias };

// The entries of a listing by one of their names (FIELD), folded or
// exactly: open addressing over entry indices, 4 bytes a slot, the names
// themselves kept once, in the listing.  An index is entered while its
// entry holds the name it is found by, and taken out before that changes.
class index_table {
public:
    static constexpr uint32_t none = UINT32_MAX;
    index_table(const dir_listing& listing, listed_field field, bool folded)
        : listing_(&listing), field_(field), folded_(folded) {}
    void reserve(size_t count);
    void insert(uint32_t index);         // beside any other entry of the same name
    bool insert_unique(uint32_t index);  // false (nothing entered) when the name is there
    uint32_t find(std::string_view name) const;
    // Calls TAKE(index) for every entry of NAME.
    template <class Take>
    void for_each(std::string_view name, Take&& take) const
    {
        if (slots_.empty())
            return;
        for (size_t at = hash(name) & mask();; at = (at + 1) & mask()) {
            uint32_t v = slots_[at];
            if (v == empty)
                return;
            if (v != removed && equal(key(v), name))
                take(v);
        }
    }
    void erase(std::string_view name, uint32_t index);  // that entry's slot
    void erase(std::string_view name);                  // the first entry of NAME

private:
    static constexpr uint32_t empty = UINT32_MAX, removed = UINT32_MAX - 1;
    const dir_listing* listing_;
    listed_field field_;
    bool folded_;
    std::vector<uint32_t> slots_;
    size_t used_ = 0, live_ = 0;  // slots taken (the removed ones too), entries entered

    std::string_view key(uint32_t index) const;
    size_t hash(std::string_view name) const;
    bool equal(std::string_view a, std::string_view b) const { return folded_ ? same_name_folded(a, b) : a == b; }
    size_t mask() const { return slots_.size() - 1; }
    void rebuild(size_t capacity);
};

// A listing agrees with the directory while its device, inode, times and
// size are those recorded.  Changes made through this layer are entered
// into it and the status taken afresh; a change by another program shows
// as a status that differs, except for one made within a timer tick of
// one of ours, which may leave the times as they were: a listing in that
// doubt is read again once the directory (and this layer's own work on it)
// has been quiet for `margin_ns`, and at the latest a second (or eight
// readings' time) after the doubt began.
struct dir_listing {
    uint64_t dev = 0, ino = 0;
    int64_t mtime_ns = 0, ctime_ns = 0, size = 0;
    int64_t margin_ns = 0;     // how long after a change a further one may leave the times as they are
    bool settled = true;       // no change can have gone by without moving the times
    int64_t doubt_ns = 0;      // when it stopped being settled
    int64_t patched_ns = 0;    // when this layer last entered a change of its own
    int64_t read_cost_ns = 0;  // what reading the directory took last time
    size_t gone_count = 0;
    std::deque<listed_name> entries;  // without "." and ".."; a deque, so an entry found stays where it is
    std::string names;                // the host and display names of the entries
    std::string alias_names;          // their aliases
    size_t replaced_bytes = 0;        // bytes of names and alias_names no entry reads any more
    index_table by_display{*this, listed_field::display, true};  // names may be shared
    index_table by_alias{*this, listed_field::alias, true};  // filled with the aliases
    bool aliases_made = false;  // the entries' aliases and by_alias are filled
    index_table by_host{*this, listed_field::host, false};
    bool tables_made = false;   // by_display and by_host are filled (at the first lookup by name)
    std::unique_ptr<listing_changes> changes;  // made at the first change entered

    dir_listing();
    ~dir_listing();
    dir_listing(const dir_listing&) = delete;
    dir_listing& operator=(const dir_listing&) = delete;

    // The names of an entry.  They stay as they are until this layer enters
    // a change into the listing; the alias is empty until the aliases are
    // made (alias_of makes them).
    std::string_view host_of(const listed_name& e) const { return {names.data() + e.host_at, e.host_size}; }
    std::string_view display_of(const listed_name& e) const { return {names.data() + e.display_at, e.display_size}; }
    std::string_view stored_alias(const listed_name& e) const
    {
        return {alias_names.data() + e.alias_at, e.alias_size};
    }
};

inline std::string_view index_table::key(uint32_t index) const
{
    const listed_name& e = listing_->entries[index];
    switch (field_) {
    case listed_field::host:
        return listing_->host_of(e);
    case listed_field::display:
        return listing_->display_of(e);
    case listed_field::alias:
        break;
    }
    return listing_->stored_alias(e);
}

// The listing of a host directory, from the cache while the directory
// agrees with it.  nullptr with errno set when it cannot be read.
std::shared_ptr<const dir_listing> read_listing(const std::string& host_dir);
// Tells the cache about a change this layer is about to make in a
// directory (a status that differs already is another program's change),
// then about each entry made or removed by it, so that a directory being
// filled or emptied is not read again for every name.  DIR_STATUS: the
// directory's status where the caller has just taken it.
void note_change_coming(const std::string& host_dir, const struct stat* dir_status = nullptr);
void note_added(const std::string& host_dir, const std::string& host_name, unsigned char type);
void note_removed(const std::string& host_dir, const std::string& host_name);
// Drops the cached listing of a directory.
void forget_listing(const std::string& host_dir);
void forget_all_listings();

// The entry a DOS component names: long_names match the display form
// exactly, then without regard to case, then the alias; short_names the
// alias only (without regard to case).  nullptr when none.
const listed_name* find_component(const dir_listing& listing, std::string_view component, name_mode mode);
const listed_name* find_host_name(const dir_listing& listing, std::string_view host_name);
// The alias of an entry of the listing.  A listing's aliases are made the
// first time one of them is asked for (most readers want the long names
// only), all at once, and are then those make_aliases gives for its names;
// a listing that shows some name under its alias has them from the start.
std::string_view alias_of(const dir_listing& listing, const listed_name& entry);

// The host name a DOS component is tried as first, and whether that is
// the exact form: one whose CP932 form is the component itself (in
// short_names, folded and a valid 8.3 name).  An entry of that name is the
// entry the component names.
bool exact_host_form(std::string_view component, name_mode mode, std::string& host_name);
// Resolves one DOS component in a host directory.  1: found, `host_name` is
// the entry's name; 0: no such entry, `host_name` is the name a new entry
// would get (dos_invalid_name failure instead when it has no host form);
// -1: the directory cannot be read (errno, dos_error() set).  With
// `dir_status` (the directory's status, just taken) the caller has just
// found no entry of the exact form.
int resolve_component(const std::string& host_dir, std::string_view component, name_mode mode,
                      std::string& host_name, const struct stat* dir_status = nullptr);
// The name the program sees for a host entry of a directory (its display
// form, or its alias in short_names).  -1 when the directory cannot be read;
// an entry not in the listing is converted as it stands (0), failing with
// dos_invalid_name when it has no CP932 form.
int program_name_of(const std::string& host_dir, const std::string& host_name, name_mode mode, std::string& out);

// What a path's resolution learnt of the host as it went: the lstat record
// of the entry itself (`entry_known`), and the status of the directory
// holding a new last component (`parent_known`), both just taken.
struct resolution_status {
    // Set by the caller: the last component is expected to be new (an
    // exclusive create, which fails on an entry of that name anyway), so the
    // whole path is not looked at first; the listing still is.
    bool expect_new = false;
    bool entry_known = false;
    bool parent_known = false;
    struct stat entry;
    struct stat parent;
};

// The host name that a DOS component of one directory stands for while a
// copy or move makes its target there: the source's own host name, where
// the program knows the source only by its alias.  Every resolution of
// COMPONENT in DIR gives HOST_NAME until the next call; an empty DIR
// clears it.
void carry_host_name(const std::string& dir, std::string_view component, const std::string& host_name);

// "dir" + "/" + "name", without doubling the root's "/".
std::string join_host(const std::string& dir, std::string_view name);

}  // namespace host
