// The order writer: name_slot_size, reserve_length, write_name_order.
//
// The directory passes through: every entry moved into the reserve; the
// reserve renamed to the front; the others put back behind it in list
// order; the reserve renamed again, so that its entry goes behind them; the
// first entry put back into the slots the reserve left at the front; the
// reserve emptied (whatever a failure or a missing list entry left there)
// and removed.  A failure at any step ends in that last step, so nothing is
// left in the reserve that can be put back.
#include "fs/directory_order.h"

#include <cerrno>
#include <cstring>

#include "format/text.h"
#include "fs/cdrom_names.h"
#include "fs/calls.h"
#include "fs/dialogs.h"
#include "fs/directory.h"
#include "fs/temp.h"
#include "host/sjis.h"

namespace {

// Draws of a reserve name that meet an existing name (or a refusal) before
// the writer gives up: a directory that has that many is not ours to fill.
constexpr int max_draws = 300;
// The longest reserve name or path the writer builds.
constexpr std::size_t path_limit = 1024;

bool is_dot_name(const std::string& name) { return name == "." || name == ".."; }

void warn(const std::string& text, int error) { if (dialog_hooks.show_warning) dialog_hooks.show_warning(text.c_str(), 0, error); }
void warn_message(int message) { if (dialog_hooks.show_warning) dialog_hooks.show_warning(nullptr, message, 0); }

// Whether a name is stored with long-name entries on a FAT with long names.
bool needs_long_entries(const char* name)
{
    const char* dot = nullptr;
    int dots = 0;
    std::size_t length = std::strlen(name);
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (is_double_byte(name + i))
            return true;
        if ((c >= 'a' && c <= 'z') || std::strchr(" +,;=[]", c))
            return true;
        if (c == '.') {
            if (i == 0 || i > 8 || ++dots > 1)
                return true;
            dot = name + i;
        }
    }
    if (dot)
        return std::strlen(dot + 1) > 3;
    return length > 8;
}

// Characters of a name, a double-byte character counting one.
int name_characters(const char* name)
{
    int count = 0;
    for (const char* p = name; *p; ++count)
        p += is_double_byte(p) ? 2 : 1;
    return count;
}

std::string inside(const std::string& reserve, const std::string& name) { return reserve + "\\" + name; }

// Draws a name of M unique characters that does not exist here.
std::string draw_name(int m)
{
    char buffer[256];
    unique_characters(buffer, m);
    return std::string(buffer, static_cast<std::size_t>(m));
}

