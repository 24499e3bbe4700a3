// The system's file services on host drives: errors, handles, status,
// attributes and times, directories, rename, links, searches, volume
// information and free space.
//
// Each path service resolves its DOS path to a host path (drives.cpp, through
// the directory listings of names.cpp) and then makes one host call through
// the services table.  Every change made here is noted in the cached listing
// of the directory it changed.
//
// Choices for the host:
// - "NUL" and "CON" are devices only where the directory holds no entry of
//   that name, and AUX, PRN, COMn, LPTn ... fail only where none exists, so
//   a host file called "con" or "aux.c" stays an ordinary file.
// - The plain (8.3) services make a new name upper case and cut it to 8.3,
//   as the system does.
// - A directory that is some drive's current directory is not removed
//   (dos 16), as on the system; the host would allow it and leave the drive
//   nowhere.
// - Opening a directory fails (EISDIR, dos 5): the system has no such handle.
#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "host/codeset.h"
#include "host/drives.h"
#include "host/names.h"
#include "host/services.h"
#include "host/sjis.h"
#include "host/terminal_text.h"

namespace host {
namespace {

// The DOS code of the latest failure, kept beside errno. Failing services set both through fail,
// and a success does not clear it, so dos_error means something only right after a call that
// returned an error.
int last_dos_error = 0;

// Without a "/" rfind gives npos, and npos + 1 wraps to 0, so a bare name comes back whole.
std::string base_of(const std::string& host_path) { return host_path.substr(host_path.rfind('/') + 1); }

// "/a/b" gives "/a" and "/a" gives "/". The first slash needs its own case, because cutting there
// would leave an empty string instead of the root.
std::string parent_of(const std::string& host_path)
{
    size_t slash = host_path.rfind('/');
    return slash == 0 ? "/" : host_path.substr(0, slash);
}

// The byte offset where the last component of a DOS path starts.
size_t last_component_start(std::string_view p)
{
    // A drive prefix counts as a separator: in "c:foo" the last component starts at 2, in
    // "c:\dir\x.txt" at 7. A path ending in a separator gives its own length, so the last
    // component is empty.
    size_t start = p.size() >= 2 && p[1] == ':' ? 2 : 0;
    for (size_t i = start; i < p.size();) {
        if (p[i] == '\\' || p[i] == '/') {
            start = ++i;
            continue;
        }
        // A double-byte CP932 character may have 0x5C, the code of "\", as its second byte.
        // Stepping over both bytes keeps such a character from being taken for a separator.
        i += i + 1 < p.size() && is_lead_byte(static_cast<unsigned char>(p[i])) ? 2 : 1;
    }
    return start;
}

// Resolves a DOS path for a service; see dos_to_host_path.
int resolve(const char* path, std::string& host_path, int need, name_mode mode, resolution_status* seen = nullptr)
{
    return dos_to_host_path(path, host_path, need, mode, seen);
}

int64_t seconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec); }

// Shared by the path and handle queries so that both report alike. Times are cut to whole seconds,
// and the attributes are derived from the mode bits instead of being stored anywhere.
void fill_info(const struct stat& st, file_info& out)
{
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    out.mode = st.st_mode;
    out.nlink = static_cast<unsigned>(st.st_nlink);
    out.uid = st.st_uid;
    out.gid = st.st_gid;
    out.size = st.st_size;
    out.atime = seconds(st.st_atim);
    out.mtime = seconds(st.st_mtim);
    out.ctime = seconds(st.st_ctim);
    out.attributes = attributes_of_mode(st.st_mode);
}

bool same_name_ascii(std::string_view a, std::string_view b) { return same_name_folded(a, b); }

// The device names of the system that this host has no device for.
bool unserved_device(std::string_view name)
{
    // The whole component has to match, so "aux" is a device name but "aux.c" is not.
    for (std::string_view d : {"AUX", "PRN", "CLOCK$", "CONFIG$"})
        if (same_name_ascii(name, d))
            return true;
    // Exactly four characters with a digit from 1 to 9: "com1" and "LPT9" match, "COM0" and
    // "COM10" do not.
    return name.size() == 4 && (same_name_ascii(name.substr(0, 3), "COM") || same_name_ascii(name.substr(0, 3), "LPT")) &&
           name[3] >= '1' && name[3] <= '9';
}

// The host file of a device name, when the path names no real entry:
// 1 with the device path, 0 not a device, -1 an unserved device.
int device_host_path(const char* path, std::string& device, name_mode mode)
{
    std::string_view p = path ? path : "";
    std::string_view last = p.substr(last_component_start(p));
    if (last.size() < 3 || last.size() > 7)
        return 0;  // no device name is shorter or longer
    const char* d = device_of_name(path);
    if (!d && !unserved_device(last))
        return 0;
    std::string host_path;
    if (resolve(path, host_path, resolve_existing_parent, mode) == 1)
        return 0;  // a real file of that name wins
    if (!d)
        return fail(dos_access_denied, EACCES);
    device = std::strcmp(d, "NUL") == 0 ? "/dev/null" : "/dev/tty";
    return 1;
}

// A path for a status query: the device file, or the resolved entry.
int status_path(const char* path, std::string& host_path, name_mode mode, resolution_status* seen = nullptr)
{
    int dev = device_host_path(path, host_path, mode);
    if (dev != 0)
        return dev < 0 ? -1 : 0;
    return resolve(path, host_path, resolve_existing, mode, seen) < 0 ? -1 : 0;
}

