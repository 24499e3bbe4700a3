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
// modification times are those it was read with; one read within a timer
// tick (two seconds on FAT volumes) of the directory's last change is read
// again next time, since a further change may not move the times.  Entries
// made or removed through this layer are entered into the cached listing
// directly, so filling a directory does not read it again for each new name;
// a change another program makes in the same tick as one of ours shows only
// with the directory's next change.
#include "host/names.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <unordered_set>

#include "format/sjis.h"
#include "host/codeset.h"
#include "host/services.h"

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

// Gives an alias to a name that needs a tail: "~1" to "~4" on the basis,
// then the hash form, then longer tails from the group's counter.
std::string tail_alias(const basis& b, std::string_view name, std::unordered_set<std::string>& used,
                       unsigned& next_plain)
{
    for (unsigned k = 1; k <= 4; ++k) {
        std::string a = tailed(b, b.base, k);
        if (used.insert(a).second)
            return a;
    }
    static const char hex[] = "0123456789ABCDEF";
    uint16_t h = name_hash(name);
    std::string prefix(cut_field(b.base, 2));
    for (int shift = 12; shift >= 0; shift -= 4)
        prefix += hex[h >> shift & 15];
    for (unsigned k = 1; k <= 9; ++k) {
        std::string a = tailed(b, prefix, k);
        if (used.insert(a).second)
            return a;
    }
    for (;;) {
        std::string a = tailed(b, b.base, next_plain++);
        if (used.insert(a).second)
            return a;
    }
}

}  // namespace

std::vector<std::string> make_aliases(const std::vector<std::string>& names)
{
    size_t n = names.size();
    std::vector<std::string> aliases(n);
    std::vector<basis> bases(n);
    std::unordered_set<std::string> used;
    used.reserve(n * 2);
    // Names that are valid upper-case 8.3 names keep themselves.
    std::vector<uint32_t> rest;
    for (size_t i = 0; i < n; ++i) {
        std::string local;
        if (to_cp932(names[i], local) && is_valid_short_name(local) && to_utf8(local) == names[i] &&
            used.insert(local).second)
            aliases[i] = local;
        else
            rest.push_back(static_cast<uint32_t>(i));
    }
    std::sort(rest.begin(), rest.end(), [&](uint32_t a, uint32_t b) { return names[a] < names[b]; });
    // Names that lost only case take their basis when it is free.
    std::vector<uint32_t> tails;
    for (uint32_t i : rest) {
        bases[i] = make_basis(names[i]);
        std::string plain = join_basis(bases[i].base, bases[i].ext);
        if (!bases[i].lossy && used.insert(plain).second)
            aliases[i] = plain;
        else
            tails.push_back(i);
    }
    // The others, in byte order within each basis.
    std::unordered_map<std::string, unsigned> next_plain;
    for (uint32_t i : tails) {
        unsigned& counter = next_plain.try_emplace(join_basis(bases[i].base, bases[i].ext), 5).first->second;
        aliases[i] = tail_alias(bases[i], names[i], used, counter);
    }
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
    clock_gettime(CLOCK_REALTIME, &t);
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

// The CP932 names of a listing: the long form where the name has one that
// comes back to the same bytes, or that is at least the only entry with it;
// the alias where none, or the name holds "\\" or ":".
void assign_display_names(dir_listing& l)
{
    size_t n = l.entries.size();
    std::vector<std::string> local(n);
    std::vector<signed char> state(n);  // 0 no CP932 form, 1 round trip, 2 one way
    std::unordered_map<std::string_view, int> count;
    count.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const std::string& h = l.entries[i].host;
        if (h.find_first_of("\\:") != std::string::npos || !to_cp932(h, local[i]))
            continue;
        state[i] = to_utf8(local[i]) == h ? 1 : 2;
        ++count[local[i]];
    }
    for (size_t i = 0; i < n; ++i) {
        bool own = state[i] == 1 || (state[i] == 2 && count[local[i]] == 1);
        l.entries[i].display = own ? std::move(local[i]) : l.entries[i].alias;
        l.shown_as_alias += own ? 0 : 1;
    }
}

// Makes the aliases, the display names and the lookup tables of a listing
// whose entries hold their host names.
void finish_listing(dir_listing& l)
{
    std::vector<std::string> names;
    names.reserve(l.entries.size());
    for (const listed_name& e : l.entries)
        names.push_back(e.host);
    std::vector<std::string> aliases = make_aliases(names);
    for (size_t i = 0; i < aliases.size(); ++i)
        l.entries[i].alias = std::move(aliases[i]);
    assign_display_names(l);
    size_t n = l.entries.size();
    l.by_display.reserve(n);
    l.by_alias.reserve(n);
    l.by_host.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const listed_name& e = l.entries[i];
        l.by_display.emplace(e.display, i);
        l.by_alias.emplace(e.alias, i);
        l.by_host.emplace(e.host, i);
    }
    l.aliases_ready = true;
}

