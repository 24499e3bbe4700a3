// Replacing a file through a new file beside it and a rename.
#include "fs/replace_file.h"

#include <cerrno>

#include "format/path_syntax.h"
#include "fs/calls.h"
#include "fs/lock.h"
#include "fs/stream.h"
#include "fs/temp.h"
#include "host/sjis.h"

namespace {

// The directory part of PATH with its separator ("" for a bare name, "a:"
// for a name on a drive).
std::string directory_part(const std::string& path)
{
    std::size_t end = 0;
    for (std::size_t i = 0; i < path.size();) {
        if (is_double_byte(path.c_str() + i)) {
            i += 2;
            continue;
        }
        if (is_path_separator(path[i]) || (i == 1 && path[i] == ':'))
            end = i + 1;
        ++i;
    }
    return path.substr(0, end);
}

// Creates a file of a new name in DIRECTORY; its handle, or -1.
int create_beside(const std::string& directory, unsigned permissions, std::string& name)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        char unique[6];
        unique_characters(unique, 5);
        name = directory + "QVN" + std::string(unique, 5) + ".$$$";
        int handle = fs::open(name.c_str(), fs::o_wronly | fs::o_creat | fs::o_excl, permissions);
        if (handle >= 0 || errno != EEXIST)
            return handle;
    }
    return -1;
}

void release(file_replacement* r)
{
    if (!r->lock_path.empty())
        lock_file(r->lock_path.c_str(), lock_release);
    delete r;
}

}  // namespace

file_replacement* begin_replacement(const char* path, unsigned umask)
{
    const char* lock = lock_file(path, lock_take);
    if (!lock)
        return nullptr;
    if (!*lock) {
        errno = EACCES;  // another copy of the program is writing the file
        return nullptr;
    }
    auto* r = new file_replacement;
    r->target = path;
    r->lock_path = lock;
    unsigned permissions = 0666 & ~umask;
    fs::file_status status;
    bool existed = fs::stat(path, &status) == 0;
    if (existed)
        permissions = status.mode & 07777;
    int handle = create_beside(directory_part(r->target), permissions, r->temporary);
    if (handle < 0) {
        int error = errno;
        release(r);
        errno = error;
        return nullptr;
    }
    // The creation mask may have taken bits the target had.
    if (existed)
        fs::chmod(r->temporary.c_str(), permissions);
    r->stream = stream_fdopen(handle, "w");
    if (!r->stream) {
        int error = errno;
        fs::close(handle);
        fs::unlink(r->temporary.c_str());
        release(r);
        errno = error;
        return nullptr;
    }
    return r;
}

int finish_replacement(file_replacement* r, bool keep)
{
    if (!r)
        return -1;
    int error = 0;
    bool written = keep && stream_flush(r->stream) == 0 && !stream_error(r->stream);
    if (!written && keep)
        error = errno ? errno : EIO;
    if (stream_close(r->stream) < 0 && written) {
        written = false;
        error = errno;
    }
    if (written && fs::rename(r->temporary.c_str(), r->target.c_str()) < 0) {
        written = false;
        error = errno;
    }
    if (!written)
        fs::unlink(r->temporary.c_str());
    release(r);
    if (!written) {
        errno = error;
        return -1;
    }
    return 0;
}

int replace_file_text(const char* path, const std::string& text, unsigned umask)
{
    file_replacement* r = begin_replacement(path, umask);
    if (!r)
        return -1;
    stream_write(text.data(), text.size(), r->stream);  // a failure is the stream's error, seen when finishing
    return finish_replacement(r, true);
}
