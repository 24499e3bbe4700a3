// Names of host entries as the program sees them: case folding, 8.3 aliases,
// wild cards, and the cached per-directory listing through which every DOS
// component is resolved back to the real host name.
//
// Aliases follow the VFAT manner.  The basis comes from the name in CP932:
// leading dots and all spaces dropped, the extension after the last dot,
// letters upper case, characters not allowed in a short name (and those
// with no CP932 form) made "_", the base cut to 8 bytes and the extension
// to 3.  A name that lost nothing but case takes the basis itself; the rest
// get "~1" to "~4" and then a hash form ("XXhhhh~N").  Names are served in
// the order of their bytes within a basis, and names that already are valid
// upper-case 8.3 names keep themselves, so the result does not depend on
// the order in which the host lists the directory.
//
// A cached listing is used while the directory's device, inode, change and
// modification times and size are those it was read with.  Entries made,
// renamed or removed through this layer are entered into the cached listing
// directly, aliases and display names moving one name at a time (see
// alias_set), so filling or emptying a directory never reads it again.  A
// change by another program shows as times that differ, and is read back
// as the names that differ; one made within a timer tick (two seconds on
// FAT volumes) of one of ours may leave the times as they were, so such a
// listing is read again once the directory has been quiet that long, and in
// a long run of changes at least every second.
#include "host/names.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <unordered_set>

#include "host/codeset.h"
#include "host/services.h"
#include "host/sjis.h"

namespace host {
namespace {

unsigned char byte_at(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// Length of the CP932 character at s[i]: 2 for a lead byte with its trail.
size_t char_length(std::string_view s, size_t i)
{
    return i + 1 < s.size() && is_lead_byte(byte_at(s, i)) ? 2 : 1;
}

unsigned char fold_byte(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// Characters a short name may hold besides letters, digits and bytes of
// 80h and above.
bool short_name_symbol(unsigned char c)
{
    static constexpr std::string_view allowed = "!#$%&'()-@^_`{}~";
    return allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

bool short_name_byte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 || short_name_symbol(c);
}

}  // namespace

std::string fold_name(std::string_view s)
{
    std::string out(s);
    for (size_t i = 0; i < out.size();) {
        size_t n = char_length(out, i);
        if (n == 1)
            out[i] = static_cast<char>(fold_byte(byte_at(out, i)));
        i += n;
    }
    return out;
}

bool same_name_folded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size();) {
        size_t n = char_length(a, i);
        if (n == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
        } else if (fold_byte(byte_at(a, i)) != fold_byte(byte_at(b, i))) {
            return false;
        }
        i += n;
    }
    return true;
}

size_t folded_hash::operator()(std::string_view s) const
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < s.size();) {
        size_t n = char_length(s, i);
        for (size_t k = 0; k < n; ++k) {
            unsigned char c = byte_at(s, i + k);
            h = (h ^ (n == 1 ? fold_byte(c) : c)) * 1099511628211ull;
        }
        i += n;
    }
    return static_cast<size_t>(h);
}

// ---- tables of entries by name ----

size_t index_table::hash(std::string_view name) const
{
    return folded_ ? folded_hash{}(name) : std::hash<std::string_view>{}(name);
}

void index_table::rebuild(size_t capacity)
{
    std::vector<uint32_t> old = std::move(slots_);
    slots_.assign(capacity, empty);
    used_ = 0;
    for (uint32_t v : old) {
        if (v == empty || v == removed)
            continue;
        size_t at = hash(key(v)) & mask();
        while (slots_[at] != empty)
            at = (at + 1) & mask();
        slots_[at] = v;
        ++used_;
    }
}

void index_table::reserve(size_t count)
{
    size_t capacity = 16;
    while (capacity * 3 < (count + 1) * 4)
        capacity *= 2;
    if (capacity > slots_.size())
        rebuild(capacity);
}

void index_table::insert(uint32_t index)
{
    if ((used_ + 1) * 4 > slots_.size() * 3) {
        // Full of removed slots: the same size again; else twice the size.
        size_t capacity = slots_.empty() ? 16 : slots_.size();
        while (capacity * 3 < (live_ + 1) * 2 * 4)
            capacity *= 2;
        rebuild(capacity);
    }
    size_t at = hash(key(index)) & mask();
    while (slots_[at] != empty && slots_[at] != removed)
        at = (at + 1) & mask();
    if (slots_[at] == empty)
        ++used_;
    slots_[at] = index;
    ++live_;
}

bool index_table::insert_unique(uint32_t index)
{
    if (find(key(index)) != none)
        return false;
    insert(index);
    return true;
}

uint32_t index_table::find(std::string_view name) const
{
    uint32_t found = none;
    for_each(name, [&](uint32_t v) {
        if (found == none)
            found = v;
    });
    return found;
}

void index_table::erase(std::string_view name, uint32_t index)
{
    if (slots_.empty())
        return;
    for (size_t at = hash(name) & mask(); slots_[at] != empty; at = (at + 1) & mask()) {
        if (slots_[at] == index) {
            slots_[at] = removed;
            --live_;
            return;
        }
    }
}

void index_table::erase(std::string_view name)
{
    uint32_t v = find(name);
    if (v != none)
        erase(name, v);
}

// ---- 8.3 names ----

bool is_valid_short_name(std::string_view s)
{
    size_t dot = s.find('.');
    std::string_view base = s.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || (dot != std::string_view::npos && ext.empty()))
        return false;
    auto valid = [](std::string_view part) {
        for (size_t i = 0; i < part.size();) {
            size_t n = char_length(part, i);
            if (n == 1 && !short_name_byte(byte_at(part, i)))
                return false;
            if (n == 1 && is_lead_byte(byte_at(part, i)))
                return false;  // a lead byte cut from its trail
            i += n;
        }
        return true;
    };
    return valid(base) && valid(ext);
}

namespace {

struct basis {
    std::string base;     // at most 8 bytes
    std::string ext;      // at most 3 bytes
    bool lossy = false;   // something besides case was lost: a tail is needed
};

// Appends one CP932 character to a field of `limit` bytes; false when it
// does not fit (the field is then cut, which makes the basis lossy).
bool append_char(std::string& field, const unsigned char* c, size_t n, size_t limit)
{
    if (field.size() + n > limit)
        return false;
    field.append(reinterpret_cast<const char*>(c), n);
    return true;
}

// Converts one part of a host name (UTF-8) into a basis field.
void basis_field(std::string_view part, std::string& field, size_t limit, bool drop_dots, bool& lossy)
{
    for (size_t i = 0; i < part.size();) {
        char32_t u = 0;
        int len = decode_utf8(part.data() + i, static_cast<int>(part.size() - i), u);
        if (len <= 0) {  // a byte that is not UTF-8
            len = 1;
            u = 0xFFFD;
        }
        i += static_cast<size_t>(len);
        unsigned char c[2];
        size_t n = 1;
        if (u == ' ' || (drop_dots && u == '.')) {
            lossy = true;
            continue;
        }
        if (u < 0x80) {
            c[0] = fold_byte(static_cast<unsigned char>(u));
            if (!short_name_byte(c[0])) {
                c[0] = '_';
                lossy = true;
            }
        } else {
            int k = unicode_to_cp932(u, c);
            if (k == 0) {
                c[0] = '_';
                lossy = true;
            } else {
                n = static_cast<size_t>(k);
            }
        }
        if (!append_char(field, c, n, limit)) {
            lossy = true;
            return;
        }
    }
}

basis make_basis(std::string_view name)
{
    basis b;
    size_t start = name.find_first_not_of('.');
    if (start == std::string_view::npos)
        start = name.size();
    if (start > 0)
        b.lossy = true;
    std::string_view rest = name.substr(start);
    size_t dot = rest.rfind('.');
    std::string_view base = dot == std::string_view::npos ? rest : rest.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    basis_field(base, b.base, 8, true, b.lossy);
    basis_field(ext, b.ext, 3, true, b.lossy);
    if (dot != std::string_view::npos && b.ext.empty())
        b.lossy = true;  // "name." loses its dot
    if (b.base.empty()) {
        b.base = "_";
        b.lossy = true;
    }
    return b;
}

std::string join_basis(std::string_view base, std::string_view ext)
{
    std::string s(base);
    if (!ext.empty()) {
        s += '.';
        s += ext;
    }
    return s;
}

// A basis kept packed in 13 bytes (its fields hold at most 8 and 3), for
// the many names that wait for a tail.
struct packed_basis {
    char base[8] = {};
    char ext[3] = {};
    unsigned char base_size = 0, ext_size = 0;

