// The directory list model: reading the current directory into the current
// window, file status, the sort order and the totals.
//
// Choices made for the host:
//  - a directory that cannot be read is not fatal (it may be enterable but
//    unreadable): a warning with the system's error, then the empty list;
//  - a broken symbolic link keeps its lstat status (flag 0x10, not a
//    directory), so it can be seen and deleted;
//  - sizes and times are 64-bit, list positions are int;
//  - an entry whose status cannot be read sorts after every other one, and
//    two such entries keep their directory order; by extension, a name that
//    runs out of "."-separated parts before the other sorts first: the order
//    stays total, so sorting is well defined for every set of names.
#include "browser/dir_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/program.h"
#include "browser/screen.h"
#include "config/config.h"
#include "format/path_syntax.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "lineedit/dialogs.h"
#include "locale/catalog.h"
#include "shell/expand/expand.h"

dir_window windows[max_windows];
int window_count = 1;
int current_window = 0;

int marked_count = 0;
int64_t marked_bytes = 0;
int64_t total_bytes = 0;
long block_size = 1;
int precede_mode = 0;
int precede_next = 0;
file_entry pushed[max_pushed];
int pushed_count = 0;
int order_changed = 0;

int (*archive_read_hook)(dir_window& window) = nullptr;
int (*archive_member_hook)(const char* file, const char* pattern) = nullptr;

