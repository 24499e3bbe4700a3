// The logged file-system calls: each normalises its paths, sends the work to
// the raw FAT layer or the host (system_* of the drives layer), keeps the
// registry of handles and directory streams, and writes its log record.
//
// Host drives keep their real modes: the owner bits are copied into the
// group and other bits only on raw FAT volumes, and unlink retries with a
// writable mode only there.  The execute bit of "COM", "EXE" and "BAT" names
// holds everywhere, so such programs are found on every drive.
#include "fs/calls.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "format/text.h"
#include "fs/cdrom_names.h"
#include "fs/log.h"
#include "fs/paths.h"
#include "fs/raw_ops.h"
#include "host/drives.h"
#include "host/files.h"

namespace fs {

const raw_fat_ops* raw_ops = nullptr;

namespace {

constexpr int raw_handle_base = 0x4000;

enum : int { record_directory = 1, record_file = 2 };

// One handle or directory stream the program holds.
struct handle_record {
    int kind;
    bool raw;
    int handle;
    dir_stream* stream;
    std::string path;  // a stream's directory, full path
    const dir_entry* last = nullptr;  // the entry a stream gave last
};
std::vector<handle_record> registry;

// Searched from the newest record, where the handle in use usually is.
handle_record* find_handle(int handle)
{
    for (std::size_t i = registry.size(); i-- > 0;)
        if (registry[i].kind == record_file && registry[i].handle == handle)
            return &registry[i];
    return nullptr;
}

handle_record* find_stream(dir_stream* stream)
{
    for (std::size_t i = registry.size(); i-- > 0;)
        if (registry[i].kind == record_directory && registry[i].stream == stream)
            return &registry[i];
    return nullptr;
}

// NAME in a stream's directory.
std::string path_in_stream(const handle_record& record, const char* name)
{
    std::string full = record.path;
    if (!full.empty() && !ends_with_separator(full))
        full += '\\';
    return full += name;
}

void forget(handle_record* record) { registry.erase(registry.begin() + (record - registry.data())); }

// "COM", "EXE" or "BAT" after the last ".", in any case.
bool is_program_name(const char* path)
{
    const char* dot = find_last_character(path, '.');
    if (!dot || find_character(dot, '\\') || find_character(dot, '/'))
        return false;
    return equal_ignore_case(dot, ".COM") || equal_ignore_case(dot, ".EXE") || equal_ignore_case(dot, ".BAT");
}

int host_failure()
{
    errno = host::dos_error() == host::dos_invalid_drive ? EINVAL : map_host_error(errno);
    return -1;
}

// PATH as the system knows it: normalised, and below QV_RRPATH translated
// to the names the drive presents (FLAGS of system_name).
std::string system_path(const char* path, int flags)
{
    std::string name = normalise_path(path);
    if (!names_translated())
        return name;
    std::string buffer;
    const char* translated = system_name(name.c_str(), buffer, nullptr, flags);
    return translated == name.c_str() ? name : buffer;
}

// A program name is executable whatever its mode bits say.
void add_program_bit(const char* name, file_status* status)
{
    if (!is_dir_mode(status->mode) && is_program_name(name))
        status->mode |= 0100;
}

int status_of(const char* path, file_status* status, bool follow_links)
{
    std::string name = normalise_path(path);
    if (system_stat(name.c_str(), status, follow_links) < 0)
        return -1;
    add_program_bit(name.c_str(), status);
    if (is_raw_class(name_class(name.c_str()))) {
        unsigned owner = status->mode & 0700;
        status->mode = (status->mode & ~077u) | owner >> 3 | owner >> 6;
    }
    return 0;
}

}  // namespace

int open(const char* path, int flags, unsigned mode, file_status* opened)
{
    if (opened)
        opened->mode = 0;
    std::string name = system_path(path, name_bare | name_follow_link);
    int handle =
        (flags & o_creat) ? system_create(name.c_str(), flags, mode) : system_open(name.c_str(), flags, opened);
    if (handle >= 0)
        registry.push_back({record_file, handle >= raw_handle_base, handle, nullptr, {}});
    switch (flags & o_accmode) {
    case o_rdonly: log_call(2, handle, "open(\"%k\", O_RDONLY, %05o);", name, mode); break;
    case o_wronly: log_call(0, handle, "open(\"%k\", O_WRONLY, %05o);", name, mode); break;
    default: log_call(0, handle, "open(\"%k\", O_RDWR, %05o);", name, mode); break;
    }
    return handle;
}

int open_program_file(const char* name)
{
    int handle = host::open_program_file(name);
    if (handle < 0)
        host_failure();
    else
        registry.push_back({record_file, false, handle, nullptr, {}});
    log_call(2, handle, "open(\"~QV\\%k\", O_RDONLY, %05o);", name, 0u);
    return handle;
}

bool program_file_names(std::vector<std::string>& names)
{
    if (host::program_file_names(names) == 0)
        return true;
    host_failure();
    return false;
}

int close(int handle)
{
    bool raw = is_raw_handle(handle);
    if (handle_record* record = find_handle(handle))
        forget(record);
    if (raw)
        return raw_ops ? raw_ops->close(handle) : (errno = EBADF, -1);
    return host::close_file(handle) < 0 ? host_failure() : 0;
}

long read(int handle, void* buffer, unsigned long size)
{
    if (is_raw_handle(handle))
        return raw_ops ? raw_ops->read(handle, buffer, size) : (errno = EBADF, -1);
    int64_t n = host::read_file(handle, buffer, size);
    return n < 0 ? host_failure() : static_cast<long>(n);
}

long write(int handle, const void* buffer, unsigned long size)
{
    if (is_raw_handle(handle))
        return raw_ops ? raw_ops->write(handle, buffer, size) : (errno = EBADF, -1);
    int64_t n = host::write_file(handle, buffer, size);
    return n < 0 ? host_failure() : static_cast<long>(n);
}

int64_t lseek(int handle, int64_t offset, int origin)
{
    if (is_raw_handle(handle))
        return raw_ops ? raw_ops->lseek(handle, offset, origin) : (errno = EBADF, -1);
    int64_t at = host::seek_file(handle, offset, origin);
    return at < 0 ? host_failure() : at;
}

int dup(int handle)
{
    if (is_raw_handle(handle)) {
        errno = EBADF;
        return -1;
    }
    int copy = host::duplicate_handle(handle);
    if (copy < 0)
        return host_failure();
    if (find_handle(handle))
        registry.push_back({record_file, false, copy, nullptr, {}});
    return copy;
}

int dup2(int handle, int target)
{
    if (is_raw_handle(handle) || target >= raw_handle_base) {
        errno = EBADF;
        return -1;
    }
    if (host::force_duplicate(handle, target) < 0)
        return host_failure();
    if (handle != target) {
        if (handle_record* old = find_handle(target))
            forget(old);
        if (find_handle(handle))
            registry.push_back({record_file, false, target, nullptr, {}});
    }
    return target;
}

bool is_raw_handle(int handle)
{
    handle_record* record = find_handle(handle);
    return record ? record->raw : handle >= raw_handle_base;
}

int fstat(int handle, file_status* status)
{
    if (is_raw_handle(handle)) {
        errno = EBADF;
        return -1;
    }
    return system_fstat(handle, status);
}

int ftruncate(int handle, int64_t size)
{
    if (is_raw_handle(handle)) {
        errno = EBADF;
        return -1;
    }
    return host::truncate_file(handle, size) < 0 ? host_failure() : 0;
}

int futimes(int handle, int64_t access_time, int64_t modification_time)
{
    if (is_raw_handle(handle)) {
        errno = EBADF;
        return -1;
    }
    return host::set_handle_times(handle, access_time, modification_time) < 0 ? host_failure() : 0;
}

int stat(const char* path, file_status* status)
{
    return status_of(system_path(path, name_bare | name_follow_link).c_str(), status, true);
}

// A name the translation table records as a link, device or FIFO is
// reported as such.
int lstat(const char* path, file_status* status)
{
    std::string name = system_path(path, name_bare);
    if (status_of(name.c_str(), status, false) < 0)
        return -1;
    trans_lstat(name.c_str(), status);
    return 0;
}

// Existence; the execute bit needs an executable file (a program name counts).
// On host drives reading and writing are asked of the host as well.
int access(const char* path, int mode)
{
    std::string name = system_path(path, name_bare | name_follow_link);
    file_status status;
    if (status_of(name.c_str(), &status, true) < 0)
        return -1;
    int cls = name_class(name.c_str());
    if (!is_raw_class(cls) && (mode & (r_ok | w_ok))) {
        host::name_mode how = cls >= class_long ? host::long_names : host::short_names;
        if (host::check_access(name.c_str(), mode & (r_ok | w_ok), how) < 0)
            return host_failure();
    }
    if ((mode & x_ok) && !(status.mode & 0100)) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

int chmod(const char* path, unsigned mode)
{
    std::string name = system_path(path, name_bare | name_follow_link);
    int result = system_chmod(name.c_str(), mode);
    log_call(1, result, "chmod(\"%k\", %05o);", name, mode);
    return result;
}

int utimes(const char* path, int64_t access_time, int64_t modification_time)
{
    std::string name = system_path(path, name_bare | name_follow_link);
    int result = system_utimes(name.c_str(), access_time, modification_time);
    log_call(1, result, "utimes(\"%k\");", name);
    return result;
}

// On raw FAT volumes a read-only file is made writable for a second try,
// and gets its old mode back when that fails too.  Host files are never
// touched: their permissions are the owner's to change.
int unlink(const char* path)
{
    std::string name = system_path(path, name_bare | name_follow_link);
    int result = system_unlink(name.c_str());
    if (result < 0 && errno == EACCES && is_raw_class(name_class(name.c_str()))) {
        file_status status;
        if (system_stat(name.c_str(), &status, false) == 0 && !(status.mode & 0200) &&
            system_chmod(name.c_str(), 0700) == 0) {
            result = system_unlink(name.c_str());
            if (result < 0) {
                int error = errno;
                system_chmod(name.c_str(), status.mode);
                errno = error;
            }
        } else {
            errno = EACCES;
        }
    }
    log_call(0, result, "unlink(\"%k\");", name);
    return result;
}

namespace {

int rename_on_drive(const char* from, const char* to, bool replace)
{
    std::string source = system_path(from, name_bare);
    std::string target = system_path(to, name_bare);
    int result;
    if (lower_byte(static_cast<char>(path_drive(source.c_str()))) !=
        lower_byte(static_cast<char>(path_drive(target.c_str())))) {
        errno = EXDEV;
        result = -1;
    } else {
        result = system_rename(source.c_str(), target.c_str(), replace);
    }
    log_call(0, result, "rename(\"%k\", \"%k\");", source, target);
    return result;
}

}  // namespace

int rename(const char* from, const char* to) { return rename_on_drive(from, to, true); }

int rename_noreplace(const char* from, const char* to) { return rename_on_drive(from, to, false); }

int mkdir(const char* path, unsigned mode)
{
    std::string name = system_path(path, name_bare | name_follow_link);
    int result;
    file_status status;
    if (status_of(name.c_str(), &status, false) == 0) {
        errno = EEXIST;
        result = -1;
    } else {
        result = system_mkdir(name.c_str(), mode);
    }
    log_call(0, result, "mkdir(\"%k\", %05o);", name, mode);
    return result;
}

int rmdir(const char* path)
{
    std::string name = system_path(path, name_bare | name_follow_link);
    int result = system_rmdir(name.c_str());
    log_call(0, result, "rmdir(\"%k\");", name);
    return result;
}

// Changes the directory of the drive the path names, and makes that drive
// current (its letter's case choosing the name mode).
int chdir(const char* path)
{
    std::string name = system_path(path, name_bare | name_follow_link);
    int result;
    if (name_class(name.c_str()) == class_invalid) {
        errno = ENOENT;
        result = -1;
    } else {
        result = system_chdir(name.c_str());
        if (result == 0 && has_drive_prefix(name.c_str()))
            result = change_drive(static_cast<unsigned char>(name[0]), true);
    }
    log_call(2, result, "chdir(\"%k\");", name);
    return result;
}

// The current directory in long names.
char* getcwd(char* buffer, unsigned long size)
{
    if (!system_getcwd(buffer, size))
        return nullptr;
    std::string shown = buffer;
    display_name(shown);
    if (shown.size() >= size) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buffer, shown.c_str(), shown.size() + 1);
    return buffer;
}

// A link the translation table records, else the host's own links.
long readlink(const char* path, char* buffer, unsigned long size)
{
    std::string name = system_path(path, name_bare);
    long n = trans_readlink(name.c_str(), buffer, size);
    return n >= 0 ? n : system_readlink(name.c_str(), buffer, size);
}

// Host drives have symbolic links; FAT volumes have none.
int symlink(const char* target, const char* link)
{
    std::string name = system_path(link, name_bare);
    int result;
    int cls = name_class(name.c_str());
    if (is_raw_class(cls) || cls == class_plain || cls == class_invalid) {
        errno = EACCES;
        result = -1;
    } else {
        host::name_mode how = cls >= class_long ? host::long_names : host::short_names;
        result = host::make_symlink(target, name.c_str(), how) < 0 ? host_failure() : 0;
    }
    log_call(0, result, "symlink(\"%k\", \"%k\");", target, name);
    return result;
}

dir_stream* opendir(const char* path)
{
    std::string name = system_path(path, name_bare | name_follow_link);
    dir_stream* stream = system_opendir(name.c_str());
    if (!stream)
        return nullptr;
    // In the drive's names, as the system knows the directory.
    std::string directory;
    if (!full_path(name.c_str(), directory, full_path_system))
        directory = name;
    registry.push_back({record_directory, is_raw_class(name_class(name.c_str())), -1, stream, std::move(directory)});
    return stream;
}

dir_entry* readdir(dir_stream* stream)
{
    handle_record* record = find_stream(stream);
    if (!record) {
        errno = EBADF;
        return nullptr;
    }
    dir_entry* entry = record->raw ? raw_ops->readdir(stream) : system_readdir(stream);
    // Reading may register handles of its own (the raw layer opens its
    // volume), which moves the records.
    record = find_stream(stream);
    if (!record)
        return entry;
    record->last = entry;
    if (entry && names_translated() && !record->path.empty()) {
        // The name in long names: the last component of its translated path.
        std::string full = path_in_stream(*record, entry->d_name);
        std::size_t dir_length = full.size() - std::strlen(entry->d_name);
        display_name(full);
        const char* sep = find_last_separator(full.c_str());
        const char* name = sep ? sep + 1 : full.c_str() + std::min(dir_length, full.size());
        if (std::strcmp(name, entry->d_name) && std::strlen(name) < sizeof entry->d_name)
            std::strcpy(entry->d_name, name);
    }
    return entry;
}

std::size_t readdir_size(dir_stream* stream)
{
    handle_record* record = find_stream(stream);
    return record && !record->raw ? system_readdir_size(stream) : 0;
}

int readdir_status(dir_stream* stream, file_status* status, bool follow_links)
{
    handle_record* record = find_stream(stream);
    if (!record) {
        errno = EBADF;
        return -1;
    }
    // Translated names are shown as the translation table says, links and
    // devices too: only the name can tell.
    if (names_translated()) {
        errno = ENOSYS;
        return -1;
    }
    if (!record->last) {
        errno = ENOENT;
        return -1;
    }
    if (!record->raw && system_readdir_status(stream, status, follow_links) == 0) {
        add_program_bit(record->last->d_name, status);
        return 0;
    }
    if (!record->raw && errno != ENOENT)
        return -1;
    // A raw directory, or an entry gone since the listing was read: what
    // its name stands for now.
    std::string path = path_in_stream(*record, record->last->d_name);
    return follow_links ? stat(path.c_str(), status) : lstat(path.c_str(), status);
}

void rewinddir(dir_stream* stream)
{
    handle_record* record = find_stream(stream);
    if (!record)
        return;
    record->last = nullptr;
    if (record->raw)
        raw_ops->rewinddir(stream);
    else
        system_rewinddir(stream);
}

int closedir(dir_stream* stream)
{
    handle_record* record = find_stream(stream);
    if (!record) {
        errno = EBADF;
        return -1;
    }
    bool raw = record->raw;
    forget(record);
    return raw ? raw_ops->closedir(stream) : system_closedir(stream);
}

// The full path of a directory stream's directory ("" for an unknown stream).
const char* directory_of_stream(dir_stream* stream)
{
    handle_record* record = find_stream(stream);
    return record ? record->path.c_str() : "";
}

}  // namespace fs
