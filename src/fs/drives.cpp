// Drives and their name modes: the long-name class of a path, the current
// drive and its letter, the change of drive, full paths with "." and ".."
// resolved, short names and names for opening, and FAT stamps.
//
// On the host every drive letter mapped to a directory offers the long-name
// services (class 2 on a vfat file system, 1 elsewhere); the same letter in
// upper case is served with 8.3 names (class 0).  A letter mapped to an image
// answers the volume query with a refusal, so it is class -1 when QV_DOSDRIVE
// allows emulation and the raw FAT layer is present, else -3.  A letter the
// host does not map is a BIOS partition (-2) when the raw layer serves it
// under QV_DOSDRIVE's BIOS part, else invalid (-4).
#include <cerrno>
#include <cstring>

#include "base/program.h"
#include "config/config.h"
#include "format/path_syntax.h"
#include "format/text.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "fs/raw_ops.h"
#include "host/drives.h"
#include "host/files.h"
#include "host/sjis.h"

bool short_name_mode = false;
bool physical_paths = false;
int raw_access_suspended = 0;

namespace {

int current_drive = 0;         // lower-case letter; 0 until the first change (ask the host)
bool network_current = false;  // the network "_" is the current drive

int lower(int c) { return static_cast<unsigned char>(lower_byte(static_cast<char>(c))); }
int upper(int c) { return static_cast<unsigned char>(upper_byte(static_cast<char>(c))); }

// The volume query's answer for one drive, kept while the drive map keeps
// the same host path for the letter (the query costs a statfs).
struct volume_answer {
    std::string host_path;
    int result = 0;  // class 1 or 2, or -1 refused, -4 invalid
    bool known = false;
};
volume_answer volume_answers[26];

int long_name_class(int letter)
{
    volume_answer& answer = volume_answers[lower(letter) - 'a'];
    std::string host_path = host::drive_host_path(letter);
    if (answer.known && answer.host_path == host_path)
        return answer.result;
    char root[4] = {static_cast<char>(lower(letter)), ':', '\\', '\0'};
    host::volume_info info;
    int saved = errno;
    if (host::volume_information(root, info) == 0 && (info.flags & host::volume_long_names))
        answer.result = info.file_system == "FAT32" ? class_long_fat32 : class_long;
    else
        answer.result = host::dos_error() == host::dos_invalid_drive ? class_invalid : -1;
    errno = saved;
    answer.host_path = std::move(host_path);
    answer.known = true;
    return answer.result;
}

bool raw_serves(int letter)
{
    return fs::raw_ops && raw_access_suspended == 0 && fs::raw_ops->serves && fs::raw_ops->serves(lower(letter));
}

bool emulation_allowed() { return (config.dosdrive & 1) != 0; }

// Appends one component to an absolute path of ROOT_LENGTH prefix bytes,
// resolving "." and "..", which never climbs above the root.
void add_component(std::string& result, std::size_t root_length, const char* name, std::size_t length)
{
    if (length == 1 && name[0] == '.')
        return;
    if (length == 2 && name[0] == '.' && name[1] == '.') {
        if (result.size() <= root_length)
            return;
        std::size_t cut = root_length;
        for (std::size_t i = root_length; i < result.size();) {
            if (is_double_byte(result.c_str() + i)) {
                i += 2;
            } else {
                if (result[i] == '\\')
                    cut = i;
                ++i;
            }
        }
        result.resize(cut > root_length ? cut : root_length);
        return;
    }
    if (result.size() > root_length || !ends_with_separator(result))
        result += '\\';
    result.append(name, length);
}

// Appends the components of TAIL to RESULT.
void add_components(std::string& result, std::size_t root_length, const char* tail)
{
    const char* p = tail;
    while (*p) {
        while (is_path_separator(*p))
            ++p;
        const char* start = p;
        while (*p && !is_path_separator(*p))
            p += is_double_byte(p) ? 2 : 1;
        if (p > start)
            add_component(result, root_length, start, static_cast<std::size_t>(p - start));
    }
}

// The current directory of the drive LETTER as a full path ("c:\dir").
bool drive_directory(int letter, std::string& out)
{
    if (lower(letter) == lower(current_drive_letter()) || letter == '_') {
        char buffer[4096];
        if (!system_getcwd(buffer, sizeof buffer))
            return false;
        out = buffer;
        out[0] = static_cast<char>(letter);
        return true;
    }
    if (raw_serves(letter) && host::drive_kind(letter) != host::drive_directory) {
        // The raw layer only reports its current drive: visit it for the moment.
        int old = current_drive_letter();
        if (change_drive(letter, true) < 0)
            return false;
        char buffer[4096];
        bool ok = system_getcwd(buffer, sizeof buffer) != nullptr;
        int saved = errno;
        if (change_drive(old, true) < 0)
            fatal_error("setcurdrv()");
        errno = saved;
        if (ok) {
            out = buffer;
            out[0] = static_cast<char>(letter);
        }
        return ok;
    }
    std::string relative;
    host::name_mode mode = is_drive_letter(letter) && letter == upper(letter) ? host::short_names : host::long_names;
    if (host::get_current_directory(letter, relative, mode) < 0) {
        errno = host::dos_error() == host::dos_invalid_drive ? EINVAL : ENOENT;
        return false;
    }
    out.assign(1, static_cast<char>(letter));
    out += ":\\";
    out += relative;
    return true;
}

}  // namespace

int name_class(const char* path)
{
    if (path && is_path_separator(path[0]) && is_path_separator(path[1]))
        return class_network;
    int letter = path_drive(path);
    if (letter == '_')
        return class_network;
    host::ensure_drive_map();
    int kind = host::drive_kind(letter);
    if (kind == host::drive_none)
        return (config.dosdrive & 2) && raw_serves(letter) ? class_bios : class_invalid;
    if (letter == upper(letter))
        return class_short;
    int answer = long_name_class(letter);
    if (answer != -1)
        return answer;
    return emulation_allowed() && raw_serves(letter) ? class_raw : class_plain;
}

