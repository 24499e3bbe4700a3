// The system's file services on host drives: handles, create/open, read,
// write, seek, duplicate, status, attributes and times, directories, rename,
// links, searches in long-name and 8.3 form, true and short names, volume
// information and free space, and the devices NUL and CON.
//
// Every path is a DOS path in the program's code (CP932): "c:\dir\file",
// "d:rel", "\from\root", "rel", with "\" or "/" separating components.
// Names are converted to the host's UTF-8 here and nowhere else.  Paths and
// names have no length limit; sizes and times are 64-bit.
//
// `name_mode` chooses the service family, as the drive letter's case does
// for the program: long_names are the long-file-name services (components
// matched exactly, then without regard to case, then against 8.3 aliases;
// results in long form), short_names the plain 8.3 services (components
// matched against 8.3 aliases only; results in 8.3 form; new names made
// upper case and cut to 8.3).
//
// Failures: -1 (or false), errno set to the host's error (ENOENT, EXDEV,
// ENOSPC, EEXIST, ENOTEMPTY, ELOOP ... as the host reported it, or the
// nearest one for the layer's own refusals), and the DOS error code of the
// failure in dos_error().  Mapping either onto the program's numbers is the
// caller's business.
#pragma once
#include "host/clock.h"
#include <cstdint>
#include <string>