// The drive a DOS path is on (upper-case letter), or 0.
int drive_of(const char* path)
{
    std::string_view p = path ? path : "";
    if (p.size() >= 2 && p[1] == ':') {
        char c = p[0];
        // Upper case matches what current_drive returns, so "c:\x" and a path without a letter
        // compare equal when C is current.
        return c >= 'a' && c <= 'z' ? c - 32 : c;
    }
    return current_drive();
}

// Reads errno, so it has to come directly after the failed host call, before anything else can
// change it.
int fail_errno(bool last = true) { return fail(dos_error_for(errno, last), errno); }

}  // namespace

// ---- errors ----

int dos_error() { return last_dos_error; }

// Returns -1 so that a service can record and report a failure in one statement. Both codes are
// arguments, so the caller's errno is read before it is assigned here.
int fail(int dos, int host_errno)
{
    last_dos_error = dos;
    errno = host_errno;
    return -1;
}

// Only ENOENT depends on in_last_component: a missing final name is "file not found", a missing
// directory on the way is "path not found". Host errors without a case of their own become
// dos_general_failure.
int dos_error_for(int e, bool in_last_component)
{
    switch (e) {
    case 0: return dos_ok;
    case ENOENT: return in_last_component ? dos_file_not_found : dos_path_not_found;
    case ENOTDIR: return dos_path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR: return dos_access_denied;
    case EEXIST: return dos_file_exists;
    case EXDEV: return dos_not_same_device;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos_disk_full;
    case EMFILE:
    case ENFILE: return dos_too_many_open;
    case EBADF: return dos_invalid_handle;
    case ENOMEM: return dos_not_enough_memory;
    case EROFS: return dos_write_protect;
    case EBUSY:
    case ETXTBSY: return dos_sharing_violation;
    case EIO: return dos_read_fault;
    case EINVAL: return dos_invalid_parameter;
    case ENAMETOOLONG: return dos_name_too_long;
    case ELOOP: return dos_cannot_resolve;
    case ENOTEMPTY: return dos_dir_not_empty;
    case ERANGE: return dos_buffer_overflow;
    case ENODEV: return dos_invalid_drive;
    case ENXIO: return dos_not_ready;
    case EILSEQ: return dos_invalid_name;
    case ENOSYS:
    case EOPNOTSUPP: return dos_not_supported;
    default: return dos_general_failure;
    }
}

version_info get_version() { return version_info(); }

// Only the last component counts, compared whole and without regard to case: "c:\dir\nul" is a
// device, "nul.txt" is not. The result is a string literal that the caller must not free, or
// nullptr.
const char* device_of_name(const char* path)
{
    std::string_view p = path ? path : "";
    std::string_view last = p.substr(last_component_start(p));
    if (same_name_ascii(last, "NUL"))
        return "NUL";
    if (same_name_ascii(last, "CON"))
        return "CON";
    return nullptr;
}

// ---- volume ----

namespace {

// The file-system type of the mount a device number belongs to, from the
// process's mount table ("vfat", "ext4" ...); empty when not found.
std::string mount_type_of(dev_t dev)
{
    // The "e" opens the stream close-on-exec, so a program started meanwhile does not inherit it.
    FILE* f = std::fopen("/proc/self/mountinfo", "re");
    if (!f)
        return "";
    char line[4096];
    std::string found;
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "%u:%u", major(dev), minor(dev));
    while (found.empty() && std::fgets(line, sizeof line, f)) {
        char id[32];
        // The third field of a mountinfo line is the device as "major:minor", for example "8:1";
        // the two fields before it are skipped.
        if (std::sscanf(line, "%*s %*s %31s", id) != 1 || std::strcmp(id, wanted) != 0)
            continue;
        // A varying number of optional fields stands before the " - " mark, so the type cannot be
        // found by counting fields. It is the first word after the mark.
        const char* sep = std::strstr(line, " - ");
        char type[64];
        if (sep && std::sscanf(sep + 3, "%63s", type) == 1)
            found = type;
    }
    std::fclose(f);
    return found;
}

// Pairs a statfs type number with the name reported to the program. File systems absent from the
// table are reported as "HOST".
struct type_name {
    long magic;
    const char* name;
};
constexpr type_name file_system_names[] = {
    {0xEF53, "EXT4"},     {0x01021994, "TMPFS"}, {0x9123683E, "BTRFS"}, {0x58465342, "XFS"},
    {0x6969, "NFS"},      {0x794C7630, "OVERLAY"}, {0x9660, "CDFS"},    {0x5346544E, "NTFS"},
    {0x2011BAB0, "EXFAT"}, {0x65735546, "FUSE"},  {0xFF534D42, "CIFS"},  {0x2FC12FC1, "ZFS"},
};

}  // namespace