namespace {

bool is_dot(const std::string& name) { return name == "."; }
bool is_dot_dot(const std::string& name) { return name == ".."; }

// Byte comparison with single-byte letters folded, on two counted texts.
int compare_folded(const char* a, std::size_t na, const char* b, std::size_t nb)
{
    int r = compare_ignore_case(a, b, std::min(na, nb));
    if (r != 0)
        return r;
    return na < nb ? -1 : na > nb ? 1 : 0;
}

int compare_names(const file_entry& a, const file_entry& b)
{
    return compare_ignore_case(a.name.c_str(), b.name.c_str());
}

// The position of the last "." that is not the name's first byte, or npos.
std::size_t extension_dot(const char* name, std::size_t length)
{
    for (std::size_t i = length; i-- > 1;)
        if (name[i] == '.' && !is_second_byte(name, i))
            return i;
    return std::string::npos;
}

// Extensions compared from the last one backwards; when they are equal the
// "."-separated parts before them decide, a name that runs out of parts
// first coming first (so a name without extension precedes one with).  Two
// names with equal parts compare equal: the directory order decides.
int compare_extensions(const file_entry& a, const file_entry& b)
{
    const char* pa = a.name.c_str();
    const char* pb = b.name.c_str();
    std::size_t la = a.name.size(), lb = b.name.size();
    for (;;) {
        std::size_t da = extension_dot(pa, la), db = extension_dot(pb, lb);
        if (da == std::string::npos || db == std::string::npos) {
            if (da == db)
                return 0;
            return da == std::string::npos ? -1 : 1;
        }
        int r = compare_folded(pa + da + 1, la - da - 1, pb + db + 1, lb - db - 1);
        if (r != 0)
            return r;
        la = da;
        lb = db;
    }
}

int compare_by_key(int key, const file_entry& a, const file_entry& b)
{
    bool both_dirs = entry_is_dir(a) && entry_is_dir(b);
    switch (key) {
    case sort_name:
        return compare_names(a, b);
    case sort_extension:
        return both_dirs ? compare_names(a, b) : compare_extensions(a, b);
    case sort_size:
        if (both_dirs)
            return compare_names(a, b);
        return a.st_size < b.st_size ? -1 : a.st_size > b.st_size ? 1 : 0;
    case sort_date:
        return a.st_mtim < b.st_mtim ? -1 : a.st_mtim > b.st_mtim ? 1 : 0;
    case sort_length:
        if (a.name.size() != b.name.size())
            return a.name.size() < b.name.size() ? -1 : 1;
        return compare_names(a, b);
    default:
        return 0;
    }
}

// The path list of QV_PRECEDEPATH: ":" between paths, a drive letter's own
// colon kept.
std::vector<std::string> split_path_list(const std::string& list)
{
    std::vector<std::string> paths;
    std::string item;
    for (std::size_t i = 0; i < list.size(); ++i) {
        char c = list[i];
        if (c == ':' && !(item.size() == 1 && is_drive_letter(static_cast<unsigned char>(item[0])))) {
            if (!item.empty())
                paths.push_back(item);
            item.clear();
            continue;
        }
        item += c;
    }
    if (!item.empty())
        paths.push_back(item);
    return paths;
}

// DIR is PATH or lies below it (letters without regard to case).
bool path_within(const char* dir, std::string path)
{
    while (path.size() > 1 && ends_with_separator(path) && !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    std::size_t n = path.size();
    if (n == 0 || std::strlen(dir) < n || compare_ignore_case(dir, path.c_str(), n) != 0)
        return false;
    if (n == 2 && path[1] == ':')
        return true;  // a whole drive
    char next = dir[n];
    return next == '\0' || is_path_separator(next) || ends_with_separator(path);
}

// The current drive is served by the raw FAT layer, where the sticky bit
// stands for the archive attribute.
bool raw_drive()
{
    int cls = name_class(nullptr);
    return cls == class_raw || cls == class_bios;
}

bool is_pushed_name(const char* name)
{
    for (int i = 0; i < pushed_count; ++i)
        if (pushed[i].name == name)
            return true;
    return false;
}

long drive_block_size()
{
    int64_t total = 0, free = 0;
    long bytes = 0;
    if (system_free_space(path_drive(current_dir), &total, &free, &bytes) < 0 || bytes <= 0)
        return 512;
    return bytes;
}

// Fills an entry's status from STATUS_OF(follow_links, status), which asks
// for the entry's own status (lstat) or, for a link, its target's (stat).
template <class Status>
int fill_status_by(file_entry& entry, Status&& status_of)
{
    fs::file_status own, target;
    if (status_of(false, &own) < 0)
        return -1;
    bool link = fs::is_link_mode(own.mode);
    if (!link)
        target = own;
    else if (status_of(true, &target) < 0)
        target = own;  // a broken link: shown as the link itself
    bool target_known = !link || !fs::is_link_mode(target.mode);
    unsigned char flags = 0;
    if (target_known && fs::is_dir_mode(target.mode))
        flags |= entry_directory;
    if (link)
        flags |= entry_symlink;
    const fs::file_status& shown =
        (link && target_known && !in_archive(cur_win()) && (cur_win().dispflags & display_symlink)) ? target : own;
    entry.st_mode = shown.mode;
    if (!raw_drive())
        entry.st_mode &= ~static_cast<unsigned>(fs::mode_archive);  // host files have no archive bit
    entry.st_nlink = static_cast<int>(shown.nlink);
    entry.st_size = shown.size;
    entry.st_mtim = shown.mtime;
    unsigned perm = target.mode;
    if (perm & 0100)
        flags |= entry_executable;
    if (perm & 0200)
        flags |= entry_writable;
    if (perm & 0400)
        flags |= entry_readable;
    if ((flags & entry_directory) && !(perm & 0100))
        flags &= static_cast<unsigned char>(~(entry_readable | entry_writable));
    if (!target_known)
        flags &= static_cast<unsigned char>(~entry_executable);
    if (!fs::is_dir_mode(target.mode) && !fs::is_file_mode(target.mode) && target_known)
        flags |= entry_special;
    entry.flags = flags;
    entry.tflag |= entry_status_valid;
    return 0;
}

// The status of the entry DIR gave last, asked of the stream (no name to
// resolve), or by its name where the stream cannot tell.
int fill_status_from(file_entry& entry, fs::dir_stream* dir)
{
    return fill_status_by(entry, [&](bool follow_links, fs::file_status* status) {
        int result = fs::readdir_status(dir, status, follow_links);
        if (result < 0 && errno == ENOSYS)
            result = follow_links ? fs::stat(entry.name.c_str(), status) : fs::lstat(entry.name.c_str(), status);
        return result;
    });
}

void warn_unreadable(int error)
{
    redraw_request = 2;
    show_warning(current_dir[0] ? current_dir : ".", 0, error ? error : EACCES);
}

// Reads "." into the window; -1 (after a warning) when the directory cannot
// be opened or its listing fails.
int read_real_directory(dir_window& w, const compiled_pattern* filter, const char* member_pattern, bool precede)
{
    fs::dir_stream* dir = fs::opendir(".");
    if (!dir)
        dir = fs::opendir(".");
    if (!dir) {
        warn_unreadable(errno);
        return -1;
    }
    bool hide_dots = (w.dispflags & display_hide_dots) != 0;
    int error = 0;
    for (;;) {
        errno = 0;
        fs::dir_entry* d = fs::readdir(dir);
        if (!d) {
            error = errno;
            break;
        }
        const char* name = d->d_name;
        if (w.entries.empty())
            w.entries.reserve(fs::readdir_size(dir));  // one block, however many there are
        bool dot_name = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
        if (hide_dots && name[0] == '.' && !dot_name)
            continue;
        if (pushed_count > 0 && is_pushed_name(name))
            continue;
        if (filter && !match_pattern(*filter, name, static_cast<int>(std::strlen(name))))
            continue;
        file_entry e;
        e.name = name;
        e.ent = w.count;
        if (member_pattern) {
            if (dot_name || fill_status_from(e, dir) < 0 || entry_is_dir(e))
                continue;
            int held = archive_member_hook ? archive_member_hook(name, member_pattern) : 0;
            if (held < 0)
                break;
            if (held == 0)
                continue;
        } else if (precede) {
            // "." and ".." get their status at once (their real one when it
            // can be read, so no made-up date is shown).
            if (dot_name && fill_status_from(e, dir) < 0) {
                e.flags = entry_directory;
                e.st_mode = fs::mode_dir;
                e.tflag = entry_status_valid;
            }
        } else if (fill_status_from(e, dir) < 0) {
            continue;
        }
        w.entries.push_back(std::move(e));
        ++w.count;
    }
    fs::closedir(dir);
    if (w.entries.capacity() > 2 * w.entries.size() + 64)
        w.entries.shrink_to_fit();  // most were left out (a find mask)
    if (error != 0) {
        warn_unreadable(error);
        return -1;
    }
    return 0;
}

}  // namespace

bool precede_directory()
{
    if (config.precedepath.empty())
        return false;
    for (const std::string& path : split_path_list(config.precedepath))
        if (path_within(current_dir, path))
            return true;
    return false;
}

int fill_status(file_entry& entry)
{
    return fill_status_by(entry, [&](bool follow_links, fs::file_status* status) {
        return follow_links ? fs::stat(entry.name.c_str(), status) : fs::lstat(entry.name.c_str(), status);
    });
}

int ensure_status(file_entry& entry)
{
    if (entry_has_status(entry))
        return 0;
    if (entry_is_placeholder(entry))
        return -1;
    return fill_status(entry);
}

int compare_entries_by(int sort, const file_entry& a, const file_entry& b)
{
    if (sort == 0)
        return a.ent - b.ent;
    bool a_known = entry_has_status(a), b_known = entry_has_status(b);
    if (!a_known || !b_known) {
        if (a_known != b_known)
            return a_known ? -1 : 1;
        return a.ent - b.ent;
    }
    if (entry_is_dir(a) != entry_is_dir(b))
        return entry_is_dir(a) ? -1 : 1;
    int dots_a = is_dot(a.name) ? 1 : is_dot_dot(a.name) ? 2 : 3;
    int dots_b = is_dot(b.name) ? 1 : is_dot_dot(b.name) ? 2 : 3;
    if (dots_a != dots_b)
        return dots_a - dots_b;
    int r = compare_by_key(sort & sort_key_mask, a, b);
    if (sort & sort_reverse)
        r = -r;
    return r != 0 ? r : a.ent - b.ent;
}

int compare_entries(const file_entry& a, const file_entry& b)
{
    return compare_entries_by(cur_win().sort, a, b);
}

void sort_entries()
{
    dir_window& w = cur_win();
    int sort = w.sort % 100;
    int n = std::min<int>(w.count, static_cast<int>(w.entries.size()));
    if (sort != 0)
        for (int i = 0; i < n; ++i)
            ensure_status(w.entries[static_cast<std::size_t>(i)]);
    std::sort(w.entries.begin(), w.entries.begin() + n,
              [sort](const file_entry& a, const file_entry& b) { return compare_entries_by(sort, a, b) < 0; });
}

void set_target_name(const char* name)
{
    dir_window& w = cur_win();
    if (name) {
        w.target_name = name;
        w.has_target = true;
    } else {
        w.target_name.clear();
        w.has_target = false;
    }
}

int find_entry(const file_entry* entries, int count, const char* name)
{
    if (name && entries) {
        for (int i = 0; i < count; ++i)
            if (entries[i].name == name)
                return i;
        for (int i = 0; i < count; ++i)
            if (equal_ignore_case(entries[i].name.c_str(), name))
                return i;
    }
    const dir_window& w = cur_win();
    if (entries && entries == w.entries.data() && count > 1 && entries[1].name == "..")
        return 1;
    return 0;
}

void free_window(int index)
{
    if (index < 0 || index >= max_windows)
        return;
    windows[index] = dir_window();
}

int64_t entry_allocated_bytes(const file_entry& entry)
{
    if (!entry_has_status(entry) || !entry_is_file(entry) || entry.st_size <= 0)
        return 0;
    int64_t unit = block_size > 0 ? block_size : 1;
    return (entry.st_size + unit - 1) / unit * unit;
}

void compute_totals()
{
    const dir_window& w = cur_win();
    marked_count = 0;
    marked_bytes = 0;
    total_bytes = 0;
    int n = std::min<int>(w.count, static_cast<int>(w.entries.size()));
    for (int i = 0; i < n; ++i) {
        const file_entry& e = w.entries[static_cast<std::size_t>(i)];
        int64_t bytes = entry_allocated_bytes(e);
        total_bytes += bytes;
        if (entry_is_marked(e)) {
            ++marked_count;
            marked_bytes += bytes;
        }
    }
}

int set_mark(file_entry& entry, bool marked)
{
    if (entry_is_placeholder(entry) || entry_is_dir(entry) || entry_is_marked(entry) == marked)
        return 0;
    int64_t bytes = entry_allocated_bytes(entry);
    if (marked) {
        entry.tflag |= entry_marked;
        ++marked_count;
        marked_bytes += bytes;
    } else {
        entry.tflag &= static_cast<unsigned char>(~entry_marked);
        --marked_count;
        marked_bytes -= bytes;
    }
    return 1;
}

int read_directory()
{
    dir_window& w = cur_win();
    compiled_pattern filter;
    bool have_filter = false;
    std::string member;
    bool have_member = false;
    if (!w.find_mask.empty()) {
        if (w.find_mask[0] == '/') {
            member = w.find_mask.substr(1);
            have_member = true;
        } else {
            compile_pattern(w.find_mask.c_str(), static_cast<int>(w.find_mask.size()), nullptr, filter);
            have_filter = true;
        }
    }
    w.entries.clear();
    w.count = 0;
    precede_mode = 0;
    int result = 0;
    if (in_archive(w)) {
        block_size = 1;
        if (config.sorttype < 100)
            w.sort = 0;
        result = archive_read_hook ? archive_read_hook(w) : 0;
        w.count = static_cast<int>(w.entries.size());
    } else {
        block_size = drive_block_size();
        if (config.sorttype < 100)
            w.sort = config.sorttype;
        bool precede = precede_directory();
        result = read_real_directory(w, have_filter ? &filter : nullptr, have_member ? member.c_str() : nullptr, precede);
        if (precede) {
            precede_mode = 1;
            w.sort = 0;
        }
    }
    if (w.count == 0) {
        w.entries.clear();
        file_entry placeholder;
        placeholder.name = get_message(5);
        placeholder.st_nlink = -1;
        w.entries.push_back(std::move(placeholder));
    }
    precede_next = precede_mode ? 0 : w.count;
    if (w.sort != 0 && w.count > 1)
        sort_entries();
    compute_totals();
    return result;
}

int precede_idle_step()
{
    if (!precede_mode)
        return 0;
    dir_window& w = cur_win();
    while (precede_next < w.count && entry_has_status(w.entries[static_cast<std::size_t>(precede_next)]))
        ++precede_next;
    if (precede_next >= w.count)
        return 0;
    int index = precede_next++;
    file_entry& e = w.entries[static_cast<std::size_t>(index)];
    if (fill_status(e) < 0)
        return 0;
    int64_t bytes = entry_allocated_bytes(e);
    total_bytes += bytes;
    if (entry_is_marked(e))
        marked_bytes += bytes;
    redraw_precede_entry(index);
    return 0;
}