    packed_basis() = default;
    explicit packed_basis(const basis& b)
        : base_size(static_cast<unsigned char>(b.base.size())), ext_size(static_cast<unsigned char>(b.ext.size()))
    {
        std::memcpy(base, b.base.data(), b.base.size());
        std::memcpy(ext, b.ext.data(), b.ext.size());
    }
    // Only names that need a tail are kept so: lossy or not, they take one.
    basis unpacked() const { return {std::string(base, base_size), std::string(ext, ext_size), true}; }
    std::string joined() const { return join_basis({base, base_size}, {ext, ext_size}); }
};

// The first `limit` bytes of a field, never ending on a lead byte.
std::string_view cut_field(std::string_view field, size_t limit)
{
    size_t end = 0;
    while (end < field.size()) {
        size_t n = char_length(field, end);
        if (end + n > limit)
            break;
        end += n;
    }
    return field.substr(0, end);
}

std::string tailed(const basis& b, std::string_view prefix, unsigned number)
{
    std::string tail = "~" + std::to_string(number);
    std::string base(cut_field(prefix, 8 - tail.size()));
    return join_basis(base + tail, b.ext);
}

uint16_t name_hash(std::string_view name)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : name)
        h = (h ^ c) * 16777619u;
    return static_cast<uint16_t>(h ^ h >> 16);
}

// Offers `take` the aliases of a name that needs a tail, in order, until
// it takes one: "~1" to "~4" on the basis, then the hash form's "~1" to
// "~9"; false when it took none of them (the group's counter comes next).
template <class Take>
bool offer_tails(const basis& b, std::string_view name, Take&& take)
{
    for (unsigned k = 1; k <= 4; ++k)
        if (take(tailed(b, b.base, k)))
            return true;
    static const char hex[] = "0123456789ABCDEF";
    uint16_t h = name_hash(name);
    std::string prefix(cut_field(b.base, 2));
    for (int shift = 12; shift >= 0; shift -= 4)
        prefix += hex[h >> shift & 15];
    for (unsigned k = 1; k <= 9; ++k)
        if (take(tailed(b, prefix, k)))
            return true;
    return false;
}

// Gives an alias to a name that needs a tail: the tails above, then longer
// ones from the counter of its basis group.  CLAIM(alias) takes an alias
// for the name, false when another name holds it.
template <class Claim>
void tail_alias(const basis& b, std::string_view name, unsigned& next_plain, Claim&& claim)
{
    auto take = [&](const std::string& a) { return claim(a); };
    if (offer_tails(b, name, take))
        return;
    while (!take(tailed(b, b.base, next_plain++))) {
    }
}

}  // namespace

namespace {

// The aliases given so far, by the indices of the names holding them: open
// addressing, each index found by its alias (ALIASES.get(index)), room made
// at once for every name of the directory.
template <class Aliases>
class given_aliases {
public:
    given_aliases(const Aliases& aliases, size_t count) : aliases_(aliases)
    {
        size_t capacity = 16;
        while (capacity * 3 < (count + 1) * 4)
            capacity *= 2;
        slots_.assign(capacity, empty);
    }
    bool has(std::string_view alias) const
    {
        for (size_t at = hash(alias);; at = (at + 1) & mask()) {
            if (slots_[at] == empty)
                return false;
            if (aliases_.get(slots_[at]) == alias)
                return true;
        }
    }
    void add(uint32_t index)  // its alias given, and held by no other
    {
        size_t at = hash(aliases_.get(index));
        while (slots_[at] != empty)
            at = (at + 1) & mask();
        slots_[at] = index;
    }

private:
    static constexpr uint32_t empty = UINT32_MAX;
    const Aliases& aliases_;
    std::vector<uint32_t> slots_;
    size_t mask() const { return slots_.size() - 1; }
    size_t hash(std::string_view alias) const { return std::hash<std::string_view>{}(alias) & mask(); }
};

// A name that needs a tail, with its basis.
struct tail_name {
    uint32_t index;
    packed_basis b;
};

// NAMES[i] is the i-th host name of N; each alias made is handed to
// ALIASES.set(i, alias), once a name, and read back by ALIASES.get(i).
template <class Names, class Aliases>
void aliases_of(size_t n, const Names& names, Aliases& aliases)
{
    given_aliases<Aliases> used(aliases, n);
    auto claim = [&](uint32_t i, std::string_view alias) {
        if (used.has(alias))
            return false;
        aliases.set(i, alias);
        used.add(i);
        return true;
    };
    // Names that are valid upper-case 8.3 names keep themselves.
    std::vector<uint32_t> rest;
    for (size_t i = 0; i < n; ++i) {
        std::string local;
        auto index = static_cast<uint32_t>(i);
        if (!(to_cp932(names[i], local) && is_valid_short_name(local) && to_utf8(local) == names[i] &&
              claim(index, local)))
            rest.push_back(index);
    }
    std::sort(rest.begin(), rest.end(), [&](uint32_t a, uint32_t b) { return names[a] < names[b]; });
    // Names that lost only case take their basis when it is free.
    std::vector<tail_name> tails;
    for (uint32_t i : rest) {
        basis b = make_basis(names[i]);
        if (!b.lossy && claim(i, join_basis(b.base, b.ext)))
            continue;
        tails.push_back({i, packed_basis(b)});
    }
    // The others, in byte order within each basis.
    std::unordered_map<std::string, unsigned> next_plain;
    for (const tail_name& t : tails) {
        basis b = t.b.unpacked();
        unsigned& counter = next_plain.try_emplace(t.b.joined(), 5).first->second;
        tail_alias(b, names[t.index], counter, [&](std::string_view alias) { return claim(t.index, alias); });
    }
}

// The aliases of a list of names, made into a list of the same order.
struct alias_list {
    std::vector<std::string>& aliases;
    void set(size_t i, std::string_view alias) { aliases[i] = alias; }
    std::string_view get(size_t i) const { return aliases[i]; }
};

}  // namespace

