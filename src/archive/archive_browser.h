// The archive browser: a window that shows the contents of an archive as a
// directory, by the listing its launcher prints; the directories inside it,
// archives inside archives, and members extracted for the programs that
// need a real file.
//
// Each archive entered saves the window's state on a stack of its own; it
// comes back when the archive is left.  A member is extracted into a fresh
// temporary directory only, by its name as the archiver listed it (never
// turned into an option, never a path that climbs out of that directory).
#pragma once
#include <string>
#include <vector>

#include "archive/launchers.h"

struct file_entry;
struct dir_window;

// Browses the file under the cursor of the current window with LAUNCHER
// (one with formats).  1 when the window now browses, -1 after the warning.
int enter_archive(const launcher_entry& launcher, int flags);
// Pops one saved state of the current window: whether an archive is still
// browsed.
bool leave_archive();

// The members of the current window's archive to extract: the file under
// the cursor with SINGLE (or when nothing is marked), else the marked files.
// Extracted into a new temporary directory "AR...", whose path the result
// is; "" after the warning (nothing left behind).  The caller removes the
// directory with remove_extracted.
std::string extract_for_use(bool single);
// The same members unpacked into DESTINATION with the macro FLAGS: 1 when
// the unpack command succeeded, 0 when it failed (warned) or nothing was
// left to unpack, -1 when no archiver unpacks the archive (the bell).
// PATHS (when given) gets the members' paths inside the archive.
int unpack_members(const char* destination, bool single, int flags, std::vector<std::string>* paths = nullptr);
void remove_extracted(const std::string& directory);

// The path of a member of the current window's archive (the entry's name
// inside the archive, "\" separators).
std::string member_path(const dir_window& window, const file_entry& entry);

// Whether a member path stays inside the directory it is extracted into:
// not absolute, no drive, no ".." that climbs above its start.
bool member_stays_inside(const std::string& listed_name);

// Reads the listing of FILE (the archive's path) by LAUNCHER: ENTRIES and
// LISTED as read_listing gives them.  0; -1 when the command failed or an
// error line came (warned with message 82 unless QUIET); -2 when the user
// gave up on it with the interrupt key (reported).
int list_archive(const launcher_entry& launcher, const char* file, std::vector<file_entry>& entries,
                 std::vector<std::string>& listed, bool quiet = false);

// The level flags of a `browse` (launcher_entry::flags of a level; its
// `pattern` holds the preparation command of "-p").
enum : unsigned char {
    browse_dir_loop = 0x02,     // "-d loop": a directory item keeps the level
    browse_dir_noprep = 0x04,   // "-d noprep": no preparation for a directory item
    browse_file_loop = 0x08,    // "-n loop"
    browse_file_noprep = 0x10,  // "-n noprep"
};
// Lists the first of LEVELS (each with formats but perhaps the last) for
// the file under the cursor as a browse in the current window: 1, or -1
// after the warning.
int browse_levels_begin(std::vector<launcher_entry> levels);
// Whether the current window browses the levels of a `browse`.
bool browse_active();
// ITEM of the current browse window chosen: its name added to the browse
// path, the level's preparation command run for it (unless "noprep"), and
// the next level (the same with "loop", or at the last) listed for it: 1;
// 0 when that level only runs its command; -1 after a warning.
int browse_select(const file_entry& item);

// Fills the window's hooks of the file list and the change of directory;
// once at start-up.
void install_archive_browser();
