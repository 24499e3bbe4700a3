// The operations under the logged calls, each sent by the path's class: the
// raw FAT layer for classes -1 and -2, the host's long-name services for
// classes 1 to 3, and its plain 8.3 services for 0, -3 and -4.  Host
// failures come back as the program's error numbers.  (A raw call that fails
// is not tried again with the plain service: on the host the system never
// serves the files of an image drive, so that try could only replace the raw
// layer's error with "not ready".)
//
// Host drives keep their real POSIX modes; the FAT attribute mapping and the
// owner-bit copying belong to the raw FAT layer's volumes only.
#include <cerrno>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "format/text.h"
#include "fs/paths.h"
#include "fs/raw_ops.h"
#include "host/drives.h"
#include "host/files.h"

namespace {


// A host directory listing behind a dir_stream pointer.
struct host_dir_stream {
    std::string pattern;
    host::name_mode mode = host::long_names;
    int search = -1;
    bool started = false;
    bool finished = false;
    fs::dir_entry entry;
};

host::name_mode mode_of(int cls) { return cls >= class_long ? host::long_names : host::short_names; }

// Turns the host layer's failure into the program's error number; -1.
int host_failure()
{
    int dos = host::dos_error();
    errno = dos == host::dos_invalid_drive ? EINVAL : map_host_error(errno);
    return -1;
}

// The host's status record as the logged calls give it.
void copy_status(const host::file_info& info, fs::file_status* status)
{
    status->dev = info.dev;
    status->ino = info.ino;
    status->mode = info.mode;
    status->nlink = info.nlink;
    status->uid = info.uid;
    status->gid = info.gid;
    status->size = info.size;
    status->atime = info.atime;
    status->mtime = info.mtime;
    status->ctime = info.ctime;
}

// Copies TEXT into BUFFER of SIZE bytes; nullptr with ERANGE when it does not fit.
char* copy_out(const std::string& text, char* buffer, std::size_t size)
{
    if (text.size() >= size) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

}  // namespace

char* system_getcwd(char* buffer, std::size_t size)
{
    int letter = current_drive_letter();
    if (letter == '_') {
        errno = ENOENT;
        return nullptr;
    }
    int cls = name_class(nullptr);
    if (is_raw_class(cls)) {
        char raw[1024];
        if (!fs::raw_ops->getcwd(raw, sizeof raw))
            return nullptr;
        std::string text = raw;
        if (!(text.size() >= 2 && text[1] == ':')) {
            std::string prefix(1, static_cast<char>(letter));
            prefix += ":\\";
            text = prefix + (text[0] == '\\' ? text.substr(1) : text);
        } else {
            text[0] = static_cast<char>(letter);
        }
        return copy_out(text, buffer, size);
    }
    std::string relative;
    if (host::get_current_directory(0, relative, mode_of(cls)) < 0) {
        host_failure();
        return nullptr;
    }
    std::string text(1, static_cast<char>(letter));
    text += ":\\";
    text += relative;
    return copy_out(text, buffer, size);
}

int system_chdir(const char* path)
{
    int cls = name_class(path);
    if (is_raw_class(cls))
        return fs::raw_ops->chdir(path);
    return host::change_directory(path, mode_of(cls)) < 0 ? host_failure() : 0;
}

int system_mkdir(const char* path, unsigned mode)
{
    int cls = name_class(path);
    if (is_raw_class(cls))
        return fs::raw_ops->mkdir(path, mode);
    return host::make_directory(path, mode & 0777, mode_of(cls)) < 0 ? host_failure() : 0;
}

int system_rmdir(const char* path)
{
    int cls = name_class(path);
    if (is_raw_class(cls))
        return fs::raw_ops->rmdir(path);
    return host::remove_directory(path, mode_of(cls)) < 0 ? host_failure() : 0;
}

int system_unlink(const char* path)
{
    int cls = name_class(path);
    if (is_raw_class(cls))
        return fs::raw_ops->unlink(path);
    return host::remove_file(path, mode_of(cls)) < 0 ? host_failure() : 0;
}

// Renames on one drive; an existing target file is replaced by the rename
// itself, never deleted beforehand.  Without REPLACE an existing target
// fails with EEXIST: atomically on the host; on a raw volume (which only
// this program writes) after a look.
int system_rename(const char* from, const char* to, bool replace)
{
    std::string source = normalise_path(from);
    std::string target = normalise_path(to);
    int from_class = name_class(source.c_str());
    int to_class = name_class(target.c_str());
    if ((is_raw_class(from_class) || is_raw_class(to_class)) && from_class != class_plain && to_class != class_plain) {
        if (!fs::raw_ops) {
            errno = EACCES;
            return -1;
        }
        if (!replace) {
            fs::file_status there, own;
            if (fs::raw_ops->lstat(target.c_str(), &there) == 0 &&
                !(fs::raw_ops->lstat(source.c_str(), &own) == 0 && there.dev == own.dev && there.ino == own.ino &&
                  (there.dev || there.ino))) {
                errno = EEXIST;
                return -1;
            }
        }
        return fs::raw_ops->rename(source.c_str(), target.c_str());
    }
    host::name_mode mode =
        from_class >= 0 && to_class >= 0 && (from_class > 0 || to_class > 0) ? host::long_names : host::short_names;
    return host::rename_path(source.c_str(), target.c_str(), replace, mode) < 0 ? host_failure() : 0;
}

// Host files take the mode's permission bits; the sticky bit, which stands
// for "archive" on FAT volumes, is never set on them.
int system_chmod(const char* path, unsigned mode)
{
    int cls = name_class(path);
    if (is_raw_class(cls))
        return fs::raw_ops->chmod(path, mode);
    return host::set_mode(path, mode & 07777 & ~fs::mode_archive, mode_of(cls)) < 0 ? host_failure() : 0;
}

int system_utimes(const char* path, int64_t access_time, int64_t modification_time)
{
    int cls = name_class(path);
    if (is_raw_class(cls))
        return fs::raw_ops->utimes(path, access_time, modification_time);
    return host::set_times(path, access_time, modification_time, mode_of(cls)) < 0 ? host_failure() : 0;
}

int system_create(const char* path, int flags, unsigned mode)
{
    int cls = name_class(path);
    // A raw FAT volume has neither links nor FIFOs: those flags mean nothing there.
    if (is_raw_class(cls))
        return fs::raw_ops->open(path, flags & ~(fs::o_nofollow | fs::o_nonblock), mode);
    int handle = host::open_file(path, flags, mode & 0777, mode_of(cls));
    return handle < 0 ? host_failure() : handle;
}

int system_open(const char* path, int flags, fs::file_status* opened)
{
    int cls = name_class(path);
    if (is_raw_class(cls))
        return fs::raw_ops->open(path, flags & ~(fs::o_creat | fs::o_excl | fs::o_nofollow | fs::o_nonblock), 0);
    // A long name on a host drive is opened as it stands: its name for
    // opening is the same entry.  A failure is told as that name tells it.
    if (cls == class_long || cls == class_long_fat32) {
        host::file_info info;
        int handle = host::open_file(path, flags & ~(fs::o_creat | fs::o_excl), 0, host::long_names, &info);
        if (handle >= 0) {
            if (opened && info.mode != 0)
                copy_status(info, opened);
            return handle;
        }
        // A signal that came while the open waited (a named pipe with no
        // writer) ends it: the other route would only wait again.
        if (errno == EINTR)
            return host_failure();
    }
    char name[4096];
    if (!name_for_open(path, name, sizeof name))
        return -1;
    int handle = host::open_file(name, flags & ~(fs::o_creat | fs::o_excl), 0, mode_of(name_class(name)));
    return handle < 0 ? host_failure() : handle;
}

int system_stat(const char* path, fs::file_status* status, bool follow_links)
{
    int cls = name_class(path);
    if (is_raw_class(cls))
        return follow_links ? fs::raw_ops->stat(path, status) : fs::raw_ops->lstat(path, status);
    host::file_info info;
    int result = follow_links ? host::get_status(path, info, mode_of(cls)) : host::get_link_status(path, info, mode_of(cls));
    if (result < 0)
        return host_failure();
    copy_status(info, status);
    return 0;
}

int system_fstat(int handle, fs::file_status* status)
{
    host::file_info info;
    if (host::get_handle_status(handle, info) < 0)
        return host_failure();
    copy_status(info, status);
    return 0;
}

long system_readlink(const char* path, char* buffer, std::size_t size)
{
    int cls = name_class(path);
    if (is_raw_class(cls)) {
        errno = EINVAL;
        return -1;
    }
    std::string target;
    if (host::read_link(path, target, mode_of(cls)) < 0)
        return host_failure();
    std::size_t n = target.size() < size ? target.size() : size;
    std::memcpy(buffer, target.data(), n);
    return static_cast<long>(n);
}

fs::dir_stream* system_opendir(const char* path)
{
    int cls = name_class(path);
    if (is_raw_class(cls))
        return fs::raw_ops->opendir(path);
    auto* stream = new host_dir_stream;
    stream->pattern = path;
    // A last byte of "\" may be the second byte of a double-byte character.
    std::size_t last = stream->pattern.size() - 1;
    bool ends_in_separator = !stream->pattern.empty() && !is_second_byte(stream->pattern.c_str(), last) &&
                             (stream->pattern[last] == '\\' || stream->pattern[last] == '/' || stream->pattern[last] == ':');
    if (!stream->pattern.empty() && !ends_in_separator)
        stream->pattern += '\\';
    stream->pattern += "*.*";
    stream->mode = mode_of(cls);
    // The directory must exist now, as opendir promises; an empty one gives
    // no entries later.
    host::file_info info;
    if (host::get_status(path, info, stream->mode) < 0) {
        delete stream;
        host_failure();
        return nullptr;
    }
    if (!fs::is_dir_mode(info.mode)) {
        delete stream;
        errno = ENOENT;  // not a directory
        return nullptr;
    }
    return reinterpret_cast<fs::dir_stream*>(stream);
}

fs::dir_entry* system_readdir(fs::dir_stream* handle)
{
    auto* stream = reinterpret_cast<host_dir_stream*>(handle);
    if (stream->finished)
        return nullptr;
    host::find_data found;
    int result;
    int saved = errno;
    if (!stream->started) {
        stream->started = true;
        result = stream->search = host::find_first(stream->pattern.c_str(), host::attr_all, found, stream->mode,
                                                   host::find_names_only | host::find_no_short_name);
    } else {
        result = host::find_next(stream->search, found);
    }
    if (result < 0) {
        stream->finished = true;
        int dos = host::dos_error();
        if (dos == host::dos_no_more_files || dos == host::dos_file_not_found)
            errno = saved;  // the end of the listing is no error
        else
            host_failure();
        return nullptr;
    }
    std::size_t n = found.name.size() < sizeof stream->entry.d_name ? found.name.size() : sizeof stream->entry.d_name - 1;
    std::memcpy(stream->entry.d_name, found.name.data(), n);
    stream->entry.d_name[n] = '\0';
    return &stream->entry;
}

std::size_t system_readdir_size(fs::dir_stream* handle)
{
    auto* stream = reinterpret_cast<host_dir_stream*>(handle);
    return stream->started && stream->search >= 0 ? host::search_size(stream->search) : 0;
}

int system_readdir_status(fs::dir_stream* handle, fs::file_status* status, bool follow_links)
{
    auto* stream = reinterpret_cast<host_dir_stream*>(handle);
    if (!stream->started || stream->finished) {
        errno = ENOENT;
        return -1;
    }
    host::file_info info;
    if (host::found_status(stream->search, info, follow_links) < 0)
        return host_failure();
    copy_status(info, status);
    return 0;
}

void system_rewinddir(fs::dir_stream* handle)
{
    auto* stream = reinterpret_cast<host_dir_stream*>(handle);
    if (stream->started && stream->search >= 0)
        host::find_close(stream->search);
    stream->search = -1;
    stream->started = stream->finished = false;
}

int system_closedir(fs::dir_stream* handle)
{
    auto* stream = reinterpret_cast<host_dir_stream*>(handle);
    if (stream->started && stream->search >= 0)
        host::find_close(stream->search);
    delete stream;
    return 0;
}

int system_free_space(int letter, int64_t* total, int64_t* free, long* block_bytes)
{
    if (!is_drive_letter(letter))
        letter = current_drive_letter();
    char root[4] = {static_cast<char>(letter), ':', '\\', '\0'};
    int cls = name_class(root);
    if (is_raw_class(cls))
        return fs::raw_ops->statfs(static_cast<unsigned char>(lower_byte(static_cast<char>(letter))), total, free, block_bytes);
    host::space_info space;
    if (host::free_space(root, space, mode_of(cls)) < 0)
        return host_failure();
    *total = space.total_bytes;
    *free = space.free_bytes;
    *block_bytes = static_cast<long>(space.block_bytes);
    return 0;
}

int system_path_space(const char* path, system_space* space)
{
    int cls = name_class(path);
    if (cls == class_invalid) {
        errno = ENOENT;
        return -1;
    }
    if (is_raw_class(cls)) {
        int64_t total = 0, free = 0;
        long cluster = 0;
        if (fs::raw_ops->statfs(static_cast<unsigned char>(lower_byte(static_cast<char>(path_drive(path)))), &total,
                                &free, &cluster) < 0)
            return -1;
        if (cluster <= 0) {
            errno = EINVAL;
            return -1;
        }
        space->block_bytes = cluster;
        space->total_blocks = total / cluster;
        space->free_blocks = space->available_blocks = free < 0 ? -1 : free / cluster;
        space->file_count = -1;
        return 0;
    }
    host::space_info info;
    if (host::free_space(path, info, mode_of(cls)) < 0)
        return host_failure();
    space->block_bytes = info.block_bytes;
    space->total_blocks = info.total_blocks;
    space->free_blocks = info.unused_blocks;
    space->available_blocks = info.free_blocks;
    space->file_count = info.file_slots;
    return 0;
}

int system_file_system_type(const char* path, std::string& type)
{
    int cls = name_class(path);
    if (host::file_system_type(path, type, mode_of(cls)) < 0)
        return host_failure();
    return 0;
}