std::vector<std::string> make_aliases(const std::vector<std::string>& names)
{
    std::vector<std::string> aliases(names.size());
    alias_list list{aliases};
    aliases_of(names.size(), names, list);
    return aliases;
}

std::string short_form_of_new_name(std::string_view s)
{
    std::string folded = fold_name(s);
    size_t dot = folded.rfind('.');
    std::string_view all = folded;
    std::string_view base = dot == std::string::npos ? all : all.substr(0, dot);
    std::string_view ext = dot == std::string::npos ? std::string_view() : all.substr(dot + 1);
    if (base.empty())
        return folded;  // "." and ".." and the like stay as they are
    return join_basis(cut_field(base, 8), cut_field(ext, 3));
}

// ---- aliases kept in step ----
//
// make_aliases is three passes: names that are valid 8.3 names keep
// themselves, names that lost only case take their basis when it is free
// (the first in byte order), and every other name, in byte order, takes the
// first of its tails that no earlier name took.  Kept in step, each short
// name is a slot that remembers who claims it in the first two passes and
// which names tried it in the last; every name tried in byte order holds the
// first free slot it reaches, and the slot's holder is always the first of
// the names that tried it.  A change re-examines only the names whose slots
// it touched, in byte order: a name displaced from its slot tries the next,
// and a slot let go goes to the first name that tried it.  Names reaching
// the counter of their basis group pass its position on to the next name of
// the group that reached it.

struct alias_set::impl {
    struct slot {
        const std::string* key = nullptr;
        int64_t own = -1;                             // the name that is this 8.3 name
        std::vector<std::pair<std::string_view, uint32_t>> plain;  // names whose basis this is, losing only case, in byte order
        int64_t tail = -1;                            // the name holding it as a tail
        std::vector<uint32_t> tried;                  // names that tried it as a tail, in byte order
        int64_t fixed() const { return own >= 0 ? own : plain.empty() ? -1 : static_cast<int64_t>(plain.begin()->second); }
        bool unused() const { return own < 0 && plain.empty() && tail < 0 && tried.empty(); }
    };
    enum : uint8_t { absent, own_name, plain_basis, lossy_basis };
    struct name {
        std::string host;
        std::string alias;
        uint8_t kind = absent;
        bool in_tails = false;     // its alias is one of its tails
        bool changed = false;
        packed_basis b;            // not own_name
        slot* home = nullptr;          // own_name and plain_basis: the slot it claims
        std::vector<slot*> tried;      // in_tails: the slots tried in order, the last one held
        unsigned counter_start = 0, counter_used = 0;  // counter positions taken (none: 0)
    };
    std::deque<name> names;  // by id; a deque, so the keys into their strings stay valid
    std::unordered_map<std::string, slot> slots;
    std::set<std::pair<std::string_view, uint32_t>> queue;  // names to examine, in byte order
    std::unordered_map<std::string, std::map<std::string_view, uint32_t>> counters;  // by basis
    std::vector<uint32_t> changes;
    std::vector<std::string> maybe_unused;

    // The names that tried a slot, kept in byte order: names added in that
    // order (a directory entered whole) are appended, any other is moved
    // into its place.
    std::vector<uint32_t>::iterator tried_at(slot& s, std::string_view host)
    {
        return std::lower_bound(s.tried.begin(), s.tried.end(), host,
                                [&](uint32_t id, std::string_view h) { return names[id].host < h; });
    }
    void add_tried(slot& s, uint32_t id)
    {
        const std::string& host = names[id].host;
        if (s.tried.empty() || names[s.tried.back()].host < host) {
            s.tried.push_back(id);
            return;
        }
        auto at = tried_at(s, host);
        if (at == s.tried.end() || *at != id)
            s.tried.insert(at, id);
    }
    void drop_tried(slot& s, uint32_t id)
    {
        auto at = tried_at(s, names[id].host);
        if (at != s.tried.end() && *at == id)
            s.tried.erase(at);
    }
    slot& slot_for(const std::string& a)
    {
        auto [it, made] = slots.try_emplace(a);
        if (made)
            it->second.key = &it->first;
        return it->second;
    }
    void examine(uint32_t id) { queue.emplace(names[id].host, id); }
    void set_alias(uint32_t id, const std::string& a)
    {
        name& n = names[id];
        if (n.alias == a)
            return;
        n.alias = a;
        if (!n.changed) {
            n.changed = true;
            changes.push_back(id);
        }
    }
    // A slot nobody holds goes to the first name that tried it.
    void let_go(slot& s)
    {
        if (s.fixed() < 0 && s.tail < 0 && !s.tried.empty())
            examine(s.tried.front());
        if (s.unused())
            maybe_unused.push_back(*s.key);
    }
    // The next name of a counter group after `host`, whose start moves.
    void pass_counter_on(const std::string& group_key, std::string_view host)
    {
        auto g = counters.find(group_key);
        if (g == counters.end())
            return;
        auto next = g->second.upper_bound(host);
        if (next != g->second.end())
            examine(next->second);
        if (g->second.empty())
            counters.erase(g);
    }
    void join_tails(uint32_t id)
    {
        names[id].in_tails = true;
        examine(id);
    }
    void leave_tails(uint32_t id)
    {
        name& n = names[id];
        for (slot* s : n.tried)
            drop_tried(*s, id);
        if (!n.tried.empty() && n.tried.back()->tail == id)
            n.tried.back()->tail = -1;
        for (slot* s : n.tried)
            let_go(*s);
        n.tried.clear();
        if (n.counter_used > 0) {
            std::string key = n.b.joined();
            counters[key].erase(n.host);
            pass_counter_on(key, n.host);
        }
        n.counter_start = n.counter_used = 0;
        n.in_tails = false;
        queue.erase({n.host, id});
    }
    // A slot claimed in the first two passes is no one's tail.
    void claimed(slot& s)
    {
        if (s.tail >= 0) {
            uint32_t holder = static_cast<uint32_t>(s.tail);
            s.tail = -1;
            examine(holder);
        }
    }
    // The first free tail of a name, given the names before it.
    void find_tail(uint32_t id)
    {
        name& n = names[id];
        std::vector<slot*> before;
        before.swap(n.tried);
        n.tried.reserve(5);  // the four tails of the basis and a hash form's first, as a rule
        unsigned old_start = n.counter_start, old_used = n.counter_used;
        for (slot* s : before)
            drop_tried(*s, id);
        if (!before.empty() && before.back()->tail == id)
            before.back()->tail = -1;
        auto take = [&](const std::string& a) {
            slot& s = slot_for(a);
            n.tried.push_back(&s);
            add_tried(s, id);
            if (s.fixed() >= 0)
                return false;
            if (s.tail >= 0) {
                if (names[static_cast<size_t>(s.tail)].host < n.host)
                    return false;
                examine(static_cast<uint32_t>(s.tail));  // displaced: it tries its next
            }
            s.tail = id;
            return true;
        };
        n.counter_start = n.counter_used = 0;
        std::string group_key;
        const basis b = n.b.unpacked();
        if (!offer_tails(b, n.host, take)) {
            group_key = n.b.joined();
            auto& group = counters[group_key];
            auto at = group.lower_bound(n.host);
            unsigned start = 5;
            if (at != group.begin()) {
                const name& p = names[std::prev(at)->second];
                start = p.counter_start + p.counter_used;
            }
            unsigned k = start;
            while (!take(tailed(b, b.base, k++))) {
            }
            n.counter_start = start;
            n.counter_used = k - start;
        }
        set_alias(id, *n.tried.back()->key);
        for (slot* s : before)
            let_go(*s);
        bool was = old_used > 0, is = n.counter_used > 0;
        if ((was || is) && (was != is || old_start != n.counter_start || old_used != n.counter_used)) {
            if (group_key.empty())
                group_key = n.b.joined();
            if (is)
                counters[group_key].emplace(n.host, id);
            else
                counters[group_key].erase(n.host);
            pass_counter_on(group_key, n.host);
        }
    }
    void settle()
    {
        while (!queue.empty()) {
            uint32_t id = queue.begin()->second;
            queue.erase(queue.begin());
            if (names[id].in_tails)
                find_tail(id);
        }
        for (const std::string& key : maybe_unused) {
            auto it = slots.find(key);
            if (it != slots.end() && it->second.unused())
                slots.erase(it);
        }
        maybe_unused.clear();
    }
};

