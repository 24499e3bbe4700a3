// Paths, drives and long file names: the long-name class of a path, the
// current drive and its name mode, normalisation, full and short names,
// device names, and the system_* operations that the logged calls hand
// their work to, each sent by class to the host's long-name services, its
// plain 8.3 services or the raw FAT layer.
//
// Paths use "\" (or "/") between components and a letter with a colon for
// the drive.  The case of the letter chooses the name mode: "c:" long names,
// "C:" plain 8.3 names.  Two leading separators make a network path, and "_"
// stands for the network as the current "drive".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/path_syntax.h"
#include "fs/calls.h"

// Long-name classes of a path.
enum : int {
    class_network = 3,     // two leading separators, or drive "_"
    class_long_fat32 = 2,  // long names, a "FAT32" volume
    class_long = 1,        // long names, another file system
    class_short = 0,       // written with an upper-case letter: plain 8.3 names
    class_raw = -1,        // served by the raw FAT layer (emulated long names)
    class_bios = -2,       // a BIOS partition the raw FAT layer serves
    class_plain = -3,      // no long names, no emulation
    class_invalid = -4,    // an invalid drive
};
// A class the raw FAT layer serves.
inline bool is_raw_class(int cls) { return cls == class_raw || cls == class_bios; }

extern bool short_name_mode;  // the current drive was selected with an upper-case letter
extern bool physical_paths;   // the shell's "physical" option: full paths from the system's directory

// The class of PATH (nullptr: the current drive).
int name_class(const char* path);
// A new entry TARGET made from SOURCE (a copy or move) takes the source's
// own host name where the program shows the source under its alias, so no
// name is lost to its 8.3 form; both on drives the host serves with long
// names.  Null paths: nothing is carried any longer.
void carry_source_name(const char* source, const char* target);
// The current drive's letter in the case of the name mode; '_' for the network.
int current_drive_letter();
// Makes LETTER the current drive; with CHECK_ONLY the drive is not tried.
int change_drive(int letter, bool check_only);

// The drive letter a path names: its own letter as written, '_' for a
// network path, else current_drive_letter().
int path_drive(const char* path);


// full_path flags.
enum : int { full_path_system = 1 };  // relative to the system's current directory, not current_dir
// The absolute form of PATH in BUFFER (SIZE bytes), "." and ".." resolved;
// nullptr with ERANGE when it does not fit, or errno when the drive's
// current directory cannot be read.
char* full_path(const char* path, char* buffer, int flags, std::size_t size);
bool full_path(const char* path, std::string& result, int flags);

// The 8.3 form of PATH, the path itself, or nullptr.  On host drives the
// answer is the real long name (programs there know nothing of aliases).
char* short_name(const char* path, char* buffer, std::size_t size);
// The name under which an existing file is opened, or nullptr.
char* name_for_open(const char* path, char* buffer, std::size_t size);
// 1 for a device name (CON, NUL, COM1 ...), else 0.
int is_device_name(const char* name);

// Attributes and stamps of FAT volumes (the raw FAT layer maps with these;
// host drives show their real modes).
unsigned attributes_to_mode(unsigned attributes);
unsigned mode_to_attributes(unsigned mode);
int64_t stamp_to_time(unsigned date, unsigned time);  // packed DOS date and time, local time
void time_to_stamp(int64_t seconds, unsigned* date, unsigned* time);

// The operations of the logged calls, dispatched by class.  Each returns 0
// (or a handle, or the buffer) or -1 / nullptr with errno set.
char* system_getcwd(char* buffer, std::size_t size);
int system_chdir(const char* path);
int system_mkdir(const char* path, unsigned mode);
int system_rmdir(const char* path);
int system_unlink(const char* path);
int system_rename(const char* from, const char* to, bool replace = true);
int system_chmod(const char* path, unsigned mode);
int system_utimes(const char* path, int64_t access_time, int64_t modification_time);
int system_create(const char* path, int flags, unsigned mode);
// An existing file, by its name for opening; OPENED as for fs::open.
int system_open(const char* path, int flags, fs::file_status* opened = nullptr);
int system_stat(const char* path, fs::file_status* status, bool follow_links);
int system_fstat(int handle, fs::file_status* status);  // an open host file
long system_readlink(const char* path, char* buffer, std::size_t size);
fs::dir_stream* system_opendir(const char* path);
fs::dir_entry* system_readdir(fs::dir_stream* stream);
void system_rewinddir(fs::dir_stream* stream);
int system_closedir(fs::dir_stream* stream);
// A host stream's count of entries (the most it gives; 0 before its first
// entry) and the status of the entry it gave last, by its host name.
std::size_t system_readdir_size(fs::dir_stream* stream);
int system_readdir_status(fs::dir_stream* stream, fs::file_status* status, bool follow_links);
// The space of the file system PATH lies on: on a host drive that of the
// path's own file system (a drive spans many), on a raw drive the volume's.
// Counts in blocks; free_blocks -1 when the raw layer could not count them.
struct system_space {
    int64_t block_bytes = 0;
    int64_t total_blocks = 0;
    int64_t free_blocks = 0;       // not in use
    int64_t available_blocks = 0;  // usable by this user
    int64_t file_count = -1;       // file slots, -1 when not reported
};
int system_path_space(const char* path, system_space* space);
// The host's name of the file system a path on a host drive lies on
// ("ext4", "vfat" ...).  0 or -1.
int system_file_system_type(const char* path, std::string& type);
// Total and free bytes of the drive LETTER (or of PATH's drive when PATH is given).
int system_free_space(int letter, int64_t* total, int64_t* free, long* block_bytes);

// Raw FAT access switched off for a moment (recovery, the temporary
// directories' own mkdir and rmdir): while above 0 no path is served raw.
extern int raw_access_suspended;
