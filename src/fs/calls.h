// The logged file-system calls.  Every file and directory access of the
// program goes through these (never the host directly): they convert names,
// send raw-FAT paths to the raw layer and the rest to the host, and write the
// operation log.  Each behaves like its POSIX namesake: 0 or a handle on
// success, -1 with errno set on failure.
#pragma once
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace fs {

// Open flags (the POSIX values, so they read the same in a log).
enum : int {
    o_rdonly = 0,
    o_wronly = 1,
    o_rdwr = 2,
    o_accmode = 3,
    o_creat = 0100,
    o_excl = 0200,
    o_trunc = 01000,
    o_append = 02000,
    o_nonblock = 04000,   // for the open only: a FIFO without a reader fails instead of waiting
    o_nofollow = 0400000, // a symbolic link as the last component fails
    o_binary = 0,  // every handle is binary on this platform
};

// Mode bits: the POSIX file types and permissions.
enum : unsigned {
    mode_type = 0170000,
    mode_fifo = 0010000,
    mode_char = 0020000,
    mode_dir = 0040000,
    mode_block = 0060000,
    mode_file = 0100000,
    mode_link = 0120000,
    mode_socket = 0140000,
    mode_archive = 01000,  // the sticky bit stands for DOS "archive" on raw FAT drives
};
inline bool is_dir_mode(unsigned m) { return (m & mode_type) == mode_dir; }
inline bool is_file_mode(unsigned m) { return (m & mode_type) == mode_file; }
inline bool is_link_mode(unsigned m) { return (m & mode_type) == mode_link; }

// access() modes.
enum : int { f_ok = 0, x_ok = 1, w_ok = 2, r_ok = 4 };

// lseek() origins.
enum : int { seek_set = 0, seek_cur = 1, seek_end = 2 };

// The status record of stat() and lstat().  Sizes and times are 64-bit.
struct file_status {
    uint64_t dev = 0;
    uint64_t ino = 0;
    unsigned mode = 0;
    unsigned nlink = 0;
    unsigned uid = 0;
    unsigned gid = 0;
    int64_t size = 0;
    int64_t atime = 0;  // seconds since 1970
    int64_t mtime = 0;
    int64_t ctime = 0;
};

// One entry returned by readdir(): the name in the program's code (CP932).
struct dir_entry {
    char d_name[768];
};
struct dir_stream;  // opaque: a host listing or a raw-FAT directory

// With OPENED: the status of the file opened, where the open took it on
// the way (a host file opened for reading); a mode of 0 where it did not.
int open(const char* path, int flags, unsigned mode = 0666, file_status* opened = nullptr);
int close(int handle);
long read(int handle, void* buffer, unsigned long size);
long write(int handle, const void* buffer, unsigned long size);
int64_t lseek(int handle, int64_t offset, int origin);
int dup(int handle);
int dup2(int handle, int target);
// The status of an open file, and cutting or extending it to SIZE bytes.
// Host handles only: the raw FAT layer's handles fail with EBADF.
int fstat(int handle, file_status* status);
// HANDLE is one of the raw FAT layer's (not a host file).
bool is_raw_handle(int handle);
int ftruncate(int handle, int64_t size);
// Sets the access and modification times of an open file (not logged).
int futimes(int handle, int64_t access_time, int64_t modification_time);

int stat(const char* path, file_status* status);
int lstat(const char* path, file_status* status);
int access(const char* path, int mode);
int chmod(const char* path, unsigned mode);
int utimes(const char* path, int64_t access_time, int64_t modification_time);
int unlink(const char* path);
int rename(const char* from, const char* to);
// rename() that never replaces: an existing target (even one that appeared
// a moment ago) fails with EEXIST and stays as it is.  Another spelling of
// the source's own name changes only its case.
int rename_noreplace(const char* from, const char* to);
int mkdir(const char* path, unsigned mode);
int rmdir(const char* path);
int chdir(const char* path);
char* getcwd(char* buffer, unsigned long size);  // nullptr with ERANGE when it does not fit
long readlink(const char* path, char* buffer, unsigned long size);
int symlink(const char* target, const char* link);

// The program's own files (catalogs, code table), reached through the host
// path of the program's folder whatever the drive map says: the file NAME
// (one component) opened for reading, a handle or -1; and the names of the
// folder's entries (false when it cannot be read).
int open_program_file(const char* name);
bool program_file_names(std::vector<std::string>& names);

dir_stream* opendir(const char* path);
dir_entry* readdir(dir_stream* stream);
void rewinddir(dir_stream* stream);
int closedir(dir_stream* stream);
// How many entries a stream gives in all, at most, as far as it can tell
// once readdir has given one (0 when it cannot): room to make for them.
std::size_t readdir_size(dir_stream* stream);
// The status of the entry readdir gave last, as lstat (FOLLOW_LINKS: stat)
// of its name in the stream's directory gives it, but asked of the system
// by the entry itself, with no name to resolve.  -1 with ENOSYS where the
// stream cannot tell (raw FAT directories, translated names): ask by name.
int readdir_status(dir_stream* stream, file_status* status, bool follow_links);
// The full path of a stream's directory in the drive's form ("" for a stream
// not open), for the translation of the names it returns.
const char* directory_of_stream(dir_stream* stream);

}  // namespace fs