alias_set::alias_set() : p_(std::make_unique<impl>()) {}
alias_set::~alias_set() = default;

void alias_set::add(uint32_t id, std::string_view host_name)
{
    impl& m = *p_;
    if (id >= m.names.size())
        m.names.resize(id + 1);
    impl::name& n = m.names[id];
    if (n.kind != impl::absent)
        remove(id);
    n.host = std::string(host_name);
    std::string local;
    if (to_cp932(n.host, local) && is_valid_short_name(local) && to_utf8(local) == n.host) {
        n.kind = impl::own_name;
        n.home = &m.slot_for(local);
        impl::slot& s = *n.home;
        int64_t before = s.fixed();  // a name claiming it as its basis
        s.own = id;
        if (before >= 0)
            m.join_tails(static_cast<uint32_t>(before));
        else
            m.claimed(s);
        m.set_alias(id, *s.key);
    } else {
        basis b = make_basis(n.host);
        n.b = packed_basis(b);
        if (b.lossy) {
            n.kind = impl::lossy_basis;
            m.join_tails(id);
        } else {
            n.kind = impl::plain_basis;
            n.home = &m.slot_for(join_basis(b.base, b.ext));
            impl::slot& s = *n.home;
            int64_t before = s.fixed();
            s.plain.insert(std::lower_bound(s.plain.begin(), s.plain.end(), std::make_pair(std::string_view(n.host), id)),
                           {n.host, id});
            if (s.fixed() == id) {
                if (before >= 0)
                    m.join_tails(static_cast<uint32_t>(before));
                else
                    m.claimed(s);
                m.set_alias(id, *s.key);
            } else {
                m.join_tails(id);
            }
        }
    }
    m.settle();
}

void alias_set::remove(uint32_t id)
{
    impl& m = *p_;
    if (id >= m.names.size() || m.names[id].kind == impl::absent)
        return;
    impl::name& n = m.names[id];
    if (n.in_tails)
        m.leave_tails(id);
    if (n.home) {
        impl::slot& s = *n.home;
        int64_t before = s.fixed();
        if (n.kind == impl::own_name)
            s.own = -1;
        else
            s.plain.erase(std::remove_if(s.plain.begin(), s.plain.end(), [&](const auto& p) { return p.second == id; }),
                          s.plain.end());
        if (before == id) {
            int64_t next = s.fixed();
            if (next >= 0) {  // the next claimant leaves its tail for the basis
                m.leave_tails(static_cast<uint32_t>(next));
                m.set_alias(static_cast<uint32_t>(next), *s.key);
            } else {
                m.let_go(s);
            }
        }
        if (s.unused())
            m.maybe_unused.push_back(*s.key);
    }
    n.kind = impl::absent;
    n.home = nullptr;
    n.alias.clear();
    m.settle();
    n.host.clear();
}

void alias_set::reserve(size_t count)
{
    p_->slots.reserve(count + count / 2);  // a hash form each, and the shared tails and bases
}

const std::string& alias_set::alias(uint32_t id) const
{
    static const std::string none;
    return id < p_->names.size() ? p_->names[id].alias : none;
}

std::vector<uint32_t> alias_set::take_changes()
{
    std::vector<uint32_t> out;
    for (uint32_t id : p_->changes) {
        impl::name& n = p_->names[id];
        n.changed = false;
        if (n.kind != impl::absent)
            out.push_back(id);
    }
    p_->changes.clear();
    return out;
}

// ---- wild cards ----

namespace {

// Matches pattern against name from the given positions, one character at
// a time ("?" takes a whole double-byte character).
bool match_from(std::string_view p, size_t pi, std::string_view s, size_t si)
{
    while (pi < p.size()) {
        if (p[pi] == '*') {
            while (pi < p.size() && p[pi] == '*')
                ++pi;
            if (pi == p.size())
                return true;
            for (size_t k = si; k <= s.size(); k += (k < s.size() ? char_length(s, k) : 1))
                if (match_from(p, pi, s, k))
                    return true;
            return false;
        }
        if (si >= s.size())
            return false;
        size_t pn = char_length(p, pi), sn = char_length(s, si);
        if (p[pi] == '?' && pn == 1) {
            pi += 1;
            si += sn;
            continue;
        }
        if (pn != sn || !same_name_folded(p.substr(pi, pn), s.substr(si, sn)))
            return false;
        pi += pn;
        si += sn;
    }
    return si == s.size();
}

// The 11-byte field form of an 8.3 name or pattern: base padded to 8,
// extension to 3; "*" fills the rest of its field with "?".
std::string field_form(std::string_view s)
{
    std::string out(11, ' ');
    size_t dot = s == "." || s == ".." ? std::string_view::npos : s.rfind('.');
    std::string_view base = dot == std::string_view::npos ? s : s.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    auto fill = [&](std::string_view part, size_t at, size_t width) {
        for (size_t i = 0, o = 0; i < part.size() && o < width;) {
            if (part[i] == '*') {
                for (; o < width; ++o)
                    out[at + o] = '?';
                return;
            }
            size_t n = char_length(part, i);
            if (o + n > width)
                return;
            for (size_t k = 0; k < n; ++k)
                out[at + o + k] = static_cast<char>(n == 1 ? fold_byte(byte_at(part, i)) : byte_at(part, i + k));
            o += n;
            i += n;
        }
    };
    fill(base, 0, 8);
    fill(ext, 8, 3);
    return out;
}

}  // namespace

bool match_long_pattern(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    return match_from(pattern, 0, name, 0);
}

bool match_short_pattern(std::string_view pattern, std::string_view name)
{
    std::string p = field_form(pattern), s = field_form(name);
    for (size_t i = 0; i < 11; ++i)
        if (p[i] != '?' && p[i] != s[i])
            return false;
    return true;
}

// ---- listings ----

std::string join_host(const std::string& dir, std::string_view name)
{
    std::string s = dir;
    if (s.empty() || s.back() != '/')
        s += '/';
    s += name;
    return s;
}

