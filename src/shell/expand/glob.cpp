// Pathname expansion: a field with unquoted "?", "*" or "[" is cut into
// components at "\" and "/" (never at the second byte of a double-byte
// character), and each pattern component is matched against the entries of
// the directories reached so far.  "**" followed by further components
// stands for any number of directory levels; it never enters a directory
// whose name begins with "." or that is reached through a symbolic link,
// and never enters the same directory twice, so a loop in the tree cannot
// make it run forever.  The separators of the result are the ones typed.
//
// Directories are read through the logged calls (fs::opendir, fs::readdir)
// and tested with fs::stat (fs::lstat for the levels of "**").  The names
// read and the paths matched are kept end to end in one block of text each,
// not one string apiece, and the matches are sorted by a key taken once
// from each path, so a directory of many names costs little more than
// reading it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>

#include "fs/calls.h"
#include "fs/paths.h"
#include "host/sjis.h"
#include "shell/expand/expand.h"

namespace {

struct component {
    std::string text;
    std::string quoted;
    char separator = 0;  // the separator typed after it (0 for the last)
    bool is_pattern = false;
    bool any_depth = false;  // "**" with components after it
};

// Texts kept end to end in one string, with where each one ends.
struct text_block {
    std::string text;
    std::vector<std::size_t> ends;

    std::size_t size() const { return ends.size(); }
    std::string_view operator[](std::size_t i) const
    {
        std::size_t start = i == 0 ? 0 : ends[i - 1];
        return {text.data() + start, ends[i] - start};
    }
    // Adds `head` followed by `tail` as one text.
    void add(std::string_view head, std::string_view tail)
    {
        text.append(head);
        text.append(tail);
        ends.push_back(text.size());
    }
};

// Calls take (name) for each entry of a directory other than "." and "..";
// false when the directory cannot be read.
template <class Take>
bool each_entry(const std::string& path, Take take)
{
    // "dir\." rather than "dir\": a directory whose name ends in a
    // double-byte character with the second byte 5C must not look as if it
    // ended in a separator already.
    std::string directory = path;
    if (directory.empty() || is_path_separator(directory.back()))
        directory += '.';
    fs::dir_stream* stream = fs::opendir(directory.c_str());
    if (!stream)
        return false;
    while (fs::dir_entry* entry = fs::readdir(stream)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            take(std::string_view(name));
    }
    fs::closedir(stream);
    return true;
}

bool read_directory(const std::string& path, text_block& names)
{
    return each_entry(path, [&](std::string_view name) { names.add({}, name); });
}

compiled_pattern pattern_of(const component& c)
{
    compiled_pattern pattern;
    compile_pattern(c.text.data(), static_cast<int>(c.text.size()), c.quoted.data(), pattern);
    return pattern;
}

bool name_matches(const compiled_pattern& pattern, std::string_view name)
{
    return match_pattern(pattern, name.data(), static_cast<int>(name.size()), pattern_hide_dot);
}

struct glob_walk {
    std::vector<component> parts;
    text_block& matches;
    std::set<std::pair<uint64_t, uint64_t>> entered;  // directories "**" has gone into

    void walk(const std::string& path, std::size_t index);
    void any_depth(const std::string& path, std::size_t index);
    void match_here(const std::string& path, std::size_t index, const text_block& names);
};

// Components index... below `path` (which ends in a separator or is a bare prefix).
void glob_walk::walk(const std::string& path, std::size_t index)
{
    const component& c = parts[index];
    bool last = index + 1 == parts.size();
    if (c.any_depth) {
        fs::file_status status;
        if (fs::stat(path.empty() ? "." : path.c_str(), &status) == 0)
            entered.insert({status.dev, status.ino});
        any_depth(path, index + 1);
        return;
    }
    if (!c.is_pattern) {
        std::string next = path + c.text;
        if (!last) {
            walk(next + c.separator, index + 1);
            return;
        }
        fs::file_status status;
        if (c.text.empty() ? fs::stat(path.c_str(), &status) == 0 && fs::is_dir_mode(status.mode)
                           : fs::lstat(next.c_str(), &status) == 0)
            matches.add(next, {});
        return;
    }
    if (last) {
        // Only the names that match are kept, not every name read.
        compiled_pattern pattern = pattern_of(c);
        each_entry(path, [&](std::string_view name) {
            if (name_matches(pattern, name))
                matches.add(path, name);
        });
        return;
    }
    text_block names;
    if (read_directory(path, names))
        match_here(path, index, names);
}

void glob_walk::match_here(const std::string& path, std::size_t index, const text_block& names)
{
    const component& c = parts[index];
    bool last = index + 1 == parts.size();
    compiled_pattern pattern = pattern_of(c);
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string_view name = names[i];
        if (!name_matches(pattern, name))
            continue;
        if (last) {
            matches.add(path, name);
            continue;
        }
        std::string next = path;
        next += name;
        fs::file_status status;
        if (fs::stat(next.c_str(), &status) == 0 && fs::is_dir_mode(status.mode))
            walk(next + c.separator, index + 1);
    }
}

