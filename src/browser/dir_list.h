// The directory list model: the listed files, the five file-list windows,
// reading a directory into the current window, file status, the sort order,
// the cursor target and the totals of marked and listed files.
//
// Ownership: this file and screen.h are the model and the drawing; the main
// loop (commands/main_loop.h) and the command handlers (commands/) work on
// these records and call the functions below.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// file_entry::flags
enum : unsigned char {
    entry_executable = 0x01,  // owner's execute bit
    entry_writable = 0x02,    // owner's write bit (cleared for a directory without execute)
    entry_readable = 0x04,    // owner's read bit (cleared for a directory without execute)
    entry_directory = 0x08,   // a directory, after following a symbolic link
    entry_symlink = 0x10,     // the name itself is a symbolic link
    entry_special = 0x20,     // neither regular file nor directory (also archive members)
};
// file_entry::tflag
enum : unsigned char {
    entry_marked = 0x01,
    entry_selected = 0x02,  // selected in the archive browser
    entry_pending = 0x04,   // marked when a command line's expansion began
    entry_status_valid = 0x08,  // st_mode .. flags are filled
};

// The fields are in the order that packs them: a window may list a great
// many of these.
struct file_entry {
    std::string name;
    int64_t st_size = 0;
    int64_t st_mtim = 0;   // modification time, seconds since 1970
    int ent = 0;           // position in the order the directory was read; the last tie-break
    unsigned st_mode = 0;  // type (fs::mode_type bits) and permissions
    int st_nlink = 0;      // link count; -1 marks the placeholder of an empty list
    unsigned char flags = 0;
    unsigned char tflag = 0;
};

inline bool entry_is_dir(const file_entry& e) { return (e.flags & entry_directory) != 0; }
inline bool entry_is_marked(const file_entry& e) { return (e.tflag & entry_marked) != 0; }
inline bool entry_has_status(const file_entry& e) { return (e.tflag & entry_status_valid) != 0; }
// A "file" for the totals and for marking: neither directory nor special.
inline bool entry_is_file(const file_entry& e) { return (e.flags & (entry_directory | entry_special)) == 0; }
inline bool entry_is_placeholder(const file_entry& e) { return e.st_nlink == -1; }

// dir_window::dispflags
enum : int {
    display_symlink = 0x01,   // show a link target's status
    display_filetype = 0x02,  // type marks after names
    display_hide_dots = 0x04, // dot files hidden
    display_fileflags = 0x08, // attribute flags column
};

// Sort keys: the low three bits choose, 8 reverses, 100 and above is sticky.
enum : int {
    sort_directory_order = 0,
    sort_name = 1,
    sort_extension = 2,
    sort_size = 3,
    sort_date = 4,
    sort_length = 5,
    sort_key_mask = 7,
    sort_reverse = 8,
};

// The archive browser's state of a window; all empty while the window shows
// a real directory.  The archive browser owns the meaning of these fields.
struct archive_browsing {
    std::string archive_name;      // non-empty: the window browses this archive
    std::string archive_label;     // the path line's text before ":" ("": the directory and archive_name)
    std::string archive_temp_dir;
    int archive_launcher = -1;
    std::vector<file_entry> archive_entries;
    std::string archive_path;      // the directory inside the archive
    int browse_levels = 0;
    int browse_level = 0;
};

struct dir_window {
    archive_browsing archive;
    std::string tree_path;    // non-empty only while the tree view runs in this window
    std::string path;         // the window's directory (current_dir when it was left)
    std::string target_name;  // cursor target of the next read; empty = none
    bool has_target = false;  // target_name is set
    std::string find_mask;    // wildcard filter, or "/" + member pattern; empty = none
    // The list.  entries.size() == count, except for an empty list, which
    // holds the placeholder (st_nlink -1) in entries[0] with count 0.
    std::vector<file_entry> entries;
    int count = 0;
    int cursor = 0;
    int sort = 0;       // sort key
    int dispflags = 0;  // display_* bits
    int height = 0;     // lines of the window's list
};

constexpr int max_windows = 5;
constexpr int max_pushed = 5;

extern dir_window windows[max_windows];
extern int window_count;    // 1-5
extern int current_window;  // 0-based
inline dir_window& cur_win() { return windows[current_window]; }
// The window browses an archive or the levels of a `browse`.
inline bool in_archive(const dir_window& w) { return !w.archive.archive_name.empty() || w.archive.browse_levels > 0; }
// The list is empty (only the placeholder).
inline bool list_is_empty(const dir_window& w) { return w.count == 0; }

// The entry under the window's cursor; nullptr in an empty list or past
// its end.
inline file_entry* cursor_entry(dir_window& w)
{
    if (list_is_empty(w) || w.cursor < 0 || w.cursor >= w.count)
        return nullptr;
    return &w.entries[static_cast<std::size_t>(w.cursor)];
}

// Per-directory state of the current window.
extern int marked_count;
extern int64_t marked_bytes;  // marked files' sizes, each rounded up to block_size
extern int64_t total_bytes;   // the same for all listed files
extern long block_size;       // allocation unit of the directory's drive; 1 in an archive
extern int precede_mode;      // names listed, statuses read while idle
extern int precede_next;      // next entry whose status the idle step reads
extern file_entry pushed[max_pushed];
extern int pushed_count;
extern int order_changed;     // the list's order differs from the directory's

// Fills the current window from the current directory (or the archive
// listing), applies the find mask, dot-file rule and pushed-aside names, and
// sorts.  A directory that cannot be read warns with the system error and
// leaves the empty list.  Returns 0, or -1 when the directory could not be
// read.
int read_directory();
// Reads one entry's status (lstat, then stat); a broken symbolic link keeps
// its lstat status.  0 or -1.
int fill_status(file_entry& entry);
// Reads the status when it is missing (precede mode): 0 or -1.
int ensure_status(file_entry& entry);
// The sort order with the current window's key.
int compare_entries(const file_entry& a, const file_entry& b);
// The same with an explicit key (and display bits for reading a status).
int compare_entries_by(int sort, const file_entry& a, const file_entry& b);
// Sorts the current window's list by its key.
void sort_entries();
// Replaces the current window's cursor target (nullptr: none).
void set_target_name(const char* name);
// The index of the entry named `name` (exact first, then ignoring letter
// case); with no match or no name: 1 when `entries` is the current window's
// own list, holds more than one entry and its second is "..", else 0.
int find_entry(const file_entry* entries, int count, const char* name);
// Leaves any archive browsing and clears the window.
void free_window(int index);
// Recomputes marked_count, marked_bytes and total_bytes from the list.
void compute_totals();
// An entry's size rounded up to whole blocks (0 for directories and special files).
int64_t entry_allocated_bytes(const file_entry& entry);
// Toggles or sets the mark of an entry, keeping marked_count and
// marked_bytes right; directories and the placeholder are never marked.
// Returns 1 when the mark changed.
int set_mark(file_entry& entry, bool marked);
// The idle step of precede mode (key_idle_hook): reads the next missing
// status, adds it to the totals and redraws that entry and the header.
// Returns 0.
int precede_idle_step();
// The current directory matches a path of QV_PRECEDEPATH.
bool precede_directory();

// Hooks of the archive browser, empty until it exists: filling the current
// window from the archive listing (0 or -1), and whether a file is an
// archive holding a member that matches a pattern (1, 0, or -1 for an error
// that ends the listing).
extern int (*archive_read_hook)(dir_window& window);
extern int (*archive_member_hook)(const char* file, const char* pattern);