namespace {

int64_t ns_of(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

int64_t now_ns()
{
    struct timespec t;
    services.clock_gettime(CLOCK_REALTIME, &t);
    return ns_of(t);
}

// How long after a change the directory's times may still not tell a
// further change apart: a timer tick, or two seconds on FAT volumes.
int64_t time_margin_ns(const std::string& dir)
{
    struct statfs fs;
    constexpr long msdos_magic = 0x4d44, exfat_magic = 0x2011BAB0;
    if (sys::statfs(dir.c_str(), &fs) == 0 && (fs.f_type == msdos_magic || fs.f_type == exfat_magic))
        return 2500000000;
    return 100000000;
}

bool same_directory(const dir_listing& l, const struct stat& st) { return l.dev == st.st_dev && l.ino == st.st_ino; }

bool agrees(const dir_listing& l, const struct stat& st)
{
    return same_directory(l, st) && l.mtime_ns == ns_of(st.st_mtim) && l.ctime_ns == ns_of(st.st_ctim) &&
           l.size == static_cast<int64_t>(st.st_size);
}

void take_status(dir_listing& l, const struct stat& st)
{
    l.dev = st.st_dev;
    l.ino = st.st_ino;
    l.mtime_ns = ns_of(st.st_mtim);
    l.ctime_ns = ns_of(st.st_ctim);
    l.size = static_cast<int64_t>(st.st_size);
}

int64_t last_change_ns(const dir_listing& l) { return std::max(l.mtime_ns, l.ctime_ns); }

// A listing read at `started` is settled when the directory's last change
// was a margin before: any later change then moves the times.
void mark_read(dir_listing& l, int64_t started)
{
    l.settled = last_change_ns(l) + l.margin_ns <= started;
    l.doubt_ns = started;
    l.read_cost_ns = now_ns() - started;
}

// A listing in doubt is read again once the directory has been quiet for a
// margin, and in a long run of changes at least every second (or every
// eight readings' time, so that reading stays a small part of the work).
bool in_doubt(const dir_listing& l, int64_t now)
{
    if (l.settled)
        return false;
    int64_t limit = std::max<int64_t>(1000000000, 8 * l.read_cost_ns);
    return now - std::max(last_change_ns(l), l.patched_ns) >= l.margin_ns || now - l.doubt_ns >= limit;
}

// Host names as a directory gave them: one text, and where each name is.
struct host_names {
    struct name {
        uint32_t at;
        uint16_t size;
        unsigned char type;
    };
    std::string text;
    std::vector<name> names;

    void add(std::string_view host, unsigned char type)
    {
        names.push_back({static_cast<uint32_t>(text.size()), static_cast<uint16_t>(host.size()), type});
        text.append(host);
    }
    std::string_view operator[](size_t i) const { return {text.data() + names[i].at, names[i].size}; }
};

// Appends NAME to one of a listing's texts; its offset there.
uint32_t store(std::string& text, std::string_view name)
{
    size_t at = text.size();
    text.append(name);
    return static_cast<uint32_t>(at);
}

// A new entry of a listing, host name HOST, its display name not yet set;
// its index.
uint32_t add_entry(dir_listing& l, std::string_view host, unsigned char type)
{
    listed_name e;
    e.host_at = e.display_at = store(l.names, host);
    e.host_size = static_cast<uint16_t>(host.size());
    e.type = type;
    l.entries.push_back(e);
    return static_cast<uint32_t>(l.entries.size() - 1);
}

// Sets an entry's display name; it shares the host name's bytes when it is
// the same.  DISPLAY may not lie in the listing's `names`.
void set_display(dir_listing& l, listed_name& e, std::string_view display)
{
    if (e.display_size > 0 && e.display_at != e.host_at)
        l.replaced_bytes += e.display_size;
    e.display_at = display == l.host_of(e) ? e.host_at : store(l.names, display);
    e.display_size = static_cast<uint16_t>(display.size());
}

// Sets an entry's alias (at most 12 bytes).  ALIAS may not lie in the
// listing's `alias_names`.
void set_alias(dir_listing& l, listed_name& e, std::string_view alias)
{
    l.replaced_bytes += e.alias_size;
    e.alias_at = store(l.alias_names, alias);
    e.alias_size = static_cast<unsigned char>(alias.size());
}

// Writes a listing's texts afresh when half their bytes are names no entry
// reads any more (those of removed entries, display names and aliases that
// moved with changes): the cost of that pass is paid for by the changes
// that made it needed.
void repack_if_wasteful(dir_listing& l)
{
    if (l.replaced_bytes < 256 || l.replaced_bytes * 2 < l.names.size() + l.alias_names.size())
        return;
    std::string names, aliases;
    names.reserve(l.names.size() - std::min(l.names.size(), l.replaced_bytes));
    for (listed_name& e : l.entries) {
        if (e.gone)
            e.host_size = e.display_size = e.alias_size = 0;
        bool shared = e.display_at == e.host_at;
        uint32_t host_at = store(names, l.host_of(e));
        e.display_at = shared ? host_at : store(names, l.display_of(e));
        e.host_at = host_at;
        e.alias_at = store(aliases, l.stored_alias(e));
    }
    l.names = std::move(names);
    l.alias_names = std::move(aliases);
    l.replaced_bytes = 0;
}

// Hands `take` the name and type of each entry of a host directory but
// "." and "..".
template <class Take>
int read_names(const std::string& dir, Take&& take)
{
    DIR* d = sys::opendir(dir.c_str());
    if (!d)
        return -1;
    errno = 0;
    while (struct dirent* e = sys::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        take(name, e->d_type);
    }
    int error = errno;
    sys::closedir(d);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

// The CP932 name of a host name: 1 when it comes back to the same bytes,
// 2 when it does not (shown so only while no other entry has that form),
// 0 when it has none or holds "\\" or ":" (always shown by its alias).
int local_form(std::string_view host, std::string& local)
{
    if (host.find_first_of("\\:") != std::string::npos || !to_cp932(host, local))
        return 0;
    return to_utf8(local) == host ? 1 : 2;
}

void enter_all_aliases(dir_listing& l);

// Enters the aliases of a listing's names into its entries and by_alias.
void fill_aliases(dir_listing& l)
{
    if (l.changes) {  // they are kept in step from now on
        enter_all_aliases(l);
        return;
    }
    // No change entered: no entry is gone.  The aliases go straight into
    // the listing, at most 12 bytes each.
    struct listing_names {
        dir_listing& l;
        std::string_view operator[](size_t i) const { return l.host_of(l.entries[i]); }
        void set(size_t i, std::string_view alias) { set_alias(l, l.entries[i], alias); }
        std::string_view get(size_t i) const { return l.stored_alias(l.entries[i]); }
    } names{l};
    l.alias_names.reserve(l.alias_names.size() + 12 * l.entries.size());
    aliases_of(l.entries.size(), names, names);
    l.by_alias.reserve(l.entries.size());
    for (uint32_t i = 0; i < l.entries.size(); ++i)
        l.by_alias.insert_unique(i);
    l.aliases_made = true;
}

// The CP932 names of a listing: the long form where the name has one that
// comes back to the same bytes, or that is at least the only entry with it;
// the alias where none, or the name holds "\\" or ":".  The aliases are made
// here only when some name is shown so.
void assign_display_names(dir_listing& l)
{
    size_t n = l.entries.size();
    std::vector<signed char> state(n);
    std::string local;
    bool one_way = false;  // a name that does not come back to itself
    for (size_t i = 0; i < n; ++i) {
        listed_name& e = l.entries[i];
        state[i] = static_cast<signed char>(local_form(l.host_of(e), local));
        if (state[i] != 0)
            set_display(l, e, local);  // the long form, for now
        one_way = one_way || state[i] == 2;
    }
    // How many share a CP932 form matters only to such names.
    if (one_way) {
        std::unordered_map<std::string_view, int> count;  // keys in l.names, which stays as it is meanwhile
        for (size_t i = 0; i < n; ++i)
            if (state[i] != 0)
                ++count[l.display_of(l.entries[i])];
        for (size_t i = 0; i < n; ++i)
            if (state[i] == 2)
                state[i] = count[l.display_of(l.entries[i])] == 1 ? 1 : 0;
    }
    // state[i] is now 1 for a name shown in its long form, 0 for one shown
    // under its alias.
    if (std::find(state.begin(), state.end(), 0) == state.end())
        return;
    fill_aliases(l);
    for (size_t i = 0; i < n; ++i)
        if (state[i] == 0)
            set_display(l, l.entries[i], l.stored_alias(l.entries[i]));
}

// Makes the display names of a listing whose entries hold their host
// names; the aliases too where a name is shown by its alias.  Its tables
// by name wait for the first lookup: a listing read to be shown or
// expanded as a whole never needs them.
void finish_listing(dir_listing& l) { assign_display_names(l); }

// Fills a listing's tables by display and host name, once.
void make_tables(dir_listing& l)
{
    if (l.tables_made)
        return;
    size_t n = l.entries.size();
    l.by_display.reserve(n - l.gone_count);
    l.by_host.reserve(n - l.gone_count);
    for (uint32_t i = 0; i < n; ++i) {
        if (l.entries[i].gone)
            continue;
        l.by_display.insert(i);
        l.by_host.insert_unique(i);
    }
    l.tables_made = true;
}

// A listing of the names read; they are moved into it.
std::shared_ptr<dir_listing> listing_of(host_names& read)
{
    auto l = std::make_shared<dir_listing>();
    l->names = std::move(read.text);
    for (const host_names::name& n : read.names) {
        listed_name e;
        e.host_at = e.display_at = n.at;
        e.host_size = n.size;
        e.type = n.type;
        l->entries.push_back(e);
    }
    finish_listing(*l);
    return l;
}

std::shared_ptr<dir_listing> build_listing(const std::string& dir, const struct stat& st)
{
    int64_t started = now_ns();
    auto l = std::make_shared<dir_listing>();
    auto take = [&](std::string_view name, unsigned char type) { add_entry(*l, name, type); };
    if (read_names(dir, take) != 0)
        return nullptr;
    finish_listing(*l);
    take_status(*l, st);
    l->margin_ns = time_margin_ns(dir);
    mark_read(*l, started);
    return l;
}

// The same entries without those removed since, read afresh.
std::shared_ptr<dir_listing> compacted(const dir_listing& old)
{
    host_names names;
    names.names.reserve(old.entries.size() - old.gone_count);
    for (const listed_name& e : old.entries)
        if (!e.gone)
            names.add(old.host_of(e), e.type);
    std::shared_ptr<dir_listing> l = listing_of(names);
    l->dev = old.dev;
    l->ino = old.ino;
    l->mtime_ns = old.mtime_ns;
    l->ctime_ns = old.ctime_ns;
    l->size = old.size;
    l->margin_ns = old.margin_ns;
    l->settled = old.settled;
    l->doubt_ns = old.doubt_ns;
    l->patched_ns = old.patched_ns;
    l->read_cost_ns = old.read_cost_ns;
    return l;
}

}  // namespace

// What keeps a listing's aliases and display names in step as entries come
// and go: the alias set, each entry's kind of CP932 form, and the one-way
// names (shown in their long form only while no other entry has the same
// CP932 form) by that form.  No name is kept here: an entry's CP932 form is
// made again from its host name when it is needed, and the entries that
// show it (form 1) are found by it in by_display.
struct listing_changes {
    alias_set aliases;
    std::vector<signed char> form;  // by entry: local_form
    std::unordered_multimap<std::string, uint32_t> one_way;  // form 2 entries by their CP932 form
};

dir_listing::dir_listing() = default;
dir_listing::~dir_listing() = default;

namespace {

// The CP932 form of entry I, which has one.
std::string local_of(const dir_listing& l, uint32_t i)
{
    std::string local;
    local_form(l.host_of(l.entries[i]), local);
    return local;
}

// How many entries present have the CP932 form LOCAL: the one-way ones, and
// those that come back to themselves, each shown in that form.
size_t sharing(const dir_listing& l, const std::string& local)
{
    const listing_changes& c = *l.changes;
    size_t n = c.one_way.count(local);
    l.by_display.for_each(local, [&](uint32_t i) {
        if (c.form[i] == 1 && !l.entries[i].gone && l.display_of(l.entries[i]) == local)
            ++n;
    });
    return n;
}

// The display name an entry should have now; entered into by_display.
void show(dir_listing& l, uint32_t i)
{
    listing_changes& c = *l.changes;
    listed_name& e = l.entries[i];
    std::string local = c.form[i] != 0 ? local_of(l, i) : std::string();
    bool own = c.form[i] == 1 || (c.form[i] == 2 && sharing(l, local) == 1);
    std::string_view wanted = own ? std::string_view(local) : l.stored_alias(e);
    if (e.display_size > 0 && l.display_of(e) == wanted)
        return;
    l.by_display.erase(l.display_of(e), i);
    set_display(l, e, wanted);
    l.by_display.insert(i);
}

// The one-way names sharing a CP932 form may change how they are shown
// when an entry with that form comes or goes.
void show_one_way(dir_listing& l, const std::string& local)
{
    auto [first, last] = l.changes->one_way.equal_range(local);
    std::vector<uint32_t> ids;
    for (auto it = first; it != last; ++it)
        ids.push_back(it->second);
    for (uint32_t i : ids)
        if (!l.entries[i].gone)
            show(l, i);
}

// Enters the aliases the alias set moved into the entries and by_alias.
void take_alias_changes(dir_listing& l)
{
    std::vector<uint32_t> ids = l.changes->aliases.take_changes();
    for (uint32_t i : ids)
        if (l.by_alias.find(l.stored_alias(l.entries[i])) == i)
            l.by_alias.erase(l.stored_alias(l.entries[i]), i);
    for (uint32_t i : ids) {
        listed_name& e = l.entries[i];
        const std::string& alias = l.changes->aliases.alias(i);
        if (alias != l.stored_alias(e))
            set_alias(l, e, alias);
        uint32_t holder = l.by_alias.find(l.stored_alias(e));
        if (holder != index_table::none)
            l.by_alias.erase(l.stored_alias(e), holder);
        l.by_alias.insert(i);
    }
    for (uint32_t i : ids)
        show(l, i);
}

// Enters the kind of an entry's CP932 form, and the entry among the
// one-way names when it is one.
void count_form(listing_changes& c, uint32_t i, std::string_view host)
{
    if (c.form.size() <= i)
        c.form.resize(i + 1);
    std::string local;
    c.form[i] = static_cast<signed char>(local_form(host, local));
    if (c.form[i] == 2)
        c.one_way.emplace(std::move(local), i);
}

// The change state of a listing as it stands, made once; the tables by
// name are kept in step from then on.
listing_changes& changes_of(dir_listing& l)
{
    if (l.changes)
        return *l.changes;
    make_tables(l);
    l.changes = std::make_unique<listing_changes>();
    listing_changes& c = *l.changes;
    for (uint32_t i = 0; i < l.entries.size(); ++i)
        if (!l.entries[i].gone)
            count_form(c, i, l.host_of(l.entries[i]));
    // A listing whose aliases are not made yet keeps them unmade: until
    // they are, entries come and go without them.
    if (l.aliases_made)
        enter_all_aliases(l);
    return c;
}

// Fills the alias set of a listing's change state with its entries, and
// enters their aliases into the entries and by_alias.
void enter_all_aliases(dir_listing& l)
{
    listing_changes& c = *l.changes;
    std::vector<uint32_t> live;
    for (uint32_t i = 0; i < l.entries.size(); ++i)
        if (!l.entries[i].gone)
            live.push_back(i);
    // In byte order no name moves another's alias on the way.
    std::sort(live.begin(), live.end(),
              [&](uint32_t a, uint32_t b) { return l.host_of(l.entries[a]) < l.host_of(l.entries[b]); });
    c.aliases.reserve(l.entries.size());
    for (uint32_t i : live)
        c.aliases.add(i, l.host_of(l.entries[i]));
    take_alias_changes(l);
    l.aliases_made = true;
}

// Whether entry I, just counted in (but not shown yet), or another entry
// sharing its CP932 form is now to be shown under its alias.
bool shown_by_alias(const dir_listing& l, uint32_t i)
{
    const listing_changes& c = *l.changes;
    if (c.form[i] == 0)
        return true;
    std::string local = local_of(l, i);
    size_t n = sharing(l, local) + (c.form[i] == 1 ? 1 : 0);  // a one-way entry I is among one_way already
    if (n <= 1)
        return false;
    // Shared: a one-way name among them takes its alias.
    return c.form[i] == 2 || c.one_way.count(local) > 0;
}

// HOST_NAME may not lie in the listing's texts.
void enter(dir_listing& l, std::string_view host_name, unsigned char type)
{
    listing_changes& c = changes_of(l);
    uint32_t i = add_entry(l, host_name, type);
    l.by_host.insert_unique(i);
    count_form(c, i, host_name);
    if (l.aliases_made) {
        c.aliases.add(i, host_name);
        take_alias_changes(l);
    } else if (shown_by_alias(l, i)) {
        fill_aliases(l);  // the new entry's alias too
    }
    show(l, i);
    if (c.form[i] != 0)
        show_one_way(l, local_of(l, i));
    repack_if_wasteful(l);
}

void leave(dir_listing& l, uint32_t i)
{
    listing_changes& c = changes_of(l);
    listed_name& e = l.entries[i];
    std::string local = c.form[i] != 0 ? local_of(l, i) : std::string();
    if (l.by_alias.find(l.stored_alias(e)) == i)
        l.by_alias.erase(l.stored_alias(e), i);
    l.by_display.erase(l.display_of(e), i);
    l.by_host.erase(l.host_of(e));
    e.gone = true;
    l.replaced_bytes += e.host_size + (e.display_at != e.host_at ? e.display_size : 0) + e.alias_size;
    ++l.gone_count;
    c.aliases.remove(i);
    take_alias_changes(l);
    if (c.form[i] != 0) {
        if (c.form[i] == 2) {
            auto [f, t] = c.one_way.equal_range(local);
            for (auto it = f; it != t; ++it) {
                if (it->second == i) {
                    c.one_way.erase(it);
                    break;
                }
            }
        }
        show_one_way(l, local);
    }
    repack_if_wasteful(l);
}

struct cached_listing {
    std::string dir;
    std::shared_ptr<dir_listing> listing;
};
constexpr size_t cache_size = 32;
// Most recently used first.  Left standing when the program ends: freeing
// every listing then would only keep the user waiting (it stays reachable,
// so the leak checker does not count it).
std::list<cached_listing>& cache = *new std::list<cached_listing>;

std::list<cached_listing>::iterator cached(const std::string& dir)
{
    return std::find_if(cache.begin(), cache.end(), [&](const cached_listing& c) { return c.dir == dir; });
}

// Many entries removed: the listing is made again without them.
void compact_if_sparse(cached_listing& c)
{
    const dir_listing& l = *c.listing;
    if (l.gone_count > 64 && l.gone_count > l.entries.size() - l.gone_count)
        c.listing = compacted(l);
}

// Reads a cached listing's directory again and enters what differs, so a
// change another program made costs about what it changed.  The directory
// is the listing's own (device and inode) and only the cache holds it.
int refresh(const std::string& dir, cached_listing& c, const struct stat& st)
{
    int64_t started = now_ns();
    host_names names;
    auto take = [&](std::string_view name, unsigned char type) { names.add(name, type); };
    if (read_names(dir, take) != 0)
        return -1;
    dir_listing& l = *c.listing;
    make_tables(l);
    std::vector<char> seen(l.entries.size());
    std::vector<size_t> added;
    for (size_t k = 0; k < names.names.size(); ++k) {
        uint32_t at = l.by_host.find(names[k]);
        if (at == index_table::none)
            added.push_back(k);
        else
            seen[at] = 1;
    }
    size_t live = l.entries.size() - l.gone_count;
    size_t removed = live - (names.names.size() - added.size());
    if (added.size() + removed > live / 4 + 16) {
        std::shared_ptr<dir_listing> fresh = listing_of(names);
        fresh->margin_ns = l.margin_ns;
        c.listing = fresh;
    } else if (added.size() + removed > 0) {
        for (uint32_t i = 0; i < seen.size(); ++i)
            if (!seen[i] && !l.entries[i].gone)
                leave(l, i);
        for (size_t k : added)
            enter(l, names[k], names.names[k].type);
        compact_if_sparse(c);
    }
    take_status(*c.listing, st);
    mark_read(*c.listing, started);
    return 0;
}

// The cached listing of a directory this layer has just changed, with the
// directory's status taken afresh; none when there is none, or a search is
// reading it (it keeps the listing it has, and the cache lets it go).
std::list<cached_listing>::iterator patchable(const std::string& dir)
{
    auto it = cached(dir);
    if (it == cache.end())
        return it;
    struct stat st;
    if (it->listing.use_count() > 1 || sys::stat(dir.c_str(), &st) != 0 || !same_directory(*it->listing, st)) {
        cache.erase(it);
        return cache.end();
    }
    dir_listing& l = *it->listing;
    take_status(l, st);
    if (l.settled) {
        // Another change within the tick of this one may leave no trace.
        l.settled = false;
        l.doubt_ns = now_ns();
    }
    return it;
}

// The listing of a directory whose status was just taken.
std::shared_ptr<const dir_listing> listing_with_status(const std::string& dir, const struct stat& st)
{
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return nullptr;
    }
    auto it = cached(dir);
    if (it != cache.end()) {
        if (agrees(*it->listing, st) && !in_doubt(*it->listing, now_ns())) {
            cache.splice(cache.begin(), cache, it);
            return cache.front().listing;
        }
        if (same_directory(*it->listing, st) && it->listing.use_count() == 1) {
            if (refresh(dir, *it, st) != 0) {
                cache.erase(it);
                return nullptr;
            }
            cache.splice(cache.begin(), cache, it);
            return cache.front().listing;
        }
        cache.erase(it);
    }
    std::shared_ptr<dir_listing> l = build_listing(dir, st);
    if (!l)
        return nullptr;
    cache.push_front({dir, l});
    if (cache.size() > cache_size)
        cache.pop_back();
    return l;
}

}  // namespace

std::shared_ptr<const dir_listing> read_listing(const std::string& dir)
{
    struct stat st;
    if (sys::stat(dir.c_str(), &st) != 0)
        return nullptr;
    return listing_with_status(dir, st);
}

void note_change_coming(const std::string& dir, const struct stat* dir_status)
{
    auto it = cached(dir);
    if (it == cache.end())
        return;
    struct stat st;
    if (dir_status)
        st = *dir_status;
    else if (sys::stat(dir.c_str(), &st) != 0)
        st.st_mode = 0;
    if (!S_ISDIR(st.st_mode) || !same_directory(*it->listing, st)) {
        cache.erase(it);
        return;
    }
    if (!agrees(*it->listing, st)) {
        // Changed by someone else since: read again at the next look.
        it->listing->settled = false;
        it->listing->doubt_ns = 0;
    }
}

void note_added(const std::string& dir, const std::string& host_name, unsigned char type)
{
    auto it = patchable(dir);
    if (it == cache.end())
        return;
    make_tables(*it->listing);
    if (it->listing->by_host.find(host_name) != index_table::none)
        return;
    enter(*it->listing, host_name, type);
    it->listing->patched_ns = now_ns();
}

void note_removed(const std::string& dir, const std::string& host_name)
{
    auto it = patchable(dir);
    if (it == cache.end())
        return;
    dir_listing& l = *it->listing;
    make_tables(l);
    uint32_t at = l.by_host.find(host_name);
    if (at == index_table::none)
        return;
    leave(l, at);
    l.patched_ns = now_ns();
    compact_if_sparse(*it);
}

void forget_listing(const std::string& dir)
{
    cache.remove_if([&](const cached_listing& c) { return c.dir == dir; });
}

void forget_all_listings() { cache.clear(); }

namespace {

// The aliases of a listing, made the first time they are needed.  Every
// listing is made (non-const) by this layer and handed out const; its
// aliases are part of what it stood for from the start.  One that has had
// changes entered gets them through its alias set, its removed entries
// left out.
void make_aliases_of(const dir_listing& l)
{
    if (!l.aliases_made)
        fill_aliases(const_cast<dir_listing&>(l));
}

// The tables by name of a listing, made at the first lookup (as its
// aliases are).
void make_tables_of(const dir_listing& l)
{
    if (!l.tables_made)
        make_tables(const_cast<dir_listing&>(l));
}

}  // namespace

std::string_view alias_of(const dir_listing& l, const listed_name& e)
{
    make_aliases_of(l);
    return l.stored_alias(e);
}

const listed_name* find_component(const dir_listing& l, std::string_view component, name_mode mode)
{
    make_tables_of(l);
    if (mode == long_names) {
        const listed_name* exact = nullptr;
        const listed_name* best = nullptr;
        l.by_display.for_each(component, [&](uint32_t i) {
            const listed_name& e = l.entries[i];
            if (!exact && l.display_of(e) == component)
                exact = &e;
            if (!best || l.host_of(e) < l.host_of(*best))
                best = &e;
        });
        if (exact)
            return exact;
        if (best)
            return best;
    }
    // An alias without "~" is the folded display form of its own entry.
    if (mode == long_names && component.find('~') == std::string_view::npos)
        return nullptr;
    make_aliases_of(l);
    uint32_t at = l.by_alias.find(component);
    return at == index_table::none || l.entries[at].gone ? nullptr : &l.entries[at];
}

const listed_name* find_host_name(const dir_listing& l, std::string_view host_name)
{
    make_tables_of(l);
    uint32_t at = l.by_host.find(host_name);
    return at == index_table::none ? nullptr : &l.entries[at];
}

namespace {

bool entry_exists(const std::string& dir, const std::string& name)
{
    struct stat st;
    return sys::lstat(join_host(dir, name).c_str(), &st) == 0;
}

}  // namespace

bool exact_host_form(std::string_view component, name_mode mode, std::string& host_name)
{
    // A name whose host form comes back to the same bytes is always shown
    // as itself, and an upper-case 8.3 host name is always its own alias.
    std::string wanted = mode == long_names ? std::string(component) : fold_name(component);
    // ASCII is its own form both ways: nothing to convert.
    if (std::all_of(wanted.begin(), wanted.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        host_name = std::move(wanted);
        return host_name.find(':') == std::string::npos && (mode == long_names || is_valid_short_name(host_name));
    }
    host_name = to_utf8(wanted, true);
    std::string back;
    return host_name.find(':') == std::string::npos && to_cp932(host_name, back) && back == wanted &&
           (mode == long_names || is_valid_short_name(back));
}

namespace {
struct carried_name {
    std::string dir, component, host;
} carried;
}  // namespace

void carry_host_name(const std::string& dir, std::string_view component, const std::string& host_name)
{
    carried = {dir, std::string(component), dir.empty() ? std::string() : host_name};
}

int resolve_component(const std::string& dir, std::string_view component, name_mode mode, std::string& host_name,
                      const struct stat* dir_status)
{
    if (!carried.dir.empty() && carried.dir == dir && same_name_folded(carried.component, component)) {
        host_name = carried.host;
        return entry_exists(dir, host_name) ? 1 : 0;
    }
    // The common case without a listing: the exact host form exists.
    std::string direct;
    if (!dir_status && exact_host_form(component, mode, direct) && entry_exists(dir, direct)) {
        host_name = direct;
        return 1;
    }
    std::shared_ptr<const dir_listing> l = dir_status ? listing_with_status(dir, *dir_status) : read_listing(dir);
    if (!l && errno != EACCES)
        return fail(dos_error_for(errno, false), errno);
    // A directory that may be searched but not read: only exact names reach.
    if (l) {
        if (const listed_name* e = find_component(*l, component, mode)) {
            host_name = l->host_of(*e);
            return 1;
        }
    }
    std::string wanted = mode == long_names ? std::string(component) : short_form_of_new_name(component);
    std::string converted = to_utf8(wanted, true), back;
    if (!to_cp932(converted, back) || back != wanted)
        return fail(dos_invalid_name, EILSEQ);
    host_name = converted;
    return 0;
}

int program_name_of(const std::string& dir, const std::string& host_name, name_mode mode, std::string& out)
{
    if (host_name.find_first_of("\\:") == std::string::npos && to_cp932(host_name, out) &&
        to_utf8(out) == host_name && (mode == long_names || is_valid_short_name(out)))
        return 1;
    std::shared_ptr<const dir_listing> l = read_listing(dir);
    if (!l)
        return fail(dos_error_for(errno, false), errno);
    if (const listed_name* e = find_host_name(*l, host_name)) {
        out = mode == long_names ? l->display_of(*e) : alias_of(*l, *e);
        return 1;
    }
    if (!to_cp932(host_name, out))
        return fail(dos_invalid_name, EILSEQ);
    return 0;
}

}  // namespace host
