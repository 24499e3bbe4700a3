// The default table of host calls (the C library's), and the failure
// injection that tests use.
#include "host/services.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace host {
namespace {

int call_open(const char* p, int f, mode_t m) { return ::open(p, f, m); }
int call_stat(const char* p, struct stat* st) { return ::stat(p, st); }
int call_lstat(const char* p, struct stat* st) { return ::lstat(p, st); }
int call_fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int call_utimens(const char* p, const struct timespec t[2]) { return ::utimensat(AT_FDCWD, p, t, 0); }
int call_statvfs(const char* p, struct statvfs* o) { return ::statvfs(p, o); }
int call_statfs(const char* p, struct statfs* o) { return ::statfs(p, o); }

// renameat2 with RENAME_NOREPLACE, when the C library and the file system
// have it; EINVAL or ENOSYS tell the caller to fall back.
int call_rename_noreplace(const char* from, const char* to)
{
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
    (void)from;
    (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

constexpr posix_services default_services = {
    call_open, ::close,   ::read,  ::write, ::lseek,  ::dup,      ::dup2,
    ::ftruncate, ::fsync, call_fstat, call_stat, call_lstat, ::fstatat, ::access, ::chmod,
    call_utimens, ::futimens, ::mkdir, ::rmdir, ::unlink, ::rename, call_rename_noreplace,
    ::link, ::symlink, ::readlink, ::opendir, ::readdir, ::closedir, call_statvfs,
    call_statfs, ::chdir, ::getcwd, ::clock_gettime,
};

struct pending_failure {
    int countdown;
    int error;
    std::string only;
};
std::vector<pending_failure> failures;

}  // namespace

posix_services services = default_services;

void reset_services()
{
    services = default_services;
    failures.clear();
}

void inject_failure(int n, int error, const char* only)
{
    failures.push_back({n, error, only ? only : ""});
}

void clear_failures() { failures.clear(); }

bool failures_pending() { return !failures.empty(); }

bool injected(const char* name)
{
    if (failures.empty())
        return false;
    // Every pending injection that counts this call moves on; the first to
    // reach zero fires.
    bool fire = false;
    int error = 0;
    for (auto it = failures.begin(); it != failures.end();) {
        if (!it->only.empty() && it->only != name) {
            ++it;
            continue;
        }
        if (--it->countdown <= 0 && !fire) {
            fire = true;
            error = it->error;
            it = failures.erase(it);
            continue;
        }
        ++it;
    }
    if (fire)
        errno = error;
    return fire;
}

}  // namespace host