// Only the drive of the root text matters: whatever follows "X:" is ignored, and text without a
// letter means the current drive. The output is reset only after both host queries have succeeded,
// so a failure leaves it untouched.
int volume_information(const char* root, volume_info& out)
{
    std::string_view r = root ? root : "";
    int letter = r.size() >= 2 && r[1] == ':' ? r[0] : current_drive();
    int kind = drive_kind(letter);
    if (kind == drive_none)
        return fail(dos_invalid_drive, ENODEV);
    if (kind == drive_image)
        return fail(dos_invalid_function, ENOSYS);
    std::string host_root = drive_host_path(letter);
    struct statfs fs;
    struct stat st;
    if (sys::statfs(host_root.c_str(), &fs) != 0 || sys::stat(host_root.c_str(), &st) != 0)
        return fail(dos_not_ready, errno);
    out = volume_info();
    out.flags = volume_long_names | volume_case_preserved | volume_unicode;
    out.max_name = fs.f_namelen > 0 ? static_cast<unsigned>(fs.f_namelen) : 255;
    out.max_path = PATH_MAX;
    // This type number alone does not tell the two FAT variants apart, so the mount table decides:
    // "vfat" is reported as FAT32, and anything else, including a type that was not found, as FAT.
    if (fs.f_type == 0x4D44) {
        out.file_system = mount_type_of(st.st_dev) == "vfat" ? "FAT32" : "FAT";
        return 0;
    }
    out.file_system = "HOST";
    // Only the low 32 bits are compared. A value with the top bit set, such as 0x9123683E, would
    // otherwise miss its entry if the host's field had been sign-extended.
    for (const type_name& t : file_system_names)
        if (static_cast<long>(static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFF) == t.magic)
            out.file_system = t.name;
    return 0;
}

int free_space(const char* path, space_info& out, name_mode mode)
{
    std::string host_path;
    if (resolve(path, host_path, resolve_existing, mode) < 0)
        return -1;
    struct statvfs v;
    if (sys::statvfs(host_path.c_str(), &v) != 0)
        return fail_errno();
    out.block_bytes = static_cast<int64_t>(v.f_frsize ? v.f_frsize : v.f_bsize);
    out.total_blocks = static_cast<int64_t>(v.f_blocks);
    out.free_blocks = static_cast<int64_t>(v.f_bavail);
    out.unused_blocks = static_cast<int64_t>(v.f_bfree);
    out.file_slots = v.f_files ? static_cast<int64_t>(v.f_files) : -1;
    out.total_bytes = out.total_blocks * out.block_bytes;
    out.free_bytes = out.free_blocks * out.block_bytes;
    return 0;
}

