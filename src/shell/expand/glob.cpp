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
// and tested with fs::stat (fs::lstat for the levels of "**").
#include <algorithm>
#include <cstring>
#include <set>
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

// The entries of a directory other than "." and ".."; false when it cannot be read.
bool read_directory(const std::string& path, std::vector<std::string>& names)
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
            names.emplace_back(name);
    }
    fs::closedir(stream);
    return true;
}

struct glob_walk {
    std::vector<component> parts;
    std::vector<std::string>& matches;
    std::set<std::pair<uint64_t, uint64_t>> entered;  // directories "**" has gone into

    void walk(const std::string& path, std::size_t index);
    void any_depth(const std::string& path, std::size_t index);
    void match_here(const std::string& path, std::size_t index, const std::vector<std::string>& names);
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
            matches.push_back(next);
        return;
    }
    std::vector<std::string> names;
    if (read_directory(path, names))
        match_here(path, index, names);
}

void glob_walk::match_here(const std::string& path, std::size_t index, const std::vector<std::string>& names)
{
    const component& c = parts[index];
    bool last = index + 1 == parts.size();
    compiled_pattern pattern;
    compile_pattern(c.text.data(), static_cast<int>(c.text.size()), c.quoted.data(), pattern);
    for (const std::string& name : names) {
        if (!match_pattern(pattern, name.data(), static_cast<int>(name.size()), pattern_hide_dot))
            continue;
        std::string next = path + name;
        if (last) {
            matches.push_back(next);
            continue;
        }
        fs::file_status status;
        if (fs::stat(next.c_str(), &status) == 0 && fs::is_dir_mode(status.mode))
            walk(next + c.separator, index + 1);
    }
}

// "**": the rest of the pattern here and in every directory below, never
// through a symbolic link or into a directory already entered.
void glob_walk::any_depth(const std::string& path, std::size_t index)
{
    std::vector<std::string> names;
    bool readable = read_directory(path, names);
    if (readable && parts[index].is_pattern && !parts[index].any_depth)
        match_here(path, index, names);
    else
        walk(path, index);
    char separator = parts[index - 1].separator;
    for (const std::string& name : names) {
        if (name[0] == '.')
            continue;
        std::string next = path + name;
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

}  // namespace

int pathname_expansion(const expanded_field& field, std::vector<std::string>& matches)
{
    if (!has_pattern_characters(field.text.data(), static_cast<int>(field.text.size()), field.quoted.data()))
        return 0;
    std::vector<std::string> found;
    glob_walk walker{{}, found, {}};
    std::string prefix = cut_components(field, walker.parts);
    walker.walk(prefix, 0);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    matches.insert(matches.end(), found.begin(), found.end());
    return static_cast<int>(found.size());
}
