// The drive map (QVDRIVES), the current drive, each drive's current
// directory, and the conversion of paths between DOS and host form.
//
// A drive's current directory is kept as a host path built lexically from
// the components the program named, so ".." leaves a directory the way the
// program entered it (through a link, back out of the link) and never climbs
// above the drive's root.  The host's working directory follows the current
// drive's, so a started program inherits it.  A mapped path that does not
// exist yet is a directory drive whose calls fail until it appears.
#include "host/drives.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/codeset.h"
#include "host/names.h"
#include "host/services.h"
#include "host/sjis.h"

namespace host {
namespace {

struct drive_record {
    int kind = drive_none;
    std::string root;       // host directory as mapped (lexically clean), or the image
    std::string real_root;  // the root with links resolved, for matching host paths
    std::string cwd;        // host path of the current directory
};

drive_record drives[26];
int current = -1;  // index of the current drive
bool loaded = false;

int index_of(int letter)
{
    if (letter >= 'a' && letter <= 'z')
        return letter - 'a';
    if (letter >= 'A' && letter <= 'Z')
        return letter - 'A';
    return -1;
}

// An absolute host path with "." and ".." resolved, runs of "/" made one
// and no trailing "/" (except the root itself).
std::string clean_host_path(std::string_view path)
{
    std::vector<std::string_view> parts;
    for (size_t i = 0; i < path.size();) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos)
            j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (std::string_view p : parts) {
        out += '/';
        out += p;
    }
    return out.empty() ? "/" : out;
}

// The part of `path` below `root` ("" for the root itself), or false when
// `path` does not lie on it.
bool below_root(const std::string& root, const std::string& path, std::string& rest)
{
    if (root == "/") {
        rest = path.substr(1);
        return true;
    }
    if (path.compare(0, root.size(), root) != 0 || (path.size() > root.size() && path[root.size()] != '/'))
        return false;
    rest = path.size() > root.size() ? path.substr(root.size() + 1) : "";
    return true;
}

std::string host_working_directory()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        if (sys::getcwd(buffer.data(), buffer.size()))
            return buffer.data();
        if (errno != ERANGE)
            return "";
        buffer.resize(buffer.size() * 2);
    }
}

std::string real_path_of(const std::string& path)
{
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r)
        return path;
    std::string s = r;
    ::free(r);
    return s;
}