std::shared_ptr<dir_listing> build_listing(const std::string& dir, const struct stat& st)
{
    auto l = std::make_shared<dir_listing>();
    l->dev = st.st_dev;
    l->ino = st.st_ino;
    l->mtime_ns = ns_of(st.st_mtim);
    l->ctime_ns = ns_of(st.st_ctim);
    int64_t started = now_ns();
    DIR* d = sys::opendir(dir.c_str());
    if (!d)
        return nullptr;
    errno = 0;
    while (struct dirent* e = sys::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        l->entries.push_back({std::string(name), {}, {}, e->d_type, false});
    }
    int error = errno;
    sys::closedir(d);
    if (error != 0) {
        errno = error;
        return nullptr;
    }
    finish_listing(*l);
    // A change within the margin of the last one may leave the times as
    // they are: such a listing is read again next time.
    l->trusted = std::max(l->mtime_ns, l->ctime_ns) + time_margin_ns(dir) <= started;
    return l;
}

// The same entries without those removed since, with aliases made afresh.
std::shared_ptr<dir_listing> rebuilt_listing(const dir_listing& old)
{
    auto l = std::make_shared<dir_listing>();
    l->dev = old.dev;
    l->ino = old.ino;
    l->mtime_ns = old.mtime_ns;
    l->ctime_ns = old.ctime_ns;
    l->trusted = old.trusted;
    for (const listed_name& e : old.entries)
        if (!e.gone)
            l->entries.push_back({e.host, {}, {}, e.type, false});
    finish_listing(*l);
    return l;
}

struct cached_listing {
    std::string dir;
    std::shared_ptr<dir_listing> listing;
};
constexpr size_t cache_size = 32;
std::list<cached_listing> cache;  // most recently used first

std::list<cached_listing>::iterator cached(const std::string& dir)
{
    return std::find_if(cache.begin(), cache.end(), [&](const cached_listing& c) { return c.dir == dir; });
}

// A cached listing that only the cache holds may be changed in place; one
// that a search is reading is dropped instead.  Then its times are taken
// afresh, the change being this layer's own.
dir_listing* patchable(const std::string& dir)
{
    auto it = cached(dir);
    if (it == cache.end())
        return nullptr;
    struct stat st;
    if (it->listing.use_count() > 1 || sys::stat(dir.c_str(), &st) != 0) {
        cache.erase(it);
        return nullptr;
    }
    dir_listing& l = *it->listing;
    l.mtime_ns = ns_of(st.st_mtim);
    l.ctime_ns = ns_of(st.st_ctim);
    return &l;
}

}  // namespace

