// The file manager's change of directory: change_directory with its special
// names, the shell's entry that also keeps the window's cursor on the
// directory just left, set_fm_directory keeping current_dir, the previous and
// outer directories, PWD and the history in step, and recover_directory.
#include "fs/directory.h"

#include <cerrno>
#include <cstring>

#include "base/program.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/dialogs.h"
#include "fs/paths.h"
#include "host/files.h"
#include "host/sjis.h"
#include "variables/variables.h"

std::string previous_directory;
std::string outer_directory;
void (*directory_history_hook)(const char* path) = nullptr;
void (*directory_changed_hook)() = nullptr;
std::string start_directory;
char current_dir[current_dir_size];
window_directory_hooks window_hooks;
fs_dialog_hook_table dialog_hooks;

namespace {

// Puts TEXT into current_dir; false (ERANGE) when it does not fit.
bool set_current_dir(const std::string& text)
{
    // A text of exactly current_dir_size bytes is refused too, because the terminator needs one
    // more. On failure current_dir keeps its old text.
    if (text.size() >= static_cast<std::size_t>(current_dir_size)) {
        errno = ERANGE;
        return false;
    }
    std::memcpy(current_dir, text.c_str(), text.size() + 1);
    return true;
}

void directory_changed()
{
    if (directory_changed_hook)
        directory_changed_hook();
}

// The system's current directory as a full path into current_dir.
bool read_system_directory()
{
    char buffer[current_dir_size];
    if (!fs::getcwd(buffer, sizeof buffer))
        return false;
    return set_current_dir(buffer);
}

// A relative path: no drive prefix and no leading separator.
bool is_relative(const char* path)
{
    return !has_drive_prefix(path) && !is_path_separator(path[0]);
}

}  // namespace

// Treats new_dir as a leading part of old_dir and returns the next component: from "C:\A\B\C" to
// "C:\A" gives "B". A move that does not go up the same branch gives "..".
std::string directory_left_name(const char* old_dir, const char* new_dir)
{
    std::size_t n = std::strlen(new_dir);
    // Trailing separators are cut, except in a root such as "C:\", where n stays 3.
    while (n > 0 && is_path_separator(new_dir[n - 1]) && !(n == 3 && new_dir[1] == ':'))
        --n;
    if (std::strlen(old_dir) <= n || !equal_ignore_case(old_dir, n, new_dir, n))
        return "..";
    const char* rest = old_dir + n;
    // The match must end at a component boundary, so "C:\AB" against "C:\A" gives "..". After a
    // root the separator is already inside the matched part, hence the second test.
    if (!is_path_separator(*rest) && !(n > 0 && is_path_separator(new_dir[n - 1])))
        return "..";
    while (is_path_separator(*rest))
        ++rest;
    const char* end = rest;
    // Advances by whole characters, so that a second byte equal to a backslash does not end the
    // name early.
    while (*end && !is_path_separator(*end))
        end += is_double_byte(end) ? 2 : 1;
    if (end == rest)
        return "..";
    return std::string(rest, static_cast<std::size_t>(end - rest));
}

// Sets current_dir first and then asks the system, undoing the change if that fails. It does not
// call directory_changed on success; change_directory and change_to_drive do so once they are
// done.
int set_fm_directory(const char* path)
{
    std::string target;
    if (!full_path(path, target, physical_paths ? full_path_system : 0))
        return -1;
    std::string old = current_dir;
    if (!set_current_dir(target))
        return -1;
    if (fs::chdir(current_dir) < 0) {
        int error = errno;
        // The old name returns only if its directory can really be entered again. Otherwise
        // current_dir still holds the failed target, and recover_directory skips that when it is
        // handed this same buffer.
        if (!old.empty() && fs::chdir(old.c_str()) == 0)
            set_current_dir(old);
        else
            recover_directory(current_dir);
        errno = error;
        return -1;
    }
    // Recorded only after success, so a failed change leaves the target of "-" alone and repeated
    // "-" alternates between two directories.
    previous_directory = old;
    if (is_raw_class(name_class(current_dir))) {
        // Only the first step into a raw directory is remembered; moves within raw directories
        // keep "@" pointing at the place outside.
        if (outer_directory.empty())
            outer_directory = old;
        std::string system;
        if (full_path(".", system, full_path_system))
            set_current_dir(system);
    } else {
        outer_directory.clear();
        // The canonical spelling of each component, as the directory holds it.
        std::string canonical;
        // The case of the drive letter picks the spelling: "C:\" asks for short names, "c:\" for
        // long ones. If true_name fails, the path stays as full_path made it.
        bool short_form = current_dir[0] >= 'A' && current_dir[0] <= 'Z';
        if (host::true_name(current_dir, canonical, short_form ? host::short_names : host::long_names) == 0)
            set_current_dir(canonical);
    }
    if (get_variable("PWD"))
        set_variable_value("PWD", current_dir);
    if (directory_history_hook)
        directory_history_hook(current_dir);
    return 0;
}