// One "LETTER=HOSTPATH" entry; false when it is not understood.
bool add_drive(std::string_view entry)
{
    while (!entry.empty() && entry.front() == ' ')
        entry.remove_prefix(1);
    while (!entry.empty() && entry.back() == ' ')
        entry.remove_suffix(1);
    if (entry.size() < 3 || entry[1] != '=' || index_of(entry[0]) < 0 || entry[2] != '/')
        return false;
    drive_record& d = drives[index_of(entry[0])];
    d = drive_record();
    d.root = clean_host_path(entry.substr(2));
    struct stat st;
    if (sys::stat(d.root.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        d.kind = drive_image;
        return true;
    }
    d.kind = drive_directory;
    d.real_root = real_path_of(d.root);
    d.cwd = d.root;
    return true;
}

// Which drive holds a host path: the longest root, as mapped or resolved.
int drive_of_host_path(const std::string& path, std::string& rest)
{
    int best = -1;
    size_t best_length = 0;
    for (int pass = 0; pass < 2 && best < 0; ++pass) {
        for (int i = 0; i < 26; ++i) {
            const drive_record& d = drives[i];
            if (d.kind != drive_directory)
                continue;
            const std::string& root = pass == 0 ? d.root : d.real_root;
            std::string r;
            if (below_root(root, path, r) && (best < 0 || root.size() > best_length)) {
                best = i;
                best_length = root.size();
                rest = r;
            }
        }
    }
    return best;
}

struct dos_path {
    int drive = -1;          // index
    bool letter_upper = false;
    bool absolute = false;
    std::vector<std::string_view> components;
};

// Splits a DOS path into drive, root flag and components ("\" or "/"
// separate; the second byte of a double-byte character never does).
int parse_dos_path(const char* text, dos_path& out)
{
    std::string_view p = text ? text : "";
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (p.size() >= 2 && separator(p[0]) && separator(p[1]))
        return fail(dos_path_not_found, ENOENT);  // network paths: none on this host
    if (p.size() >= 2 && p[1] == ':' && index_of(p[0]) >= 0) {
        out.drive = index_of(p[0]);
        out.letter_upper = p[0] >= 'A' && p[0] <= 'Z';
        p.remove_prefix(2);
    } else {
        if (p.size() >= 2 && p[1] == ':')
            return fail(dos_invalid_drive, ENODEV);
        out.drive = current;
    }
    if (out.drive < 0 || drives[out.drive].kind == drive_none)
        return fail(dos_invalid_drive, ENODEV);
    if (drives[out.drive].kind == drive_image)
        return fail(dos_not_ready, ENXIO);
    out.absolute = !p.empty() && separator(p[0]);
    size_t start = 0;
    for (size_t i = 0; i <= p.size();) {
        if (i == p.size() || separator(p[i])) {
            if (i > start)
                out.components.push_back(p.substr(start, i - start));
            start = ++i;
        } else {
            i += i + 1 < p.size() && is_lead_byte(static_cast<unsigned char>(p[i])) ? 2 : 1;
        }
    }
    return 0;
}

std::vector<std::string> split_host(const std::string& rest)
{
    std::vector<std::string> parts;
    for (size_t i = 0; i < rest.size();) {
        size_t j = rest.find('/', i);
        if (j == std::string::npos)
            j = rest.size();
        if (j > i)
            parts.push_back(rest.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

std::string join_parts(const std::string& root, const std::vector<std::string>& parts, size_t count)
{
    std::string s = root;
    for (size_t i = 0; i < count; ++i)
        s = join_host(s, parts[i]);
    return s;
}

// The program's form of a host path below a drive root, component by
// component; a directory that cannot be listed any more (removed) gives its
// names as they convert.
int dos_components(const std::string& root, const std::vector<std::string>& parts, name_mode mode, std::string& out)
{
    std::string dir = root;
    out.clear();
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string name;
        if (program_name_of(dir, parts[i], mode, name) < 0 && !to_cp932(parts[i], name))
            return fail(dos_invalid_name, EILSEQ);
        if (i > 0)
            out += '\\';
        out += name;
        dir = join_host(dir, parts[i]);
    }
    return 0;
}

// A path whose components are all in their exact host form, each an
// entry the component names when it exists: when the whole path exists, or
// all of it but the last component, one look at the host answers for every
// level at once.  2 when it cannot be answered so (a "." or "..", a name
// not in its exact form, an error other than a missing last entry); the
// result of dos_to_host_path otherwise.  A last component expected to be new
// (SEEN->expect_new) is looked for in its directory's listing only.
// The host path that PARENT and WHOLE would be when every component is in
// its exact host form; false when one is not (or is "." or "..").
bool exact_forms(const std::string& dir, const std::vector<std::string_view>& components, name_mode mode,
                 std::string& parent, std::string& whole)
{
    if (components.empty())
        return false;
    std::string exact;
    parent = dir;
    for (size_t i = 0; i < components.size(); ++i) {
        if (components[i] == "." || components[i] == ".." || !exact_host_form(components[i], mode, exact))
            return false;
        if (i + 1 < components.size())
            parent = join_host(parent, exact);
    }
    whole = join_host(parent, exact);
    return true;
}

// The host components below the drive's root that a parsed DOS path
// starts from: none, or those of the drive's current directory.
std::vector<std::string> start_parts(const dos_path& p)
{
    const drive_record& d = drives[p.drive];
    if (p.absolute)
        return {};
    std::string rest;
    below_root(d.root, d.cwd, rest);
    return split_host(rest);
}

int resolve_exact_path(const std::string& dir, const std::vector<std::string_view>& components, int need,
                       name_mode mode, std::string& host_path, resolution_status* seen)
{
    std::string parent, whole;
    if (!exact_forms(dir, components, mode, parent, whole))
        return 2;
    struct stat st;
    bool look = !(seen && seen->expect_new);
    if (look && sys::lstat(whole.c_str(), &st) == 0) {
        host_path = whole;
        if (seen) {
            seen->entry = st;
            seen->entry_known = true;
        }
        return 1;
    }
    if ((look && errno != ENOENT) || sys::stat(parent.c_str(), &st) != 0)
        return 2;
    if (seen) {
        seen->parent = st;
        seen->parent_known = true;
    }
    std::string name;
    int r = resolve_component(parent, components.back(), mode, name, &st);
    if (r < 0)
        return fail(dos_error(), errno);
    if (r == 1 && seen)
        seen->parent_known = false;  // an entry of another form: not a new name
    if (r == 0 && need >= resolve_existing)
        return fail(dos_file_not_found, ENOENT);
    host_path = join_host(parent, name);
    return r;
}

}  // namespace

int load_drive_map(const char* qvdrives)
{
    for (drive_record& d : drives)
        d = drive_record();
    forget_all_listings();
    loaded = true;
    current = -1;
    int bad = 0;
    std::string_view text = qvdrives ? qvdrives : "C=/";
    for (size_t i = 0; i <= text.size();) {
        size_t j = text.find(';', i);
        if (j == std::string_view::npos)
            j = text.size();
        std::string_view entry = text.substr(i, j - i);
        if (entry.find_first_not_of(' ') != std::string_view::npos && !add_drive(entry))
            ++bad;
        i = j + 1;
    }
    std::string rest;
    std::string cwd = clean_host_path(host_working_directory());
    int found = drive_of_host_path(cwd, rest);
    if (found >= 0) {
        current = found;
        drives[found].cwd = join_parts(drives[found].root, split_host(rest), split_host(rest).size());
        return bad;
    }
    // The working directory lies outside every drive: the first directory
    // drive at its root (or the first image) becomes current.
    for (int i = 0; i < 26 && current < 0; ++i)
        if (drives[i].kind == drive_directory)
            current = i;
    for (int i = 0; i < 26 && current < 0; ++i)
        if (drives[i].kind == drive_image)
            current = i;
    if (current >= 0 && drives[current].kind == drive_directory)
        sys::chdir(drives[current].cwd.c_str());
    return bad;
}

void ensure_drive_map()
{
    if (!loaded)
        load_drive_map(::getenv("QVDRIVES"));
}

int drive_kind(int letter)
{
    ensure_drive_map();
    int i = index_of(letter);
    return i < 0 ? drive_none : drives[i].kind;
}

std::string drive_host_path(int letter)
{
    ensure_drive_map();
    int i = index_of(letter);
    return i < 0 ? std::string() : drives[i].root;
}

int current_drive()
{
    ensure_drive_map();
    return current < 0 ? 0 : 'A' + current;
}

int drive_count()
{
    ensure_drive_map();
    for (int i = 25; i >= 0; --i)
        if (drives[i].kind != drive_none)
            return i + 1;
    return 0;
}

int set_current_drive(int letter)
{
    ensure_drive_map();
    int i = index_of(letter);
    if (i < 0 || drives[i].kind == drive_none)
        return fail(dos_invalid_drive, ENODEV);
    if (drives[i].kind == drive_directory && sys::chdir(drives[i].cwd.c_str()) != 0)
        return fail(dos_error_for(errno, false), errno);
    current = i;
    return 0;
}

int get_current_directory(int letter, std::string& out, name_mode mode)
{
    ensure_drive_map();
    int i = letter == 0 ? current : index_of(letter);
    if (i < 0 || drives[i].kind == drive_none)
        return fail(dos_invalid_drive, ENODEV);
    if (drives[i].kind == drive_image)
        return fail(dos_not_ready, ENXIO);
    std::string rest;
    below_root(drives[i].root, drives[i].cwd, rest);
    return dos_components(drives[i].root, split_host(rest), mode, out);
}

int dos_to_host_path(const char* text, std::string& host_path, int need, name_mode mode, resolution_status* seen)
{
    ensure_drive_map();
    dos_path p;
    if (parse_dos_path(text, p) != 0)
        return -1;
    const drive_record& d = drives[p.drive];
    std::vector<std::string> parts = start_parts(p);
    int quick = resolve_exact_path(join_parts(d.root, parts, parts.size()), p.components, need, mode, host_path, seen);
    if (quick != 2)
        return quick;
    bool missing = false;       // the last component resolved does not exist
    bool missing_inner = false; // one before it did not
    for (std::string_view c : p.components) {
        if (c == ".")
            continue;
        if (c == "..") {
            if (!parts.empty())
                parts.pop_back();
            missing = false;  // lexical: the parent of a new name is what held it
            continue;
        }
        if (missing)
            missing_inner = true;
        std::string name;
        int r = missing ? 0 : resolve_component(join_parts(d.root, parts, parts.size()), c, mode, name);
        if (r < 0)
            return fail(dos_error(), errno);
        if (missing) {  // below a new name nothing exists: convert as written
            std::string wanted = mode == long_names ? std::string(c) : short_form_of_new_name(c);
            name = to_utf8(wanted, true);
        }
        missing = r == 0;
        parts.push_back(name);
    }
    if (missing_inner && need >= resolve_existing_parent)
        return fail(dos_path_not_found, ENOENT);
    if (missing && need >= resolve_existing)
        return fail(dos_file_not_found, ENOENT);
    host_path = join_parts(d.root, parts, parts.size());
    return missing ? 0 : 1;
}

bool exact_host_path(const char* text, std::string& host_path, name_mode mode)
{
    ensure_drive_map();
    dos_path p;
    std::string parent;
    int error = errno, dos = dos_error();
    bool found = parse_dos_path(text, p) == 0;
    if (found) {
        std::vector<std::string> parts = start_parts(p);
        found = exact_forms(join_parts(drives[p.drive].root, parts, parts.size()), p.components, mode, parent, host_path);
    }
    if (!found)
        fail(dos, error);  // nothing to tell: the caller resolves the path as usual
    return found;
}

int host_to_dos_path(const char* host_path, std::string& dos_path_out, name_mode mode)
{
    ensure_drive_map();
    if (!host_path || host_path[0] != '/')
        return fail(dos_path_not_found, ENOENT);
    std::string rest;
    int i = drive_of_host_path(clean_host_path(host_path), rest);
    if (i < 0)
        return fail(dos_path_not_found, ENOENT);
    std::string tail;
    const drive_record& d = drives[i];
    // Matched through the resolved root: the components are the same below it.
    if (dos_components(d.root, split_host(rest), mode, tail) != 0)
        return -1;
    dos_path_out = std::string(1, static_cast<char>('a' + i)) + ":\\" + tail;
    return 0;
}

int change_directory(const char* path, name_mode mode)
{
    ensure_drive_map();
    dos_path p;
    if (parse_dos_path(path, p) != 0)
        return -1;
    std::string host_path;
    if (dos_to_host_path(path, host_path, resolve_existing, mode) < 0)
        return fail(dos_error() == dos_file_not_found ? dos_path_not_found : dos_error(), errno);
    struct stat st;
    if (sys::stat(host_path.c_str(), &st) != 0)
        return fail(dos_path_not_found, errno);
    if (!S_ISDIR(st.st_mode))
        return fail(dos_path_not_found, ENOTDIR);
    if (p.drive == current) {
        if (sys::chdir(host_path.c_str()) != 0)
            return fail(dos_error_for(errno, false), errno);
    } else if (sys::access(host_path.c_str(), X_OK) != 0) {
        return fail(dos_error_for(errno, false), errno);
    }
    drives[p.drive].cwd = host_path;
    return 0;
}

namespace {

// The full DOS form of a path on its own drive: resolved with `resolve_mode`,
// shown with `show_mode`.
int full_dos_form(const char* path, int need, name_mode resolve_mode, name_mode show_mode, std::string& out)
{
    ensure_drive_map();
    dos_path p;
    if (parse_dos_path(path, p) != 0)
        return -1;
    std::string host_path, rest, tail;
    if (dos_to_host_path(path, host_path, need, resolve_mode) < 0)
        return -1;
    const drive_record& d = drives[p.drive];
    below_root(d.root, host_path, rest);
    if (dos_components(d.root, split_host(rest), show_mode, tail) != 0)
        return -1;
    std::string_view text = path;
    bool upper = text.size() >= 2 && text[1] == ':' ? p.letter_upper : resolve_mode == short_names;
    out = std::string(1, static_cast<char>((upper ? 'A' : 'a') + p.drive)) + ":\\" + tail;
    return 0;
}

}  // namespace

int true_name(const char* path, std::string& out, name_mode mode)
{
    return full_dos_form(path, resolve_existing_parent, mode, mode, out);
}

int short_name(const char* path, std::string& out)
{
    return full_dos_form(path, resolve_existing, long_names, long_names, out);
}

int alias_name(const char* path, std::string& out)
{
    return full_dos_form(path, resolve_existing, long_names, short_names, out);
}

bool is_current_directory(const std::string& host_path)
{
    for (const drive_record& d : drives)
        if (d.kind == drive_directory && d.cwd == host_path)
            return true;
    return false;
}

namespace {

// The host path of the folder that holds the program.
int program_host_directory(std::string& out)
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        ssize_t n = sys::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return fail(dos_error_for(errno), errno);
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string exe(buffer.data(), static_cast<size_t>(n));
            size_t slash = exe.rfind('/');
            out = slash == 0 ? "/" : exe.substr(0, slash);
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

namespace {

// The last component of a DOS path as written (empty after a separator).
const char* last_dos_component(const char* path)
{
    const char* last = path;
    for (const char* p = path; *p;) {
        if (is_double_byte(p)) {
            p += 2;
            continue;
        }
        if (*p == '\\' || *p == '/')
            last = p + 1;
        ++p;
    }
    return last;
}

// A last component that can only name an entry of its own host form: plain
// ASCII without "~" matches its exact form or that form in another case,
// never an alias nor a display form of a name the local code cannot hold.
bool names_itself(std::string_view component)
{
    if (component.empty() || component == "." || component == ".." || component.find('~') != std::string_view::npos)
        return false;
    for (char c : component)
        if (static_cast<unsigned char>(c) >= 0x80 || c == ':')
            return false;
    return true;
}

}  // namespace

void carry_source_name(const char* source, const char* target)
{
    carry_host_name({}, {}, {});
    std::string source_host, target_host, shown;
    if (!source || !target || names_itself(last_dos_component(source)) ||
        dos_to_host_path(source, source_host, resolve_existing) != 1)
        return;
    size_t cut = source_host.rfind('/');
    std::string name = source_host.substr(cut + 1);
    if (name.find_first_of("\\:") == std::string::npos && to_cp932(name, shown) && to_utf8(shown) == name)
        return;  // a faithful name: the target is named as it is written
    if (dos_to_host_path(target, target_host, resolve_existing_parent) < 0)
        return;
    cut = target_host.rfind('/');
    std::string dir = cut == 0 ? "/" : target_host.substr(0, cut);
    // The component as the program wrote it: the target's last DOS component.
    const char* last = last_dos_component(target);
    if (*last)
        carry_host_name(dir, last, name);
}

int program_directory(std::string& out)
{
    std::string dir;
    if (program_host_directory(dir) < 0)
        return -1;
    return host_to_dos_path(dir.c_str(), out);
}

int open_program_file(const char* name)
{
    std::string dir, host_name;
    if (program_host_directory(dir) < 0)
        return -1;
    int found = resolve_component(dir, name, long_names, host_name);
    if (found < 0)
        return -1;
    if (found == 0)
        return fail(dos_file_not_found, ENOENT);
    int fd = sys::open(join_host(dir, host_name).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0)
        return fail(dos_error_for(errno), errno);
    struct stat st;
    if (sys::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        sys::close(fd);
        return fail(dos_access_denied, EISDIR);
    }
    return fd;
}

int program_file_names(std::vector<std::string>& names)
{
    std::string dir;
    if (program_host_directory(dir) < 0)
        return -1;
    std::shared_ptr<const dir_listing> listing = read_listing(dir);
    if (!listing)
        return fail(dos_error_for(errno), errno);
    names.clear();
    for (const listed_name& entry : listing->entries)
        if (!entry.gone)
            names.emplace_back(listing->display_of(entry));
    return 0;
}

int temporary_directory(std::string& out)
{
    const char* tmp = ::getenv("TMPDIR");
    if (tmp && tmp[0] == '/' && host_to_dos_path(tmp, out) == 0)
        return 0;
    return host_to_dos_path("/tmp", out);
}

}  // namespace host