namespace host {

// DOS error codes, as the system reports them.
enum : int {
    dos_ok = 0,
    dos_invalid_function = 1,    // service not offered (volume information on an image drive)
    dos_file_not_found = 2,
    dos_path_not_found = 3,
    dos_too_many_open = 4,
    dos_access_denied = 5,
    dos_invalid_handle = 6,
    dos_not_enough_memory = 8,
    dos_invalid_access = 12,
    dos_invalid_drive = 15,
    dos_remove_current = 16,     // removing the current directory
    dos_not_same_device = 17,
    dos_no_more_files = 18,
    dos_write_protect = 19,      // read-only file system
    dos_not_ready = 21,          // a drive whose files the system does not serve (image)
    dos_read_fault = 30,
    dos_general_failure = 31,
    dos_sharing_violation = 32,  // busy
    dos_handle_disk_full = 39,
    dos_not_supported = 50,
    dos_file_exists = 80,
    dos_invalid_parameter = 87,
    dos_buffer_overflow = 111,   // a result too large for the caller's buffer (ERANGE)
    dos_disk_full = 112,
    dos_invalid_name = 123,      // a name with no host form (bad CP932 bytes)
    dos_dir_not_empty = 145,
    dos_name_too_long = 206,
    dos_cannot_resolve = 1921,   // too many levels of symbolic links (ELOOP)
};

// The DOS error code of the last failed call of this layer (0 after none).
int dos_error();
// Records a failure: errno := host_errno, dos_error() := dos.  Returns -1.
int fail(int dos, int host_errno);
// The DOS code the layer gives a host errno (ENOENT in the last component
// -> 2, elsewhere -> 3; EACCES -> 5; EEXIST -> 80; EXDEV -> 17 ...).
int dos_error_for(int host_errno, bool in_last_component = true);

enum name_mode : int { long_names = 0, short_names = 1 };

// DOS attribute bits.
enum : unsigned {
    attr_readonly = 0x01,
    attr_hidden = 0x02,
    attr_system = 0x04,
    attr_volume = 0x08,
    attr_directory = 0x10,
    attr_archive = 0x20,
    attr_all = 0x37,  // what a search for every entry asks for
};

// The system's version: 7.10, long-file-name services present, no NT box.
struct version_info {
    int major = 7;
    int minor = 10;
    bool nt_box = false;
};
version_info get_version();

// Volume information (the long-name volume query) of a drive root "c:\".
enum : unsigned {
    volume_case_sensitive = 0x0001,
    volume_case_preserved = 0x0002,
    volume_unicode = 0x0004,
    volume_long_names = 0x4000,
};
struct volume_info {
    std::string file_system;   // "FAT32" only for vfat; "FAT" for msdos; else the host's type, e.g. "EXT4"
    unsigned flags = 0;        // volume_* bits; host drives have volume_long_names
    unsigned max_name = 255;   // longest component, bytes
    unsigned max_path = 4096;  // longest path, bytes
};
// 0, or -1: dos_invalid_drive for an unmapped letter, dos_invalid_function
// for an image drive (as a volume without long-name support answers).
int volume_information(const char* root, volume_info& out);

// Free space from statvfs of the path itself (a drive spans many mounts).
struct space_info {
    int64_t total_bytes = 0;
    int64_t free_bytes = 0;       // available to this user
    int64_t block_bytes = 0;      // fundamental block size
    int64_t total_blocks = 0;
    int64_t free_blocks = 0;      // available to this user
    int64_t unused_blocks = 0;    // not in use (the reserved ones too)
    int64_t file_slots = -1;      // inodes, -1 when the file system has no count
};
int free_space(const char* path, space_info& out, name_mode mode = long_names);

// The type of the file system the path itself lies on, as the host's mount
// table names it ("ext4", "tmpfs", "vfat", "msdos", "nfs" ...); dos 15 for
// an unmapped drive, dos 1 for an image drive, dos 2/3 when it is missing.
int file_system_type(const char* path, std::string& type, name_mode mode = long_names);

// ---- handles: a handle is the host's descriptor number (below 0x4000) ----

// Open flags (the POSIX values, the same numbers as the logged calls use).
enum : int {
    open_read = 0,
    open_write = 1,
    open_read_write = 2,
    open_access_mask = 3,
    open_create = 0100,
    open_exclusive = 0200,
    open_truncate = 01000,
    open_append = 02000,
    open_no_wait = 04000,      // the open itself never waits (a FIFO without a reader fails, ENXIO);
                               // reads and writes on the handle wait as usual
    open_no_follow = 0400000,  // a symbolic link as the last component fails (ELOOP)
};
// Opens or creates a file; `permissions` (POSIX bits, less the umask, never
// the sticky bit) apply to a new file.  "NUL" is the null device and "CON"
// the terminal when no file of that name exists in the directory (see
// device_of_name).  A directory cannot be opened (EISDIR, dos 5).  With
// `opened`, the status of the handle where the open took it (as
// get_handle_status gives it); a mode of 0 where it did not.
struct file_info;
int open_file(const char* path, int flags, unsigned permissions = 0666, name_mode mode = long_names,
              file_info* opened = nullptr);
int close_file(int handle);
int64_t read_file(int handle, void* buffer, uint64_t size);         // bytes read, 0 at end
int64_t write_file(int handle, const void* buffer, uint64_t size);  // bytes written
int64_t seek_file(int handle, int64_t offset, int origin);          // origin 0 set, 1 current, 2 end
int duplicate_handle(int handle);                                    // new handle
int force_duplicate(int handle, int target);                         // target now refers to handle's file
int truncate_file(int handle, int64_t size);
int sync_file(int handle);
bool is_terminal(int handle);  // the handle is a character device of the terminal kind

// ---- status, attributes, modes, times ----

// A file's status with its real POSIX mode bits.
struct file_info {
    uint64_t dev = 0;
    uint64_t ino = 0;
    unsigned mode = 0;        // host mode: type and permissions as the host keeps them
    unsigned nlink = 0;
    unsigned uid = 0;
    unsigned gid = 0;
    int64_t size = 0;
    int64_t atime = 0;        // seconds since 1970
    int64_t mtime = 0;
    int64_t ctime = 0;
    unsigned attributes = 0;  // the DOS view (attributes_of_mode)
};
int get_status(const char* path, file_info& out, name_mode mode = long_names);       // stat: links followed
int get_link_status(const char* path, file_info& out, name_mode mode = long_names);  // lstat: last link not followed
int get_handle_status(int handle, file_info& out);                                   // fstat
// access(): how is a mask of 4 read, 2 write, 1 execute, 0 existence.
int check_access(const char* path, int how, name_mode mode = long_names);

// The DOS attribute view of a host mode: directory -> 10h; no owner write ->
// read-only; no owner read -> hidden; regular files archive; never system
// or volume label.
unsigned attributes_of_mode(unsigned mode);
int get_attributes(const char* path, name_mode mode = long_names);  // attribute byte, or -1
// Changes only the owner's read and write bits: read-only clears every write
// bit, clearing it restores owner write; hidden clears owner read.
int set_attributes(const char* path, unsigned attributes, name_mode mode = long_names);
// chmod with the host's mode bits (permissions and set-id bits; the sticky
// bit is never set on a host file).
int set_mode(const char* path, unsigned mode_bits, name_mode mode = long_names);

// Times of a file, seconds since 1970; `set_times` by name (utimensat),
// `set_handle_times` on an open handle.  A negative access time leaves it.
int set_times(const char* path, int64_t access_time, int64_t modification_time, name_mode mode = long_names);
int set_handle_times(int handle, int64_t access_time, int64_t modification_time);
int get_handle_time(int handle, int64_t& modification_time);

// Local time under the process's TZ, and the packed DOS date/time stamp.
bool to_local_time(int64_t time, local_time& out);
int64_t from_local_time(const local_time& t);  // -1 when it cannot be represented
// (date << 16) | time, as the system packs it; years outside 1980-2107 are
// clamped to the nearest stamp.
uint32_t dos_stamp_of_time(int64_t time);
int64_t time_of_dos_stamp(uint16_t date, uint16_t time);

// ---- directories and names ----

int make_directory(const char* path, unsigned permissions = 0777, name_mode mode = long_names);
int remove_directory(const char* path, name_mode mode = long_names);  // ENOTEMPTY / dos 145 when not empty
int remove_file(const char* path, name_mode mode = long_names);       // a directory is refused (EISDIR, dos 5)
// Renames from -> to on one drive (dos 17 / EXDEV across drives or mounts).
// replace: an existing target file is replaced as rename(2) does.  Without
// it an existing target fails with EEXIST / dos 80, atomically where the
// host allows (renameat2 RENAME_NOREPLACE, else link and unlink for files).
// Renaming a name onto another spelling of itself changes its case.
int rename_path(const char* from, const char* to, bool replace, name_mode mode = long_names);
// The target of a symbolic link, as a DOS path when it is absolute and on
// a drive, else the relative text with "\" separators, in CP932.
int read_link(const char* path, std::string& target, name_mode mode = long_names);
int make_symlink(const char* target, const char* link, name_mode mode = long_names);

// The canonical full path: drive letter (in the case written; without one,
// lower case for long_names and upper case for short_names), each existing
// component in its long form (short_names:
// its 8.3 alias), "." and ".." resolved (never above the root).  Every
// component but the last must exist (else dos 3); a missing last component
// is kept as written.
int true_name(const char* path, std::string& out, name_mode mode = long_names);
// The name a host program is to be handed: on host drives the real long
// form of the existing path (as true_name in long_names).  Fails when the
// path does not exist.
int short_name(const char* path, std::string& out);
// The 8.3 form of an existing path, each component its alias.
int alias_name(const char* path, std::string& out);

// ---- searches ----

struct find_data {
    std::string name;        // long form (CP932), or the alias for a name shown under it
    std::string short_name;  // 8.3 alias
    unsigned attributes = 0;
    int64_t size = 0;
    int64_t atime = 0, mtime = 0, ctime = 0;
    unsigned mode = 0;       // host mode (0 with find_names_only)
};
enum : int {
    find_names_only = 1,     // only name, short_name and attr_directory (no status per entry)
    find_no_short_name = 2,  // short_name left empty (the aliases are then rarely made)
};
// Starts a search for "dir\pattern" ("*" and "?"; long_names match the long
// form or the alias, "*.*" every name; short_names match the alias in 8.3
// fields).  Entries whose attributes have hidden, system or directory bits
// outside `attributes` are skipped.  "." and ".." come first except in a
// drive root.  Returns a search handle; no match fails with dos 18.
int find_first(const char* pattern, unsigned attributes, find_data& out, name_mode mode = long_names, int flags = 0);
// Next entry of the search; dos 18 (errno ENOENT) at the end.
int find_next(int search, find_data& out);
int find_close(int search);
// How many entries a search goes over, matching or not ("." and ".." with
// them): the most it can give.
size_t search_size(int search);
// The status of the entry a search gave last, as get_link_status (FOLLOW:
// get_status) of its path gives it, asked of the host by the entry's host
// name in the search's open directory: no path to resolve.  Fails as the
// status of a path that is gone does when the entry is gone since.
int found_status(int search, file_info& out, bool follow);

// The DOS device a path's last component stands for: "NUL" or "CON" (any
// case, no extension); nullptr for anything else.  AUX, PRN, CLOCK$,
// CONFIG$, COM1-9 and LPT1-9 are devices this host does not serve: opening
// one fails unless a file of that name exists.
const char* device_of_name(const char* path);

}  // namespace host