// Makes the reserve directory: its name, or "" after warning 32.
std::string make_reserve(int m)
{
    unique_characters(nullptr, 0);
    for (int draw = 0; draw < max_draws; ++draw) {
        std::string name = draw_name(m);
        if (fs::mkdir(name.c_str(), 0777) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    warn_message(32);
    return "";
}

// Renames the reserve to a fresh name of M characters, whose entry then
// takes the first free run of slots: 0 (RESERVE holds the new name) or -1.
int fresh_name(std::string& reserve, int m)
{
    unique_characters(nullptr, 0);
    for (int draw = 0; draw < max_draws; ++draw) {
        std::string candidate = draw_name(m);
        fs::file_status status;
        if (fs::stat(candidate.c_str(), &status) == 0 || errno != ENOENT)
            continue;
        if (equal_ignore_case(candidate.c_str(), reserve.c_str()))
            return 0;
        if (fs::rename(reserve.c_str(), candidate.c_str()) == 0) {
            reserve = candidate;
            return 0;
        }
        if (errno != EACCES)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// The names of a directory in stored order, without "." and ".."; false
// when it cannot be read.
bool read_names(const char* directory, std::vector<std::string>& names)
{
    fs::dir_stream* stream = fs::opendir(directory);
    if (!stream)
        return false;
    while (fs::dir_entry* entry = fs::readdir(stream))
        if (!is_dot_name(entry->d_name))
            names.push_back(entry->d_name);
    fs::closedir(stream);
    return true;
}

// Puts back everything the reserve holds, in the order it gives them, and
// removes it.
void empty_reserve(const std::string& reserve)
{
    std::vector<std::string> left;
    if (!read_names(reserve.c_str(), left)) {
        warn(reserve, -1);
        return;
    }
    for (const std::string& name : left)
        if (fs::rename(inside(reserve, name).c_str(), name.c_str()) < 0)
            warn(inside(reserve, name), -1);
    if (fs::rmdir(reserve.c_str()) < 0)
        warn(reserve, -1);
}

enum : int { moved_all = 1, move_failed = 0, not_listed = -1 };

// Moves every entry but the reserve into it, in stored order; the number of
// entries stored before the reserve in *before.  moved_all; move_failed
// after a warning; not_listed when the directory cannot be read.
int move_into_reserve(const std::string& reserve, int* before)
{
    std::vector<std::string> stored;
    if (!read_names(".", stored))
        return not_listed;
    *before = 0;
    bool seen = false;
    for (const std::string& name : stored) {
        if (equal_ignore_case(name.c_str(), reserve.c_str())) {
            seen = true;
            continue;
        }
        if (!seen)
            ++*before;
        std::string target = inside(reserve, name);
        if (target.size() >= path_limit) {
            warn(name, ERANGE);
            return move_failed;
        }
        if (fs::rename(name.c_str(), target.c_str()) < 0) {
            warn(name, -1);
            return move_failed;
        }
    }
    return moved_all;
}

// Puts the list's entries back in list order, all but FIRST; stops at the
// first failure (the rest comes back with the reserve's emptying).
void put_back_in_order(const std::vector<std::string>& names, std::size_t first, const std::string& reserve)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i == first || is_dot_name(names[i]))
            continue;
        if (fs::rename(inside(reserve, names[i]).c_str(), names[i].c_str()) < 0) {
            warn(inside(reserve, names[i]), -1);
            return;
        }
    }
}

// The writer's steps; 0 when the order was written.
int write_order(const std::vector<std::string>& names, int kind, void (*working)())
{
    std::size_t first = 0;
    while (first < names.size() && is_dot_name(names[first]))
        ++first;
    if (first == names.size())
        return -1;
    int m = reserve_length(name_slot_size(names[first].c_str(), kind));
    std::string reserve = make_reserve(m);
    if (reserve.empty())
        return -1;
    if (working)
        working();
    int before = 0;
    int state = move_into_reserve(reserve, &before);
    if (state == not_listed) {
        // The directory has gone, or cannot be read: nothing was moved.
        fs::rmdir(reserve.c_str());
        recover_directory(current_dir);
        return -1;
    }
    bool moved = state == moved_all;
    if (moved && before >= 1 && fresh_name(reserve, m) < 0) {
        warn(reserve, -1);
        moved = false;
    }
    if (moved) {
        put_back_in_order(names, first, reserve);
        if (fresh_name(reserve, m) < 0)
            warn(reserve, -1);
        std::string held = inside(reserve, names[first]);
        if (fs::rename(held.c_str(), names[first].c_str()) < 0)
            warn(held, -1);
    }
    empty_reserve(reserve);
    return moved ? 0 : -1;
}

}  // namespace

int name_slot_size(const char* name, int kind)
{
    if (kind == 5 || !std::strcmp(name, ".") || !std::strcmp(name, "..") || !needs_long_entries(name))
        return 32;
    return name_characters(name) / 13 * 32 + 64;
}

int reserve_length(int size)
{
    if (size <= 32)
        return 8;
    int length = (size - 32) / 32 * 13 - 1;
    return length > 255 ? 255 : length;
}

// The names the writer meets are the drive's own: no translation meanwhile.
int write_name_order(const std::vector<std::string>& names, int kind, void (*working)())
{
    ++reading_table;
    int result = write_order(names, kind, working);
    --reading_table;
    return result;
}
