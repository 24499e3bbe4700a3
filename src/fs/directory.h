// The file manager's change of directory: current_dir with the directory
// before the last change, the one before the first move onto a raw FAT
// drive, PWD and the directory history kept in step; the special names of
// the change commands; the recovery after the directory went away.
#pragma once
#include <string>

extern std::string start_directory;   // where the program started
extern char current_dir[];            // the file manager's text of the current directory
constexpr int current_dir_size = 1024;
extern std::string previous_directory;  // "" when none
extern std::string outer_directory;     // "" when none

// Called with each new current_dir (the directory history sets it).
extern void (*directory_history_hook)(const char* path);
// Called after each change of directory (the shell forgets its command
// hash's relative entries).
extern void (*directory_changed_hook)();

// The hooks of the current window for shell_change_directory: whether the
// window holds a list, moving within a browsed archive (0, or -1; *left_top
// set when the move left the archive's top level, *cursor the name to put
// the cursor on), setting the cursor target, dropping the find mask, and
// leaving every archive level.  Unset hooks do nothing.
struct window_directory_hooks {
    bool (*has_list)() = nullptr;
    int (*archive_move)(const char* path, bool* left_top, std::string* cursor) = nullptr;
    void (*leave_archive_level)() = nullptr;
    void (*set_cursor_target)(const char* name) = nullptr;
    void (*drop_find_mask)() = nullptr;
    void (*leave_all_archive_levels)() = nullptr;
    bool (*browsing_archive)() = nullptr;
};
extern window_directory_hooks window_hooks;

// PATH with LITERAL clear: "@" the directory before the first raw-drive
// move, "-" the previous directory, "?" the start directory, "." the
// current one read afresh.  0 or -1 (ENOENT for a special name with no
// directory behind it).
int change_directory(const char* path, bool literal);
// Makes LETTER the current drive and that drive's current directory the
// file manager's, kept as change_directory keeps it (current_dir, PWD, the
// previous directory, the history).  0, or -1 with the old drive kept.
int change_to_drive(int letter);
int shell_change_directory(const char* path, bool literal, const char* archive_name);
int set_fm_directory(const char* path);
// Brings the file manager back into an existing directory (current_dir,
// outer_directory, HOME, the root: the first that works) with warning 53 to
// 56; BUFFER receives it (it may be current_dir itself).
void recover_directory(char* buffer);

// The name the cursor goes to after leaving OLD_DIR for NEW_DIR: the first
// component of OLD_DIR below NEW_DIR, or ".." when OLD_DIR is not below it.
std::string directory_left_name(const char* old_dir, const char* new_dir);
