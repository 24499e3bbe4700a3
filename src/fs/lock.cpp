// Lock files: their names, taking, checking and releasing them, the
// registry of the locks this process holds, and opens under a lock.
#include "fs/lock.h"

#include <cerrno>
#include <list>

#include "base/program.h"
#include "config/config.h"
#include "format/format.h"
#include "fs/calls.h"
#include "fs/dialogs.h"
#include "fs/paths.h"
#include "fs/stream.h"
#include "host/fs_support.h"
#include "host/sjis.h"

namespace {

constexpr int lock_attempts = 32;
constexpr int lock_pause_ms = 5;  // between attempts: long enough for a writer to finish one record

std::list<std::string> lock_registry;  // in creation order; pointers into it stay valid
bool exit_release_registered = false;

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

// One attempt; 0 done, 1 the lock exists, -1 failure.
int attempt(const std::string& lock, lock_mode mode)
{
    if (mode == lock_take) {
        unsigned permissions = 0666 & ~static_cast<unsigned>(config.tmpumask);
        int handle = fs::open(lock.c_str(), fs::o_wronly | fs::o_creat | fs::o_excl, permissions);
        if (handle >= 0) {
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
    return errno == EEXIST ? 1 : -1;
}

}  // namespace

std::string lock_name(const char* path)
{
    std::size_t base = 0;
    for (std::size_t i = 0; path[i];) {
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
    if (!file->lock_path.empty())
        lock_file(file->lock_path.c_str(), lock_release);
    delete file;
    errno = error;
    return result;
}

int lock_count() { return static_cast<int>(lock_registry.size()); }
