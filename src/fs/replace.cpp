// Replacing a file through a new file beside it and a rename, under the
// file's lock.
#include "fs/replace.h"

#include <cerrno>

#include "format/text.h"
#include "fs/calls.h"
#include "fs/lock.h"
#include "fs/temp.h"

namespace {

// The directory part of PATH with its separator ("" for a bare name, "a:"
// for a name on a drive).
std::string directory_part(const char* path)
{
    const char* separator = find_last_separator(path);
    if (separator)
        return std::string(path, separator + 1);
    if (path[0] && path[1] == ':')
        return std::string(path, 2);
    return {};
}

// Creates a new file beside PATH with a name of its own; the handle, or -1.
int create_beside(const char* path, unsigned mode, std::string& made)
{
    std::string directory = directory_part(path);
    for (int attempt = 0; attempt < 16; ++attempt) {
        char unique[7];
        unique_characters(unique, 6);
        unique[6] = '\0';
        made = directory + "QV" + unique + ".$$$";
        int handle = fs::open(made.c_str(), fs::o_wronly | fs::o_creat | fs::o_excl, mode);
        if (handle >= 0 || errno != EEXIST)
            return handle;
    }
    return -1;
}

int write_all(int handle, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        long n = fs::write(handle, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0) {
            errno = ENOSPC;
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

int replace_file(const char* path, const std::string& text)
{
    const char* lock = lock_file(path, lock_take);
    if (!lock)
        return -1;
    if (!*lock) {
        errno = EACCES;  // another copy of the program is writing it
        return -1;
    }
    std::string lock_path = lock;
    fs::file_status status;
    bool existed = fs::stat(path, &status) == 0;
    std::string made;
    int handle = create_beside(path, existed ? (status.mode & 07777) : 0666, made);
    int result = handle < 0 ? -1 : 0;
    if (result == 0) {
        if (write_all(handle, text) < 0)
            result = -1;
        int saved = errno;
        if (fs::close(handle) < 0 && result == 0)
            result = -1;
        else
            errno = saved;
        // The creation mode passed through the umask; the old file's own
        // permissions are what the new one is to have.
        if (result == 0 && existed && fs::chmod(made.c_str(), status.mode & 07777) < 0)
            result = -1;
        if (result == 0 && fs::rename(made.c_str(), path) < 0)
            result = -1;
        if (result < 0) {
            saved = errno;
            fs::unlink(made.c_str());
            errno = saved;
        }
    }
    int saved = errno;
    lock_file(lock_path.c_str(), lock_release);
    errno = saved;
    return result;
}