int current_drive_letter()
{
    if (network_current)
        return '_';
    if (!current_drive) {
        host::ensure_drive_map();
        current_drive = lower(host::current_drive());
    }
    return short_name_mode ? upper(current_drive) : current_drive;
}

int change_drive(int letter, bool check_only)
{
    if (letter == '_') {
        network_current = true;
        return 0;
    }
    if (!is_drive_letter(letter)) {
        errno = EINVAL;
        return -1;
    }
    int old = current_drive_letter();
    bool old_mode = short_name_mode;
    bool old_network = network_current;
    network_current = false;
    short_name_mode = letter == upper(letter);
    auto fail = [&](int error) {
        short_name_mode = old_mode;
        network_current = old_network;
        errno = error;
        return -1;
    };
    host::ensure_drive_map();
    int kind = host::drive_kind(letter);
    bool raw = raw_serves(letter) && kind != host::drive_directory &&
               (kind == host::drive_none ? (config.dosdrive & 2) != 0 : emulation_allowed());
    if (raw) {
        char drive[3] = {static_cast<char>(letter), ':', '\0'};
        if (fs::raw_ops->chdir(drive) < 0)
            return fail(errno);
        if (kind != host::drive_none)
            host::set_current_drive(letter);
        current_drive = lower(letter);
        return 0;
    }
    if (host::set_current_drive(letter) < 0)
        return fail(EINVAL);
    if (!check_only) {
        host::name_mode mode = short_name_mode ? host::short_names : host::long_names;
        if (host::change_directory(".", mode) < 0) {
            int error = host::dos_error() == host::dos_not_ready ? EACCES : ENOENT;
            if (old != '_')
                host::set_current_drive(old);
            return fail(error);
        }
    }
    current_drive = lower(letter);
    return 0;
}

bool full_path(const char* path, std::string& result, int flags)
{
    if (!path) {
        errno = EINVAL;
        return false;
    }
    std::size_t root_length;
    const char* tail;
    if (is_path_separator(path[0]) && is_path_separator(path[1])) {
        // Network path: the server name stands as the root.
        const char* p = path + 2;
        while (*p && !is_path_separator(*p))
            p += is_double_byte(p) ? 2 : 1;
        result.assign("\\\\");
        result.append(path + 2, static_cast<std::size_t>(p - path - 2));
        root_length = result.size();
        tail = p;
    } else {
        bool drive_given = is_drive_letter(static_cast<unsigned char>(path[0])) && path[1] == ':';
        int letter = drive_given ? static_cast<unsigned char>(path[0]) : current_drive_letter();
        tail = drive_given ? path + 2 : path;
        if (is_path_separator(*tail)) {
            result.assign(1, static_cast<char>(letter));
            result += ":\\";
        } else if (!(flags & full_path_system) && !physical_paths && current_dir[0] &&
                   lower(static_cast<unsigned char>(current_dir[0])) == lower(letter) && current_dir[1] == ':') {
            result = current_dir;
            result[0] = static_cast<char>(letter);
        } else if (!drive_directory(letter, result)) {
            return false;
        }
        root_length = result.size() >= 3 && result[1] == ':' ? 3 : 2;
        if (result.size() < root_length)
            result += '\\';
    }
    std::string resolved(result, 0, root_length);
    add_components(resolved, root_length, result.c_str() + root_length);
    add_components(resolved, root_length, tail);
    result.swap(resolved);
    return true;
}

char* full_path(const char* path, char* buffer, int flags, std::size_t size)
{
    std::string result;
    if (!full_path(path, result, flags))
        return nullptr;
    if (result.size() >= size) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buffer, result.c_str(), result.size() + 1);
    return buffer;
}

char* short_name(const char* path, char* buffer, std::size_t size)
{
    int cls = name_class(path);
    std::string result;
    if (cls >= class_long) {
        if (host::short_name(path, result) < 0) {
            // Devices have no entry of their own; they are opened by name.
            if (!is_device_name(path) && !host::device_of_name(path)) {
                errno = host::dos_error() == host::dos_invalid_drive ? EINVAL : ENOENT;
                return nullptr;
            }
            result = path;
        } else if (is_drive_letter(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[0] == lower(path[0]) &&
                   result.size() >= 2 && result[1] == ':') {
            result[0] = static_cast<char>(lower(static_cast<unsigned char>(result[0])));
        }
    } else {
        // The raw layer opens its own long names, and the plain services
        // take the path as written.
        result = path;
    }
    if (result.size() >= size) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buffer, result.c_str(), result.size() + 1);
    return buffer;
}

char* name_for_open(const char* path, char* buffer, std::size_t size)
{
    int cls = name_class(path);
    if (cls == class_plain || cls == class_invalid) {
        if (std::strlen(path) >= size) {
            errno = ERANGE;
            return nullptr;
        }
        std::strcpy(buffer, path);
        return buffer;
    }
    if (short_name(path, buffer, size))
        return buffer;
    if (cls < 0 && errno == EACCES && std::strlen(path) < size) {
        std::strcpy(buffer, path);
        return buffer;
    }
    return nullptr;
}

int64_t stamp_to_time(unsigned date, unsigned time)
{
    return host::time_of_dos_stamp(static_cast<uint16_t>(date), static_cast<uint16_t>(time));
}

void time_to_stamp(int64_t seconds, unsigned* date, unsigned* time)
{
    uint32_t stamp = host::dos_stamp_of_time(seconds);
    *date = stamp >> 16;
    *time = stamp & 0xFFFF;
}
