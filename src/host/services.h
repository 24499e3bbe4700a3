// The table of host system calls that the file, drive and name services make.
// Every call goes through `services`, so a test can replace an entry with a
// fake, or make the N-th call from now fail with a chosen error, and so reach
// the error paths without a broken disk.  Used only inside src/host/ and its
// tests.
#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>

namespace host {

struct posix_services {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    ssize_t (*write)(int fd, const void* buffer, size_t size);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*dup)(int fd);
    int (*dup2)(int fd, int target);
    int (*ftruncate)(int fd, off_t size);
    int (*fsync)(int fd);
    int (*fstat)(int fd, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    int (*fstatat)(int dir_fd, const char* name, struct stat* st, int flags);
    int (*access)(const char* path, int how);
    int (*chmod)(const char* path, mode_t mode);
    int (*utimens)(const char* path, const struct timespec times[2]);  // links followed
    int (*futimens)(int fd, const struct timespec times[2]);
    int (*mkdir)(const char* path, mode_t mode);
    int (*rmdir)(const char* path);
    int (*unlink)(const char* path);
    int (*rename)(const char* from, const char* to);
    int (*rename_noreplace)(const char* from, const char* to);  // renameat2 RENAME_NOREPLACE
    int (*link)(const char* from, const char* to);
    int (*symlink)(const char* target, const char* path);
    ssize_t (*readlink)(const char* path, char* buffer, size_t size);
    DIR* (*opendir)(const char* path);
    struct dirent* (*readdir)(DIR* dir);
    int (*closedir)(DIR* dir);
    int (*statvfs)(const char* path, struct statvfs* out);
    int (*statfs)(const char* path, struct statfs* out);
    int (*chdir)(const char* path);
    char* (*getcwd)(char* buffer, size_t size);
    // The wall clock the listing cache compares with the directories' times
    // (tests: a clock they move on by hand).  Never counted for injection.
    int (*clock_gettime)(clockid_t clock, struct timespec* now);
};

// The table in use; tests may replace entries and put them back with
// reset_services().
extern posix_services services;
void reset_services();

// Makes the n-th call through the table from now (1: the next) fail with
// `error`; when `only` is given, only calls of that entry ("open", "rename",
// ...) are counted.  Each injection fires once.
void inject_failure(int n, int error, const char* only = nullptr);
void clear_failures();
// Whether an injected failure has not struck yet.
bool failures_pending();
// Used by the wrappers below: true when this call is to fail (errno set).
bool injected(const char* name);

// The calls the services make.
namespace sys {
inline int open(const char* p, int f, mode_t m) { return injected("open") ? -1 : services.open(p, f, m); }
inline int close(int fd) { return injected("close") ? -1 : services.close(fd); }
inline ssize_t read(int fd, void* b, size_t n) { return injected("read") ? -1 : services.read(fd, b, n); }
inline ssize_t write(int fd, const void* b, size_t n) { return injected("write") ? -1 : services.write(fd, b, n); }
inline off_t lseek(int fd, off_t o, int w) { return injected("lseek") ? -1 : services.lseek(fd, o, w); }
inline int dup(int fd) { return injected("dup") ? -1 : services.dup(fd); }
inline int dup2(int fd, int t) { return injected("dup2") ? -1 : services.dup2(fd, t); }
inline int ftruncate(int fd, off_t n) { return injected("ftruncate") ? -1 : services.ftruncate(fd, n); }
inline int fsync(int fd) { return injected("fsync") ? -1 : services.fsync(fd); }
inline int fstat(int fd, struct stat* st) { return injected("fstat") ? -1 : services.fstat(fd, st); }
inline int stat(const char* p, struct stat* st) { return injected("stat") ? -1 : services.stat(p, st); }
inline int lstat(const char* p, struct stat* st) { return injected("lstat") ? -1 : services.lstat(p, st); }
inline int fstatat(int d, const char* n, struct stat* st, int f)
{
    return injected("fstatat") ? -1 : services.fstatat(d, n, st, f);
}
inline int access(const char* p, int h) { return injected("access") ? -1 : services.access(p, h); }
inline int chmod(const char* p, mode_t m) { return injected("chmod") ? -1 : services.chmod(p, m); }
inline int utimens(const char* p, const struct timespec t[2]) { return injected("utimens") ? -1 : services.utimens(p, t); }
inline int futimens(int fd, const struct timespec t[2]) { return injected("futimens") ? -1 : services.futimens(fd, t); }
inline int mkdir(const char* p, mode_t m) { return injected("mkdir") ? -1 : services.mkdir(p, m); }
inline int rmdir(const char* p) { return injected("rmdir") ? -1 : services.rmdir(p); }
inline int unlink(const char* p) { return injected("unlink") ? -1 : services.unlink(p); }
inline int rename(const char* a, const char* b) { return injected("rename") ? -1 : services.rename(a, b); }
inline int rename_noreplace(const char* a, const char* b)
{
    return injected("rename_noreplace") ? -1 : services.rename_noreplace(a, b);
}
inline int link(const char* a, const char* b) { return injected("link") ? -1 : services.link(a, b); }
inline int symlink(const char* t, const char* p) { return injected("symlink") ? -1 : services.symlink(t, p); }
inline ssize_t readlink(const char* p, char* b, size_t n) { return injected("readlink") ? -1 : services.readlink(p, b, n); }
inline DIR* opendir(const char* p) { return injected("opendir") ? nullptr : services.opendir(p); }
inline struct dirent* readdir(DIR* d) { return injected("readdir") ? nullptr : services.readdir(d); }
inline int closedir(DIR* d) { return services.closedir(d); }  // never fails: it must release
inline int statvfs(const char* p, struct statvfs* o) { return injected("statvfs") ? -1 : services.statvfs(p, o); }
inline int statfs(const char* p, struct statfs* o) { return injected("statfs") ? -1 : services.statfs(p, o); }
inline int chdir(const char* p) { return injected("chdir") ? -1 : services.chdir(p); }
inline char* getcwd(char* b, size_t n) { return injected("getcwd") ? nullptr : services.getcwd(b, n); }
}  // namespace sys

}  // namespace host
