// Lock files: their names, taking, checking and releasing them, the
// registry of the locks this process holds, and opens under a lock.
#include "fs/lock.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string_view>

#include "base/program.h"
#include "config/config.h"
#include "format/format.h"
#include "fs/calls.h"
#include "fs/dialogs.h"
#include "fs/paths.h"
#include "fs/stream.h"
#include "host/clock.h"
#include "host/fs_support.h"
#include "host/process.h"
#include "host/sjis.h"

namespace {

constexpr int lock_attempts = 32;
constexpr int lock_pause_ms = 5;  // between attempts: long enough for a writer to finish one record
// An empty lock file older than this was left by a taker that ended between
// making the file and writing its identity into it.
constexpr int64_t stale_empty_seconds = 60;

std::list<std::string> lock_registry;  // in creation order; pointers into it stay valid
bool exit_release_registered = false;

// The entry leaves the registry even when the unlink fails, so release_all will not try it again.
// lock_path may point into that very entry and must not be read after the erase.
const char* release(const char* lock_path)
{
    int result = fs::unlink(lock_path);
    int saved = errno;
    for (auto it = lock_registry.begin(); it != lock_registry.end(); ++it)
        if (*it == lock_path) {
            lock_registry.erase(it);
            break;
        }
    errno = saved;
    return result < 0 ? nullptr : "";
}

// Deletes every lock still held, without logging (the program is ending).
void release_all()
{
    int saved = errno;
    for (const std::string& path : lock_registry)
        system_unlink(path.c_str());
    lock_registry.clear();
    errno = saved;
}

// The line a taker writes into the lock file it made: who holds the lock.
std::string identity_line()
{
    return std::to_string(host::process_id()) + ' ' + host::host_name() + '\n';
}

// A lock file nobody is going to remove: its taker, on this host, is gone,
// or it stayed empty (or cannot be read) for longer than a taker needs to
// write its line.  A lock of another host, and a non-empty lock without our
// identity line (an older copy of the program wrote none), count as held.
bool is_stale(const std::string& lock, fs::file_status* seen)
{
    if (fs::lstat(lock.c_str(), seen) < 0)
        return false;
    char text[300];
    long length = -1;
    int handle = fs::open(lock.c_str(), fs::o_rdonly);
    if (handle >= 0) {
        length = fs::read(handle, text, sizeof text - 1);
        fs::close(handle);
    } else if (errno == ENOENT) {
        return false;  // released meanwhile: the next try takes it
    }
    if (length <= 0)
        return host::time_now() - seen->mtime >= stale_empty_seconds;
    text[length] = 0;
    char* end = nullptr;
    errno = 0;
    long id = std::strtol(text, &end, 10);
    if (end == text || *end != ' ' || errno || id <= 0)
        return false;
    std::string_view rest(end + 1);
    std::string_view name = rest.substr(0, rest.find_first_of("\r\n"));
    return !name.empty() && name == host::host_name() && !host::process_exists(id);
}

// Removes LOCK when it is stale; true when it is gone.  The file is removed
// only while it is still the one looked at, so a lock that another taker
// has just made in its place is kept.
bool remove_if_stale(const std::string& lock)
{
    int saved = errno;
    fs::file_status seen, now;
    bool removed = is_stale(lock, &seen) && fs::lstat(lock.c_str(), &now) == 0 && now.dev == seen.dev &&
                   now.ino == seen.ino && now.mtime == seen.mtime && now.size == seen.size &&
                   fs::unlink(lock.c_str()) == 0;
    errno = saved;
    return removed;
}

// One attempt; 0 done, 1 the lock exists, -1 failure.  A stale lock met on
// the way is removed and the attempt made once more.
int attempt(const std::string& lock, lock_mode mode, bool after_removal = false)
{
    if (mode == lock_take) {
        unsigned permissions = 0666 & ~static_cast<unsigned>(config.tmpumask);
        int handle = fs::open(lock.c_str(), fs::o_wronly | fs::o_creat | fs::o_excl, permissions);
        if (handle >= 0) {
            // A lock left without its line counts as held until it is old.
            std::string line = identity_line();
            (void)fs::write(handle, line.data(), line.size());
            fs::close(handle);
            return 0;
        }
    } else {
        fs::file_status status;
        if (fs::lstat(lock.c_str(), &status) == 0)
            errno = EEXIST;
        else if (errno == ENOENT)
            return 0;
    }
    if (errno != EEXIST)
        return -1;
    if (!after_removal && remove_if_stale(lock))
        return attempt(lock, mode, true);
    errno = EEXIST;
    return 1;
}

}  // namespace