int file_system_type(const char* path, std::string& type, name_mode mode)
{
    std::string_view p = path ? path : "";
    int letter = p.size() >= 2 && p[1] == ':' ? p[0] : current_drive();
    int kind = drive_kind(letter);
    if (kind == drive_none)
        return fail(dos_invalid_drive, ENODEV);
    if (kind == drive_image)
        return fail(dos_invalid_function, ENOSYS);
    std::string host_path;
    if (resolve(path, host_path, resolve_existing, mode) < 0)
        return -1;
    struct stat st;
    struct statfs fs;
    if (sys::stat(host_path.c_str(), &st) != 0 || sys::statfs(host_path.c_str(), &fs) != 0)
        return fail_errno();
    type = mount_type_of(st.st_dev);
    if (!type.empty())
        return 0;
    // A device number the mount table does not list (a subvolume): the magic number.
    type = fs.f_type == 0x4D44 ? "vfat" : "unknown";
    for (const type_name& t : file_system_names)
        if (static_cast<long>(static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFF) == t.magic) {
            type = t.name;
            for (char& c : type)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    return 0;
}

// ---- handles ----

namespace {

// A handle opened for reading, unless it is a directory (the system has no
// such handle); its status into OPENED where asked.
int refuse_directory(int fd, file_info* opened)
{
    struct stat st;
    if (sys::fstat(fd, &st) != 0)
        return fd;
    if (S_ISDIR(st.st_mode)) {
        sys::close(fd);
        return fail(dos_access_denied, EISDIR);
    }
    if (opened)
        fill_info(st, *opened);
    return fd;
}

// Whatever the open asked for, a handle that waits on reads and writes.
void wait_on_handle(int fd, int flags)
{
    if (flags & open_no_wait) {
        int status = ::fcntl(fd, F_GETFL);
        if (status >= 0)
            ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
}

}  // namespace

int open_file(const char* path, int flags, unsigned permissions, name_mode mode, file_info* opened)
{
    if (opened)
        opened->mode = 0;
    std::string host_path;
    int dev = device_host_path(path, host_path, mode);
    if (dev < 0)
        return -1;
    bool create = (flags & open_create) != 0;
    int host_flags = (flags & open_access_mask) | O_CLOEXEC | O_NOCTTY;
    if (flags & open_no_wait)
        host_flags |= O_NONBLOCK;
    if (flags & open_no_follow)
        host_flags |= O_NOFOLLOW;
    // An existing file whose path is all in exact host forms is opened as
    // it stands, its type looked at on the handle.  A name not found so may
    // still be found by the resolution (in another case, by its alias); any
    // other path goes through the resolution from the start.
    bool plain_read = (flags & (open_access_mask | open_create | open_truncate | open_append)) == open_read;
    if (dev == 0 && plain_read && exact_host_path(path, host_path, mode)) {
        int fd = sys::open(host_path.c_str(), host_flags, 0);
        if (fd >= 0) {
            fd = refuse_directory(fd, opened);
            if (fd >= 0)
                wait_on_handle(fd, flags);
            return fd;
        }
        if (errno != ENOENT && errno != ENOTDIR)
            return fail_errno();
    }
    int exists = 1;
    resolution_status seen;
    seen.expect_new = create && (flags & open_exclusive);
    if (dev == 0) {
        exists = resolve(path, host_path, create ? resolve_existing_parent : resolve_existing, mode, &seen);
        if (exists < 0)
            return -1;
    }
    if (create)
        host_flags |= O_CREAT | ((flags & open_exclusive) ? O_EXCL : 0);
    if (flags & open_truncate)
        host_flags |= O_TRUNC;
    if (flags & open_append)
        host_flags |= O_APPEND;
    if (exists == 0)
        note_change_coming(parent_of(host_path), seen.parent_known ? &seen.parent : nullptr);
    int fd = sys::open(host_path.c_str(), host_flags, permissions & 0777);
    if (fd < 0)
        return fail_errno();
    // The host refuses to open a directory for writing itself; only one
    // opened for reading is found here, unless the resolution has just seen
    // the entry as something else (not a link, which may lead to one).
    bool seen_other = seen.entry_known && !S_ISDIR(seen.entry.st_mode) && !S_ISLNK(seen.entry.st_mode);
    if ((flags & open_access_mask) == open_read && !seen_other && (fd = refuse_directory(fd, opened)) < 0)
        return -1;
    wait_on_handle(fd, flags);
    if (exists == 0)
        note_added(parent_of(host_path), base_of(host_path), DT_REG);
    return fd;
}

int close_file(int handle)
{
    terminal_forget(handle);
    return sys::close(handle) == 0 ? 0 : fail(dos_invalid_handle, errno);
}

int64_t read_file(int handle, void* buffer, uint64_t size)
{
    if (int64_t waiting = terminal_pending(handle, buffer, size))
        return waiting;
    size_t n = size > SSIZE_MAX ? SSIZE_MAX : static_cast<size_t>(size);
    for (;;) {
        ssize_t r = sys::read(handle, buffer, n);
        if (r >= 0)
            return terminal_read(handle, buffer, n, r);
        if (errno != EINTR)
            return fail_errno();
    }
}

int64_t write_file(int handle, const void* buffer, uint64_t size)
{
    int64_t translated = 0;
    if (terminal_write(handle, buffer, size, &translated))
        return translated < 0 ? fail_errno() : translated;
    const char* p = static_cast<const char*>(buffer);
    uint64_t done = 0;
    while (done < size) {
        uint64_t left = size - done;
        ssize_t r = sys::write(handle, p + done, left > SSIZE_MAX ? SSIZE_MAX : static_cast<size_t>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            if (done > 0)
                return static_cast<int64_t>(done);  // the caller sees the short count
            return r == 0 ? fail(dos_disk_full, ENOSPC) : fail_errno();
        }
        done += static_cast<uint64_t>(r);
    }
    return static_cast<int64_t>(done);
}

// The origin reaches lseek unchanged and so must be a host SEEK value. The result is the new
// offset from the start of the file.
int64_t seek_file(int handle, int64_t offset, int origin)
{
    off_t r = sys::lseek(handle, static_cast<off_t>(offset), origin);
    return r < 0 ? fail_errno() : static_cast<int64_t>(r);
}

int duplicate_handle(int handle)
{
    int fd = sys::dup(handle);
    return fd < 0 ? fail_errno() : fd;
}

int force_duplicate(int handle, int target)
{
    terminal_forget(target);
    int fd = sys::dup2(handle, target);
    return fd < 0 ? fail_errno() : fd;
}

int truncate_file(int handle, int64_t size)
{
    return sys::ftruncate(handle, static_cast<off_t>(size)) == 0 ? 0 : fail_errno();
}

int sync_file(int handle) { return sys::fsync(handle) == 0 ? 0 : fail_errno(); }

bool is_terminal(int handle) { return ::isatty(handle) == 1; }

// ---- status, attributes, modes, times ----

namespace {

// FOLLOW: whether a link is followed.  The entry's lstat record taken by
// the resolution answers for anything but a link that is to be followed.
int status_with(const char* path, file_info& out, name_mode mode, bool follow)
{
    std::string host_path;
    resolution_status seen;
    if (status_path(path, host_path, mode, &seen) < 0)
        return -1;
    if (seen.entry_known && !(follow && S_ISLNK(seen.entry.st_mode))) {
        fill_info(seen.entry, out);
        return 0;
    }
    struct stat st;
    if ((follow ? sys::stat : sys::lstat)(host_path.c_str(), &st) != 0)
        return fail_errno();
    fill_info(st, out);
    return 0;
}

}  // namespace

int get_status(const char* path, file_info& out, name_mode mode) { return status_with(path, out, mode, true); }

int get_link_status(const char* path, file_info& out, name_mode mode) { return status_with(path, out, mode, false); }

int get_handle_status(int handle, file_info& out)
{
    struct stat st;
    if (sys::fstat(handle, &st) != 0)
        return fail_errno();
    fill_info(st, out);
    return 0;
}

int check_access(const char* path, int how, name_mode mode)
{
    std::string host_path;
    if (status_path(path, host_path, mode) < 0)
        return -1;
    // The mask keeps the read, write and execute bits. With none of them set, access tests only
    // that the path exists.
    return sys::access(host_path.c_str(), how & 7) == 0 ? 0 : fail_errno();
}

// Only the owner's bits count. A regular file of mode 0644 gives archive, 0444 archive and
// readonly, and 0200 archive and hidden. A directory never gets the archive bit.
unsigned attributes_of_mode(unsigned mode)
{
    if (S_ISDIR(mode))
        return attr_directory | ((mode & S_IWUSR) ? 0u : attr_readonly) | ((mode & S_IRUSR) ? 0u : attr_hidden);
    unsigned a = S_ISREG(mode) ? attr_archive : 0u;
    if (!(mode & S_IWUSR))
        a |= attr_readonly;
    if (!(mode & S_IRUSR))
        a |= attr_hidden;
    return a;
}

int get_attributes(const char* path, name_mode mode)
{
    file_info info;
    if (get_status(path, info, mode) < 0)
        return -1;
    return static_cast<int>(info.attributes);
}

// Changes only the permission bits that stand for readonly and hidden; other attribute bits in the
// argument have no effect. Links are followed, by stat and chmod alike.
int set_attributes(const char* path, unsigned attributes, name_mode mode)
{
    std::string host_path;
    if (resolve(path, host_path, resolve_existing, mode) < 0)
        return -1;
    struct stat st;
    if (sys::stat(host_path.c_str(), &st) != 0)
        return fail_errno();
    mode_t m = st.st_mode & 07777;
    // Readonly takes write permission from everyone, but clearing it gives write back to the owner
    // alone. A file of 0664 becomes 0444 and then 0644, not 0664 again.
    if (attributes & attr_readonly)
        m &= ~static_cast<mode_t>(0222);
    else
        m |= S_IWUSR;
    if (attributes & attr_hidden)
        m &= ~static_cast<mode_t>(S_IRUSR);
    else
        m |= S_IRUSR;
    // Skipping a chmod that changes nothing lets the call succeed on files whose mode the user may
    // not change.
    if (m == (st.st_mode & 07777))
        return 0;
    return sys::chmod(host_path.c_str(), m) == 0 ? 0 : fail_errno();
}

int set_mode(const char* path, unsigned mode_bits, name_mode mode)
{
    std::string host_path;
    if (resolve(path, host_path, resolve_existing, mode) < 0)
        return -1;
    struct stat st;
    if (sys::stat(host_path.c_str(), &st) != 0)
        return fail_errno();
    // The sticky bit stays as the host has it: never set, never taken away.
    mode_t m = (mode_bits & 06777) | (st.st_mode & 01000);
    return sys::chmod(host_path.c_str(), m) == 0 ? 0 : fail_errno();
}

namespace {

// A negative access time means "leave it alone", passed on as UTIME_OMIT. The modification time
// has no such value and is always set, with the fraction of a second at zero.
void time_pair(int64_t access_time, int64_t modification_time, struct timespec t[2])
{
    t[0].tv_sec = static_cast<time_t>(access_time < 0 ? 0 : access_time);
    t[0].tv_nsec = access_time < 0 ? UTIME_OMIT : 0;
    t[1].tv_sec = static_cast<time_t>(modification_time);
    t[1].tv_nsec = 0;
}

}  // namespace

int set_times(const char* path, int64_t access_time, int64_t modification_time, name_mode mode)
{
    std::string host_path;
    if (resolve(path, host_path, resolve_existing, mode) < 0)
        return -1;
    struct timespec t[2];
    time_pair(access_time, modification_time, t);
    return sys::utimens(host_path.c_str(), t) == 0 ? 0 : fail_errno();
}

int set_handle_times(int handle, int64_t access_time, int64_t modification_time)
{
    struct timespec t[2];
    time_pair(access_time, modification_time, t);
    return sys::futimens(handle, t) == 0 ? 0 : fail_errno();
}

int get_handle_time(int handle, int64_t& modification_time)
{
    struct stat st;
    if (sys::fstat(handle, &st) != 0)
        return fail_errno();
    modification_time = seconds(st.st_mtim);
    return 0;
}

bool to_local_time(int64_t time, local_time& out)
{
    time_t t = static_cast<time_t>(time);
    struct tm tm;
    if (!localtime_r(&t, &tm))
        return false;
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    out.weekday = tm.tm_wday;
    return true;
}

// Fields outside their range are carried over by mktime, so month 13 becomes January of the next
// year. Setting tm_isdst to -1 lets the host decide whether summer time applied.
int64_t from_local_time(const local_time& t)
{
    struct tm tm = {};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    time_t r = mktime(&tm);
    return r == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(r);
}

// Packs local time with the date in the upper half: 7 bits of year since 1980, 4 of month, 5 of
// day, then 5 of hour, 6 of minute, 5 of half seconds. 2024-03-05 14:30:21 gives date 0x5865 and
// time 0x73CA. Times outside the range are held at its ends.
uint32_t dos_stamp_of_time(int64_t time)
{
    local_time t;
    // A time that cannot be converted is treated like one before 1980 and gets the earliest stamp.
    if (!to_local_time(time, t) || t.year < 1980)
        return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
    // Seven bits hold at most 127, so 2107 is the last year; later times become 2107-12-31
    // 23:59:58.
    if (t.year > 2107)
        return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    uint32_t date = static_cast<uint32_t>((t.year - 1980) << 9 | t.month << 5 | t.day);
    uint32_t clock = static_cast<uint32_t>(t.hour << 11 | t.minute << 5 | t.second / 2);
    return date << 16 | clock;
}

// The reverse of dos_stamp_of_time, except that odd seconds are lost: 0x5865 and 0x73CA give
// 14:30:20. A stamp of all zeros has month 0 and day 0, which mktime carries back to 1979-11-30.
int64_t time_of_dos_stamp(uint16_t date, uint16_t time)
{
    local_time t;
    t.year = 1980 + (date >> 9);
    t.month = date >> 5 & 15;
    t.day = date & 31;
    t.hour = time >> 11;
    t.minute = time >> 5 & 63;
    t.second = (time & 31) * 2;
    return from_local_time(t);
}

// ---- directories and names ----

int make_directory(const char* path, unsigned permissions, name_mode mode)
{
    std::string host_path;
    int r = resolve(path, host_path, resolve_existing_parent, mode);
    if (r < 0)
        return -1;
    // An existing name is "access denied" for this service, not the "file exists" of the general
    // table. The same choice is repeated below for a name that appears between this check and
    // mkdir.
    if (r == 1)
        return fail(dos_access_denied, EEXIST);
    note_change_coming(parent_of(host_path));
    if (sys::mkdir(host_path.c_str(), permissions & 0777) != 0)
        return fail(errno == EEXIST ? dos_access_denied : dos_error_for(errno), errno);
    note_added(parent_of(host_path), base_of(host_path), DT_DIR);
    return 0;
}

int remove_directory(const char* path, name_mode mode)
{
    std::string host_path;
    // A missing directory is "path not found" even when only its last component is missing, so the
    // code set by resolve is replaced while its errno is kept.
    if (resolve(path, host_path, resolve_existing, mode) < 0)
        return fail(dos_path_not_found, errno);
    if (is_current_directory(host_path))
        return fail(dos_remove_current, EBUSY);
    note_change_coming(parent_of(host_path));
    if (sys::rmdir(host_path.c_str()) != 0)
        return fail(errno == ENOENT ? dos_path_not_found : dos_error_for(errno), errno);
    // Two listings are affected: the parent loses an entry, and the cached listing of the removed
    // directory itself is dropped, so that a new directory of that name does not inherit it.
    note_removed(parent_of(host_path), base_of(host_path));
    forget_listing(host_path);
    return 0;
}

int remove_file(const char* path, name_mode mode)
{
    std::string host_path;
    resolution_status seen;
    if (resolve(path, host_path, resolve_existing, mode, &seen) < 0)
        return -1;
    struct stat st;
    if (seen.entry_known)
        st = seen.entry;
    else if (sys::lstat(host_path.c_str(), &st) != 0)
        return fail_errno();
    if (S_ISDIR(st.st_mode))
        return fail(dos_access_denied, EISDIR);
    note_change_coming(parent_of(host_path));
    if (sys::unlink(host_path.c_str()) != 0)
        return fail_errno();
    note_removed(parent_of(host_path), base_of(host_path));
    return 0;
}

namespace {

// Renames without replacing an existing target where renameat2 is missing:
// a hard link and an unlink for files; a checked rename otherwise.
int rename_without_replace(const std::string& from, const std::string& to, bool is_dir)
{
    if (sys::rename_noreplace(from.c_str(), to.c_str()) == 0)
        return 0;
    // Only these errors say that the call itself is not available here. Others, such as EEXIST or
    // EACCES, are real answers and end the attempt.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;
    if (!is_dir) {
        // link refuses an existing target by itself, which gives the wanted check for files. If
        // the old name then cannot be removed, the new one is taken away again.
        if (sys::link(from.c_str(), to.c_str()) == 0)
            return sys::unlink(from.c_str()) == 0 ? 0 : (sys::unlink(to.c_str()), -1);
        // Other link failures, for example on a file system without hard links, go on to the
        // checked rename.
        if (errno == EEXIST)
            return -1;
    }
    struct stat st;
    // With lstat a dangling link also counts as an occupied name, although stat would find nothing
    // there.
    if (sys::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return sys::rename(from.c_str(), to.c_str());
}

}  // namespace

int rename_path(const char* from, const char* to, bool replace, name_mode mode)
{
    // Compares the drive letters as written, before any lookup, so a move between two letters is
    // refused even if both lie on one host file system.
    if (drive_of(from) != drive_of(to))
        return fail(dos_not_same_device, EXDEV);
    std::string source, target;
    if (resolve(from, source, resolve_existing, mode) < 0)
        return -1;
    int exists = resolve(to, target, resolve_existing_parent, mode);
    if (exists < 0)
        return -1;
    struct stat s_st, t_st;
    if (sys::lstat(source.c_str(), &s_st) != 0)
        return fail_errno();
    // Both paths may resolve to one entry: with "readme.txt" on disk, renaming it to "README.TXT"
    // finds the old file as the target too. Device, inode and parent are compared to notice this.
    if (exists == 1 && sys::lstat(target.c_str(), &t_st) == 0 && t_st.st_dev == s_st.st_dev &&
        t_st.st_ino == s_st.st_ino && parent_of(target) == parent_of(source)) {
        // Another spelling of the same entry: the new spelling as written.
        std::string_view t = to;
        std::string_view last = t.substr(last_component_start(t));
        // The spelling must come from the text the caller gave, because resolve has already
        // replaced it in the target with the spelling on disk.
        std::string wanted = mode == long_names ? std::string(last) : short_form_of_new_name(last);
        std::string name = to_utf8(wanted, true);
        std::string back;
        // The conversion to UTF-8 accepts text it cannot represent exactly, so the name is
        // converted back and compared. A difference means it would not survive on the host, and
        // the rename is refused.
        if (!to_cp932(name, back) || back != wanted)
            return fail(dos_invalid_name, EILSEQ);
        target = join_host(parent_of(target), name);
        if (target == source)
            return 0;
        // Nothing is being overwritten, so the target must neither trip the "file exists" check
        // nor be noted as removed afterwards.
        exists = 0;
        replace = true;  // the "target" is the source itself
    }
    if (!replace && exists == 1)
        return fail(dos_file_exists, EEXIST);
    note_change_coming(parent_of(source));
    if (parent_of(target) != parent_of(source))
        note_change_coming(parent_of(target));
    int r = replace ? sys::rename(source.c_str(), target.c_str())
                    : rename_without_replace(source, target, S_ISDIR(s_st.st_mode));
    if (r != 0)
        return fail(errno == EEXIST && !replace ? dos_file_exists : dos_error_for(errno), errno);
    // The notes follow the order of events: the overwritten entry goes, the source goes, then the
    // target appears. Noting the removal of the target last would erase the entry just added.
    if (exists == 1)
        note_removed(parent_of(target), base_of(target));
    note_removed(parent_of(source), base_of(source));
    // What is not a directory may be a file, a link or something else, so its type is left unknown
    // and a later search asks the host for it.
    note_added(parent_of(target), base_of(target), S_ISDIR(s_st.st_mode) ? DT_DIR : DT_UNKNOWN);
    if (S_ISDIR(s_st.st_mode))
        forget_listing(source);
    return 0;
}

int read_link(const char* path, std::string& target, name_mode mode)
{
    std::string host_path;
    if (resolve(path, host_path, resolve_existing, mode) < 0)
        return -1;
    std::vector<char> buffer(256);
    ssize_t n;
    for (;;) {
        n = sys::readlink(host_path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return fail_errno();
        // readlink cuts a long target without saying so. A result that fills the buffer may be
        // incomplete, so the buffer is doubled and the link read again; 256 bytes exactly leads to
        // a second read with 512.
        if (static_cast<size_t>(n) < buffer.size())
            break;
        buffer.resize(buffer.size() * 2);
    }
    std::string text(buffer.data(), static_cast<size_t>(n));
    // An absolute target on a mapped drive becomes a DOS path. One outside every drive is shown as
    // host text and keeps its "/".
    if (text[0] == '/' && host_to_dos_path(text.c_str(), target, mode) == 0)
        return 0;
    if (!to_cp932(text, target))
        target = text;  // no CP932 form: the bytes as they are
    // Going byte by byte is enough here: 0x2F never occurs as the second byte of a CP932
    // character, nor inside a UTF-8 sequence.
    if (text[0] != '/')
        for (char& c : target)
            if (c == '/')
                c = '\\';
    return 0;
}

int make_symlink(const char* target, const char* link, name_mode mode)
{
    std::string link_path;
    int exists = resolve(link, link_path, resolve_existing_parent, mode);
    if (exists < 0)
        return -1;
    if (exists == 1)
        return fail(dos_file_exists, EEXIST);
    std::string_view t = target ? target : "";
    std::string host_target;
    // A drive prefix counts as absolute even in "D:foo", which is resolved against D's current
    // directory at the time the link is made.
    bool absolute = (t.size() >= 2 && t[1] == ':') || (!t.empty() && (t[0] == '\\' || t[0] == '/'));
    if (absolute) {
        // The target may be missing, as the host allows links to names that do not exist yet.
        if (dos_to_host_path(target, host_target, resolve_new, mode) < 0)
            return -1;
    } else {
        std::string local(t);
        // Relative text is not looked up, only its separators are changed, so the link holds the
        // spelling as given. Lead bytes are skipped because the second byte may be 0x5C.
        for (size_t i = 0; i < local.size(); i += i + 1 < local.size() && is_lead_byte(static_cast<unsigned char>(local[i])) ? 2 : 1)
            if (local[i] == '\\')
                local[i] = '/';
        host_target = to_utf8(local, true);
    }
    note_change_coming(parent_of(link_path));
    if (sys::symlink(host_target.c_str(), link_path.c_str()) != 0)
        return fail_errno();
    note_added(parent_of(link_path), base_of(link_path), DT_LNK);
    return 0;
}

// ---- searches ----

namespace {

struct search_state {
    std::shared_ptr<const dir_listing> listing;
    std::string dir;       // host directory
    std::string pattern;   // last component of the search, CP932
    unsigned attributes = 0;
    name_mode mode = long_names;
    int flags = 0;
    long next = 0;         // -2 ".", -1 "..", then entries
    std::string_view found;  // host name of the entry given last (the listing holds it)
    int dir_fd = -1;         // the directory, opened at the first found_status

    search_state() = default;
    search_state(const search_state&) = delete;
    search_state& operator=(const search_state&) = delete;
    ~search_state()
    {
        if (dir_fd >= 0)
            sys::close(dir_fd);
    }
};

// A search handle is the index here plus one, so 0 is never valid. Closed slots stay as null
// pointers and are reused; the vector must not be compacted, since that would renumber open
// searches.
std::vector<std::unique_ptr<search_state>> searches;

// ALIAS() gives the entry's alias, asked for only when it is needed: most
// searches want the long names only, and a listing makes its aliases late.
template <class Alias>
bool pattern_matches(const search_state& s, std::string_view display, Alias&& alias)
{
    if (s.mode == short_names)
        return match_short_pattern(s.pattern, alias());
    return match_long_pattern(s.pattern, display) || match_long_pattern(s.pattern, alias());
}

// Fills `out` for one entry; false when the entry is to be skipped.
template <class Alias>
bool fill_found(const search_state& s, std::string_view host_name, std::string_view display, Alias&& alias,
                unsigned char type, find_data& out)
{
    if (!pattern_matches(s, display, alias))
        return false;
    out = find_data();
    out.name = s.mode == long_names ? display : alias();
    if (!(s.flags & find_no_short_name))
        out.short_name = alias();
    if ((s.flags & find_names_only) && type != DT_UNKNOWN && type != DT_LNK) {
        out.attributes = type == DT_DIR ? attr_directory : 0u;
    } else {
        std::string path =
            host_name == "." ? s.dir : (host_name == ".." ? parent_of(s.dir) : join_host(s.dir, host_name));
        struct stat st;
        if (sys::stat(path.c_str(), &st) != 0 && sys::lstat(path.c_str(), &st) != 0)
            return false;  // gone since the listing was read
        out.attributes = attributes_of_mode(st.st_mode);
        if (!(s.flags & find_names_only)) {
            out.size = st.st_size;
            out.atime = seconds(st.st_atim);
            out.mtime = seconds(st.st_mtim);
            out.ctime = seconds(st.st_ctim);
            out.mode = st.st_mode;
        } else {
            out.attributes &= attr_directory;
        }
    }
    unsigned special = out.attributes & (attr_hidden | attr_system | attr_directory);
    return (special & ~s.attributes) == 0;
}

int search_step(search_state& s, find_data& out)
{
    while (s.next < 0) {
        std::string_view name = s.next == -2 ? "." : "..";
        ++s.next;
        if (fill_found(s, name, name, [&] { return name; }, DT_DIR, out)) {
            s.found = name;
            return 0;
        }
    }
    while (static_cast<size_t>(s.next) < s.listing->entries.size()) {
        const listed_name& e = s.listing->entries[static_cast<size_t>(s.next++)];
        auto alias = [&] { return alias_of(*s.listing, e); };
        if (!e.gone && fill_found(s, s.listing->host_of(e), s.listing->display_of(e), alias, e.type, out)) {
            s.found = s.listing->host_of(e);
            return 0;
        }
    }
    return fail(dos_no_more_files, ENOENT);
}

}  // namespace

int find_first(const char* pattern, unsigned attributes, find_data& out, name_mode mode, int flags)
{
    std::string_view p = pattern ? pattern : "";
    size_t start = last_component_start(p);
    std::string dir_text(p.substr(0, start));
    auto s = std::make_unique<search_state>();
    s->pattern = std::string(p.substr(start));
    if (s->pattern.empty())
        return fail(dos_file_not_found, ENOENT);
    // "*.txt" searches "." and "d:*.txt" searches "d:.", which is the current directory of that
    // drive. "c:\dir\*.txt" keeps "c:\dir\" as it is.
    if (dir_text.empty() || dir_text.back() == ':')
        dir_text += '.';
    if (resolve(dir_text.c_str(), s->dir, resolve_existing, mode) < 0)
        return fail(dos_path_not_found, errno);
    s->listing = read_listing(s->dir);
    // The failure concerns the directory and not the pattern, so ENOENT is mapped to "path not
    // found".
    if (!s->listing)
        return fail(dos_error_for(errno, false), errno);
    s->attributes = attributes;
    s->mode = mode;
    s->flags = flags;
    // The root of a drive has no "." and ".." entries.
    s->next = drive_host_path(drive_of(dir_text.c_str())) == s->dir ? 0 : -2;
    // The first match is taken before a handle is given out. If there is none, the state is freed
    // on return and the caller has nothing to close.
    if (search_step(*s, out) != 0)
        return -1;
    for (size_t i = 0; i < searches.size(); ++i) {
        if (!searches[i]) {
            searches[i] = std::move(s);
            return static_cast<int>(i + 1);
        }
    }
    searches.push_back(std::move(s));
    return static_cast<int>(searches.size());
}

namespace {

// The search of a handle; nullptr (dos_invalid_handle set) for none.
search_state* search_of(int search)
{
    if (search <= 0 || static_cast<size_t>(search) > searches.size() || !searches[static_cast<size_t>(search - 1)]) {
        fail(dos_invalid_handle, EBADF);
        return nullptr;
    }
    return searches[static_cast<size_t>(search - 1)].get();
}

}  // namespace

int find_next(int search, find_data& out)
{
    search_state* s = search_of(search);
    return s ? search_step(*s, out) : -1;
}

int find_close(int search)
{
    if (!search_of(search))
        return -1;
    searches[static_cast<size_t>(search - 1)].reset();
    return 0;
}

size_t search_size(int search)
{
    search_state* s = search_of(search);
    return s ? s->listing->entries.size() - s->listing->gone_count + 2 : 0;
}

int found_status(int search, file_info& out, bool follow)
{
    search_state* s = search_of(search);
    if (!s)
        return -1;
    if (s->found.empty())
        return fail(dos_no_more_files, ENOENT);
    if (s->dir_fd < 0) {
        // O_PATH: asking for the status of its entries needs no right to read the directory.
        s->dir_fd = sys::open(s->dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        if (s->dir_fd < 0)
            return fail_errno();
    }
    std::string name(s->found);
    struct stat st;
    if (sys::fstatat(s->dir_fd, name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return fail_errno();
    fill_info(st, out);
    return 0;
}

}  // namespace host
