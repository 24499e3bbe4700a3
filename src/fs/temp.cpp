// Temporary directories and files: unique names from a small generator, the
// run's session directory under QV_TMPDIR, the directories and files made in
// it, their removal, and the clean-up at exit.
//
// An empty QV_TMPDIR stands for the host's own temporary directory (TMPDIR,
// else /tmp), so nothing temporary is ever made in the user's current
// directory.  Removal walks the tree with lstat, never following a link,
// and refuses anything outside the session directory.
#include "fs/temp.h"

#include <cerrno>
#include <vector>

#include "base/program.h"
#include "config/config.h"
#include "format/path_syntax.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/lock.h"
#include "fs/paths.h"
#include "host/drives.h"

namespace {

// Names are drawn from 37^6 choices; this many collisions in a row means
// the directory cannot be made at all.
constexpr int name_attempts = 1000;

std::string session_path;      // "" until made
std::string resolved_root;     // QV_TMPDIR as a full path
std::string resolved_from;     // the setting it was resolved from
bool cleanup_registered = false;

void remove_session_at_exit();

// QV_TMPDIR as a full path, in the case of the current name mode; false
// (ENOENT) when there is none.
bool temp_root(std::string& root)
{
    std::string setting = config.tmpdir.empty() ? default_temp_directory() : config.tmpdir;
    if (setting.empty()) {
        errno = ENOENT;
        return false;
    }
    if (setting != resolved_from || resolved_root.empty()) {
        std::string full;
        if (!full_path(setting.c_str(), full, 0))
            return false;
        if (name_class(full.c_str()) == class_invalid) {
            errno = ENOENT;
            return false;
        }
        resolved_root = full;
        resolved_from = setting;
    }
    root = resolved_root;
    if (has_drive_prefix(root.c_str()))
        root[0] = short_name_mode ? upper_byte(root[0]) : lower_byte(root[0]);
    return true;
}

// Makes PARENT\PREFIX+unique characters (eight in all) with PERMISSIONS;
// 0 or -1.
int make_unique_directory(const std::string& parent, const std::string& prefix, unsigned permissions,
                          std::string& path)
{
    int count = prefix.size() < 8 ? 8 - static_cast<int>(prefix.size()) : 0;
    for (int i = 0; i < name_attempts; ++i) {
        char unique[8];
        unique_characters(unique, count);
        path = parent;
        if (!ends_with_separator(path))
            path += '\\';
        path += prefix;
        path.append(unique, static_cast<std::size_t>(count));
        ++raw_access_suspended;
        int result = fs::mkdir(path.c_str(), permissions);
        --raw_access_suspended;
        if (result == 0)
            return 0;
        if (errno != EEXIST || count == 0)
            return -1;
        unique_characters(nullptr, 0);
    }
    errno = EEXIST;
    return -1;
}

bool session_exists()
{
    fs::file_status status;
    return !session_path.empty() && fs::stat(session_path.c_str(), &status) == 0 && fs::is_dir_mode(status.mode);
}

// PATH lies inside the session directory (or is it).
bool inside_session(const std::string& path)
{
    if (session_path.empty() || path.size() < session_path.size())
        return false;
    if (!equal_ignore_case(path.c_str(), session_path.size(), session_path.c_str(), session_path.size()))
        return false;
    return path.size() == session_path.size() || path[session_path.size()] == '\\' ||
           path[session_path.size()] == '/';
}

// Removes PATH and everything below it; links are removed, never followed.
int remove_tree(const std::string& path)
{
    fs::file_status status;
    if (fs::lstat(path.c_str(), &status) < 0)
        return errno == ENOENT ? 0 : -1;
    if (!fs::is_dir_mode(status.mode))
        return fs::unlink(path.c_str());
    std::vector<std::string> names;
    if (fs::dir_stream* stream = fs::opendir(path.c_str())) {
        while (fs::dir_entry* entry = fs::readdir(stream)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(std::move(name));
        }
        fs::closedir(stream);
    }
    int result = 0;
    for (const std::string& name : names)
        if (remove_tree(path + '\\' + name) < 0)
            result = -1;
    ++raw_access_suspended;
    if (fs::rmdir(path.c_str()) < 0)
        result = -1;
    --raw_access_suspended;
    return result;
}

// Removes the session directory when nothing is left in it.
void remove_session_if_empty()
{
    if (session_path.empty())
        return;
    int saved = errno;
    ++raw_access_suspended;
    if (fs::rmdir(session_path.c_str()) == 0 || errno == ENOENT)
        session_path.clear();
    --raw_access_suspended;
    errno = saved;
}

void remove_session_at_exit()
{
    lock_file(nullptr, lock_release);
    if (!session_path.empty()) {
        remove_tree(session_path);
        session_path.clear();
    }
}

}  // namespace