// "c:\dir\history.txt" gives "c:\dir\histoLCK.txt", and ".profile" gives "LCK.profile". Names that
// agree in these five bytes and in the part from the first "." share one lock.
std::string lock_name(const char* path)
{
    std::size_t base = 0;
    for (std::size_t i = 0; path[i];) {
        // The second byte of a Shift-JIS character can equal "\", so pairs are skipped whole
        // before looking for separators.
        if (is_double_byte(path + i)) {
            i += 2;
            continue;
        }
        if (is_path_separator(path[i]) || (i == 1 && path[i] == ':'))
            base = i + 1;
        ++i;
    }
    std::string name(path, base);
    std::size_t stem = base;
    while (path[stem] && path[stem] != '.' && stem - base < 5) {
        std::size_t step = is_double_byte(path + stem) ? 2 : 1;
        // A double-byte character is never split: after four single bytes it would make 6, so the
        // stem stays at 4.
        if (stem + step - base > 5)
            break;
        stem += step;
    }
    name.append(path + base, stem - base);
    name += "LCK";
    std::size_t dot = base;
    while (path[dot] && path[dot] != '.')
        dot += is_double_byte(path + dot) ? 2 : 1;
    name += path + dot;
    return name;
}

const char* lock_file(const char* path, lock_mode mode)
{
    if (!path) {
        release_all();
        return "";
    }
    if (mode == lock_release)
        return release(path);
    std::string lock = lock_name(path);
    for (int i = 0; i < lock_attempts; ++i) {
        int result = attempt(lock, mode);
        if (result < 0)
            return nullptr;
        if (result == 0) {
            if (mode == lock_check)
                return path;
            lock_registry.push_back(lock);
            if (!exit_release_registered) {
                // A fatal exit must not leave our locks to stop the next run.
                exit_release_registered = true;
                add_exit_cleanup(release_all);
            }
            return lock_registry.back().c_str();
        }
        if (dialog_hooks.check_interrupt && dialog_hooks.check_interrupt(0, 0)) {
            errno = 0;
            return nullptr;
        }
        if (i + 1 < lock_attempts)
            host::sleep_milliseconds(lock_pause_ms);
    }
    return "";
}

locked_file* open_locked(const char* path, int flags, unsigned mode)
{
    bool reading = (flags & fs::o_accmode) == fs::o_rdonly;
    const char* lock = lock_file(path, reading ? lock_check : lock_take);
    if (!lock)
        return nullptr;
    bool warn = false;
    if (!*lock) {
        if (!reading) {
            errno = EACCES;  // another copy of the program is writing the file
            return nullptr;
        }
        warn = true;
    }
    auto* file = new locked_file;
    if (!reading)
        file->lock_path = lock;
    file->handle = fs::open(path, flags, mode);
    if (file->handle < 0) {
        int error = errno;
        if (error == ENOENT && (flags & fs::o_accmode) != fs::o_wronly) {
            file->flags |= locked_no_file;
            errno = error;
            return file;
        }
        if (!file->lock_path.empty())
            lock_file(file->lock_path.c_str(), lock_release);
        delete file;
        errno = error;
        return nullptr;
    }
    if (warn) {
        int saved = errno;
        format_stream(stream_stderr, "%k: %k\r\n", path, dialog_hooks.message ? dialog_hooks.message(58) : "");
        stream_flush(stream_stderr);
        if (file_manager_mode && dialog_hooks.show_warning)
            dialog_hooks.show_warning(nullptr, 2, 0);
        errno = saved;
    }
    return file;
}

locked_file* open_locked_stream(const char* path, const char* stream_mode, int flags, unsigned umask)
{
    locked_file* file = open_locked(path, flags, 0666 & ~umask);
    if (!file || (file->flags & locked_no_file))
        return file;
    file->stream = stream_fdopen(file->handle, stream_mode);
    if (!file->stream) {
        int error = errno;
        // locked_stream is not set yet, so close_locked closes the bare handle and releases the
        // lock.
        close_locked(file);
        errno = error;
        return nullptr;
    }
    file->flags |= locked_stream;
    return file;
}

int close_locked(locked_file* file)
{
    if (!file)
        return 0;
    int result = 0;
    int error = errno;
    if (!(file->flags & locked_no_file)) {
        result = (file->flags & locked_stream) ? stream_close(file->stream) : fs::close(file->handle);
        if (result < 0)
            error = errno;
    }
    // Released only after the close, so that buffered data is written out before another writer
    // can take the lock. A failed release does not change the result.
    if (!file->lock_path.empty())
        lock_file(file->lock_path.c_str(), lock_release);
    delete file;
    errno = error;
    return result;
}

int lock_count() { return static_cast<int>(lock_registry.size()); }