int change_directory(const char* path, bool literal)
{
    if (!path) {
        errno = ENOENT;
        return -1;
    }
    std::string chosen = path;
    bool dot = false;
    // Only a single character can be special, and literal turns this off so that a directory
    // actually called "@" can be entered.
    if (!literal && path[0] && !path[1]) {
        switch (path[0]) {
        case '@': chosen = outer_directory; break;
        case '-': chosen = previous_directory; break;
        case '?': chosen = start_directory; break;
        case '.': dot = true; break;
        default: break;
        }
        // A special name whose directory was never recorded ends here with ENOENT, before anything
        // has changed.
        if (chosen.empty()) {
            errno = ENOENT;
            return -1;
        }
    }
    if (set_fm_directory(chosen.c_str()) < 0)
        return -1;
    // For "." the name is read back from the system, replacing the spelling set_fm_directory
    // chose.
    if (dot && !read_system_directory())
        recover_directory(current_dir);
    directory_changed();
    return 0;
}

int change_to_drive(int letter)
{
    int old = current_drive_letter();
    if (change_drive(letter, false) < 0)
        return -1;
    char buffer[current_dir_size];
    // The drive is switched first because getcwd then reports that drive's own current directory.
    // On failure the old drive is selected again and the first error's errno survives.
    if (!fs::getcwd(buffer, sizeof buffer) || set_fm_directory(buffer) < 0) {
        int error = errno;
        change_drive(old, false);
        errno = error;
        return -1;
    }
    directory_changed();
    return 0;
}

int shell_change_directory(const char* path, bool literal, const char* archive_name)
{
    // Only a relative path moves inside the archive; one with a drive or leading separator takes
    // the ordinary route below. On leaving the archive's top, the cursor goes to the archive
    // itself.
    if (archive_name && path && is_relative(path) && window_hooks.archive_move) {
        bool left_top = false;
        std::string cursor;
        if (window_hooks.archive_move(path, &left_top, &cursor) < 0)
            return -1;
        if (window_hooks.set_cursor_target)
            window_hooks.set_cursor_target(left_top ? archive_name : cursor.c_str());
        if (left_top && window_hooks.leave_archive_level)
            window_hooks.leave_archive_level();
        return 0;
    }
    if (!path)
        return 0;
    // Copied now, since change_directory overwrites current_dir and the cursor target is worked
    // out from both names.
    std::string old = current_dir;
    if (change_directory(path, literal) < 0)
        return -1;
    if (window_hooks.has_list && window_hooks.has_list()) {
        if (window_hooks.set_cursor_target)
            window_hooks.set_cursor_target(directory_left_name(old.c_str(), current_dir).c_str());
        if (window_hooks.drop_find_mask)
            window_hooks.drop_find_mask();
        if (window_hooks.browsing_archive && window_hooks.browsing_archive() && window_hooks.leave_all_archive_levels)
            window_hooks.leave_all_archive_levels();
    }
    return 0;
}

// Enters the first candidate that works and leaves its name in both buffer and current_dir. The
// buffer must hold current_dir_size bytes.
void recover_directory(char* buffer)
{
    int saved = errno;
    struct candidate {
        std::string path;
        int message;
    };
    const char* home = get_variable("HOME");
    // The paths are copies because getcwd writes into buffer, which may be current_dir itself.
    // Each is paired with the message that reports its use.
    const candidate candidates[] = {
        {buffer == current_dir ? std::string() : std::string(current_dir), 53},
        {outer_directory, 54},
        {home ? home : "", 55},
        {"\\", 56},
    };
    // This is a count, so each raise needs its matching decrement; the loop therefore leaves by
    // break, not by return.
    ++raw_access_suspended;
    int message = 0;
    for (const candidate& c : candidates) {
        if (c.path.empty())
            continue;
        if (fs::chdir(c.path.c_str()) == 0 && fs::getcwd(buffer, current_dir_size)) {
            message = c.message;
            break;
        }
    }
    --raw_access_suspended;
    if (!message) {
        errno = 0;
        fatal_error("\\");
    }
    if (buffer != current_dir) {
        std::strncpy(current_dir, buffer, current_dir_size - 1);
        current_dir[current_dir_size - 1] = '\0';
    }
    // Once the outer directory has been used it is forgotten, so the next raw entry records a new
    // one.
    if (message == 54 && !outer_directory.empty())
        outer_directory.clear();
    if (dialog_hooks.show_warning)
        dialog_hooks.show_warning(nullptr, message, 0);
    directory_changed();
    errno = saved;
}