// "**": the rest of the pattern here and in every directory below, never
// through a symbolic link or into a directory already entered.
void glob_walk::any_depth(const std::string& path, std::size_t index)
{
    text_block names;
    bool readable = read_directory(path, names);
    if (readable && parts[index].is_pattern && !parts[index].any_depth)
        match_here(path, index, names);
    else
        walk(path, index);
    char separator = parts[index - 1].separator;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string_view name = names[i];
        if (name[0] == '.')
            continue;
        std::string next = path;
        next += name;
        fs::file_status status;
        if (fs::lstat(next.c_str(), &status) != 0 || !fs::is_dir_mode(status.mode))
            continue;
        if (!entered.insert({status.dev, status.ino}).second)
            continue;
        any_depth(next + separator, index);
    }
}

// Cuts a field into its prefix (a drive and the leading separators) and components.
std::string cut_components(const expanded_field& field, std::vector<component>& parts)
{
    const std::string& t = field.text;
    std::size_t i = 0;
    if (has_drive_prefix(t.c_str()))
        i = 2;
    while (i < t.size() && is_path_separator(t[i]))
        ++i;
    std::string prefix = t.substr(0, i);
    component c;
    for (; i < t.size(); ++i) {
        if (i + 1 < t.size() && is_double_byte(t.c_str() + i)) {
            c.text.append(t, i, 2);
            c.quoted.append(field.quoted, i, 2);
            ++i;
            continue;
        }
        if (is_path_separator(t[i])) {
            c.separator = t[i];
            parts.push_back(std::move(c));
            c = component{};
            continue;
        }
        c.text += t[i];
        c.quoted += field.quoted[i];
    }
    parts.push_back(std::move(c));
    for (std::size_t k = 0; k < parts.size(); ++k) {
        component& p = parts[k];
        p.is_pattern = has_pattern_characters(p.text.data(), static_cast<int>(p.text.size()), p.quoted.data());
        p.any_depth = k + 1 < parts.size() && p.text == "**" && p.quoted == std::string(2, '\0');
    }
    // "**\**\" is the same as one "**\".
    for (std::size_t k = 1; k < parts.size();) {
        if (parts[k].any_depth && parts[k - 1].any_depth)
            parts.erase(parts.begin() + static_cast<long>(k));
        else
            ++k;
    }
    return prefix;
}

// A path to sort: the eight bytes after the beginning all paths share, as
// one number whose order is their byte order (a name never holds a zero
// byte, so a shorter text pads with zeros below any byte it lacks).
struct sort_key {
    uint64_t head;
    std::size_t index;
};

std::size_t shared_beginning(const text_block& paths)
{
    if (paths.size() == 0)
        return 0;
    std::string_view first = paths[0];
    std::size_t shared = first.size();
    for (std::size_t i = 1; i < paths.size() && shared > 0; ++i) {
        std::string_view p = paths[i];
        std::size_t n = std::min(shared, p.size());
        std::size_t k = 0;
        while (k < n && p[k] == first[k])
            ++k;
        shared = k;
    }
    return shared;
}

// The indices of `paths` in byte order of the texts.
std::vector<sort_key> sorted_order(const text_block& paths)
{
    std::size_t skip = shared_beginning(paths);
    std::vector<sort_key> keys(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string_view p = paths[i].substr(skip);
        uint64_t head = 0;
        for (std::size_t k = 0; k < 8; ++k)
            head = head << 8 | (k < p.size() ? static_cast<unsigned char>(p[k]) : 0u);
        keys[i] = {head, i};
    }
    // By the heads a byte at a time from the last, each pass keeping the
    // order of the one before (a byte all heads share takes no pass)...
    std::vector<sort_key> moved(keys.size());
    for (int shift = 0; shift < 64 && !keys.empty(); shift += 8) {
        std::size_t starts[256] = {};
        for (const sort_key& k : keys)
            ++starts[k.head >> shift & 0xFF];
        if (starts[keys[0].head >> shift & 0xFF] == keys.size())
            continue;
        std::size_t at = 0;
        for (std::size_t& start : starts)
            at += std::exchange(start, at);
        for (const sort_key& k : keys)
            moved[starts[k.head >> shift & 0xFF]++] = k;
        keys.swap(moved);
    }
    // ...then each run of equal heads by the rest of the texts (equal heads
    // with a text at most `skip` + 8 long are the same text).
    std::size_t from = skip + 8;
    auto by_rest = [&](const sort_key& a, const sort_key& b) {
        std::string_view x = paths[a.index], y = paths[b.index];
        if (x.size() <= from || y.size() <= from)
            return x.size() < y.size();
        return x.substr(from) < y.substr(from);
    };
    for (std::size_t i = 0, j; i < keys.size(); i = j) {
        for (j = i + 1; j < keys.size() && keys[j].head == keys[i].head;)
            ++j;
        if (j - i > 1)
            std::sort(keys.begin() + static_cast<long>(i), keys.begin() + static_cast<long>(j), by_rest);
    }
    return keys;
}

}  // namespace

int pathname_expansion(const expanded_field& field, std::vector<std::string>& matches)
{
    if (!has_pattern_characters(field.text.data(), static_cast<int>(field.text.size()), field.quoted.data()))
        return 0;
    text_block found;
    glob_walk walker{{}, found, {}};
    std::string prefix = cut_components(field, walker.parts);
    walker.walk(prefix, 0);
    std::vector<sort_key> order = sorted_order(found);
    std::size_t before = matches.size();
    matches.reserve(before + order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::string_view path = found[order[i].index];
        if (i == 0 || path != found[order[i - 1].index])
            matches.emplace_back(path);
    }
    return static_cast<int>(matches.size() - before);
}