std::string default_temp_directory()
{
    std::string path;
    if (host::temporary_directory(path) < 0)
        return {};
    return path;
}

const std::string& session_directory() { return session_path; }

int make_temp_directory(const char* prefix, std::string& path)
{
    if (!prefix) {
        errno = ENOENT;
        return -1;
    }
    std::string root;
    if (!temp_root(root))
        return -1;
    if (!session_exists()) {
        std::string made;
        // Pipe and here-document files in it hold what commands pass each
        // other: nobody else may look in, whatever QV_TMPUMASK says.
        if (make_unique_directory(root, "QV", 0700, made) < 0)
            return -1;
        session_path = made;
        if (!cleanup_registered) {
            cleanup_registered = true;
            add_exit_cleanup(remove_session_at_exit);
        }
    }
    if (!*prefix) {
        path = session_path;
        return 0;
    }
    unsigned permissions = 0777 & ~static_cast<unsigned>(config.tmpumask);
    if (make_unique_directory(session_path, prefix, permissions, path) < 0) {
        int error = errno;
        remove_session_if_empty();
        errno = error;
        return -1;
    }
    return 0;
}

int remove_temp_directory(const char* path)
{
    std::string directory = normalise_path(path);
    if (!inside_session(directory)) {
        errno = EINVAL;
        return -1;
    }
    int result = remove_tree(directory);
    int error = errno;
    if (equal_ignore_case(directory.c_str(), session_path.c_str()))
        session_path.clear();
    else
        remove_session_if_empty();
    errno = error;
    return result;
}

int make_temp_file(std::string& path)
{
    std::string directory;
    if (make_temp_directory("TF", directory) < 0)
        return -1;
    unsigned permissions = 0666 & ~static_cast<unsigned>(config.tmpumask);
    for (int i = 0; i < name_attempts; ++i) {
        char unique[8];
        unique_characters(unique, 8);
        path = directory + '\\';
        path.append(unique, 8);
        int handle = fs::open(path.c_str(), fs::o_wronly | fs::o_creat | fs::o_excl, permissions);
        if (handle >= 0) {
            fs::close(handle);
            return 0;
        }
        if (errno != EEXIST)
            break;
    }
    int error = errno;
    remove_temp_directory(directory.c_str());
    errno = error;
    return -1;
}

int remove_temp_file(const char* path)
{
    std::string file = normalise_path(path);
    std::size_t cut = file.find_last_of("\\/");
    if (cut == std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    std::string directory = file.substr(0, cut);
    if (!inside_session(directory) || equal_ignore_case(directory.c_str(), session_path.c_str())) {
        errno = EINVAL;
        return -1;
    }
    int result = fs::unlink(file.c_str());
    int error = errno;
    if (remove_temp_directory(directory.c_str()) < 0 && result == 0) {
        result = -1;
        error = errno;
    }
    errno = error;
    return result;
}

void cleanup_at_exit(const char* directory, const char* name)
{
    lock_file(nullptr, lock_release);
    if (!directory || !name || !*name)
        return;
    std::string tree = directory;
    if (!tree.empty() && !ends_with_separator(tree))
        tree += '\\';
    tree += name;
    tree = normalise_path(tree.c_str());
    if (inside_session(tree))
        remove_tree(tree);
}