std::shared_ptr<const dir_listing> read_listing(const std::string& dir, bool need_aliases)
{
    struct stat st;
    if (sys::stat(dir.c_str(), &st) != 0)
        return nullptr;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return nullptr;
    }
    auto it = cached(dir);
    if (it != cache.end()) {
        const dir_listing& l = *it->listing;
        if (l.dev == st.st_dev && l.ino == st.st_ino && l.mtime_ns == ns_of(st.st_mtim) &&
            l.ctime_ns == ns_of(st.st_ctim) && l.trusted) {
            if (need_aliases && !l.aliases_ready)
                it->listing = rebuilt_listing(l);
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

void note_added(const std::string& dir, const std::string& host_name, unsigned char type)
{
    dir_listing* l = patchable(dir);
    if (!l || l->by_host.count(host_name))
        return;
    if (l->shown_as_alias > 0) {  // a new name may move the aliases they are shown by
        forget_listing(dir);
        return;
    }
    // Only a name shown as itself is added in place; any other may change
    // how its neighbours are shown.
    std::string local;
    if (host_name.find_first_of("\\:") != std::string::npos || !to_cp932(host_name, local) ||
        to_utf8(local) != host_name) {
        forget_listing(dir);
        return;
    }
    auto [first, last] = l->by_display.equal_range(local);
    for (auto i = first; i != last; ++i) {
        if (l->entries[i->second].display == local) {  // a one-way name shown as this
            forget_listing(dir);
            return;
        }
    }
    uint32_t index = static_cast<uint32_t>(l->entries.size());
    l->entries.push_back({host_name, local, {}, type, false});
    const listed_name& e = l->entries.back();
    l->by_display.emplace(e.display, index);
    l->by_host.emplace(e.host, index);
    l->aliases_ready = false;
}

void note_removed(const std::string& dir, const std::string& host_name)
{
    dir_listing* l = patchable(dir);
    if (!l)
        return;
    if (l->shown_as_alias > 0) {
        forget_listing(dir);
        return;
    }
    auto h = l->by_host.find(host_name);
    if (h == l->by_host.end())
        return;
    uint32_t index = h->second;
    listed_name& e = l->entries[index];
    std::string local;
    if (!to_cp932(e.host, local) || local != e.display || to_utf8(local) != e.host) {
        forget_listing(dir);  // its going may change how another is shown
        return;
    }
    auto [first, last] = l->by_display.equal_range(e.display);
    for (auto i = first; i != last; ++i) {
        if (i->second == index) {
            l->by_display.erase(i);
            break;
        }
    }
    l->by_host.erase(h);
    e.gone = true;
    l->aliases_ready = false;
}

void forget_listing(const std::string& dir)
{
    cache.remove_if([&](const cached_listing& c) { return c.dir == dir; });
}

void forget_all_listings() { cache.clear(); }

const listed_name* find_component(const dir_listing& l, std::string_view component, name_mode mode)
{
    auto [first, last] = l.by_display.equal_range(component);
    if (mode == long_names) {
        const listed_name* best = nullptr;
        for (auto it = first; it != last; ++it) {
            const listed_name& e = l.entries[it->second];
            if (e.display == component)
                return &e;
            if (!best || e.host < best->host)
                best = &e;
        }
        if (best)
            return best;
    }
    if (component.find('~') == std::string_view::npos) {
        // Such an alias is the folded display form of its own entry.
        if (mode == long_names || !l.aliases_ready) {
            for (auto it = first; it != last; ++it) {
                const listed_name& e = l.entries[it->second];
                if (mode == long_names || same_name_folded(e.alias, component))
                    return mode == long_names ? nullptr : &e;
            }
            return nullptr;
        }
    }
    if (!l.aliases_ready)
        return nullptr;
    auto it = l.by_alias.find(component);
    return it == l.by_alias.end() || l.entries[it->second].gone ? nullptr : &l.entries[it->second];
}

const listed_name* find_host_name(const dir_listing& l, std::string_view host_name)
{
    auto it = l.by_host.find(host_name);
    return it == l.by_host.end() ? nullptr : &l.entries[it->second];
}

namespace {

bool entry_exists(const std::string& dir, const std::string& name)
{
    struct stat st;
    return sys::lstat(join_host(dir, name).c_str(), &st) == 0;
}

}  // namespace

int resolve_component(const std::string& dir, std::string_view component, name_mode mode, std::string& host_name)
{
    // The common case without a listing: a name whose host form comes back
    // to the same bytes is always shown as itself, and an upper-case 8.3
    // host name is always its own alias.
    std::string direct = mode == long_names ? to_utf8(component, true) : to_utf8(fold_name(component), true);
    std::string back;
    bool plain = direct.find(':') == std::string::npos && to_cp932(direct, back) &&
                 back == (mode == long_names ? std::string(component) : fold_name(component)) &&
                 (mode == long_names || is_valid_short_name(back));
    if (plain && entry_exists(dir, direct)) {
        host_name = direct;
        return 1;
    }
    bool need_aliases = mode == short_names || component.find('~') != std::string_view::npos;
    std::shared_ptr<const dir_listing> l = read_listing(dir, need_aliases);
    if (!l && errno != EACCES)
        return fail(dos_error_for(errno, false), errno);
    // A directory that may be searched but not read: only exact names reach.
    if (l) {
        if (const listed_name* e = find_component(*l, component, mode)) {
            host_name = e->host;
            return 1;
        }
    }
    std::string wanted = mode == long_names ? std::string(component) : short_form_of_new_name(component);
    std::string converted = to_utf8(wanted, true);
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
    std::shared_ptr<const dir_listing> l = read_listing(dir, mode == short_names);
    if (!l)
        return fail(dos_error_for(errno, false), errno);
    if (const listed_name* e = find_host_name(*l, host_name)) {
        out = mode == long_names ? e->display : e->alias;
        return 1;
    }
    if (!to_cp932(host_name, out))
        return fail(dos_invalid_name, EILSEQ);
    return 0;
}

}  // namespace host
