// Routines on the text of paths (prefixes, separators, components, the
// separator at the end of a directory, names appended with their length
// checked, directory prefixes) and the physical form of a directory.
#include "shell/expand/path_text.h"

#include <cerrno>
#include <cstring>

#include "format/text.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "host/sjis.h"

namespace {

// The next character after text[i]: 2 for a double-byte character.
std::size_t step(const char* text, std::size_t i) { return is_double_byte(text + i) ? 2 : 1; }

// The last separator at or after `from` and before `end`.
const char* last_separator_in(const char* path, std::size_t from, std::size_t end)
{
    const char* found = nullptr;
    // The scan runs forward and keeps overwriting the find, since going backward could not tell a
    // separator from the second byte of a double-byte character. `from` must be the start of a
    // character.
    for (std::size_t i = from; i < end && path[i]; i += step(path, i))
        if (is_path_separator(path[i]))
            found = path + i;
    return found;
}

}  // namespace

int path_prefix_length(const char* path)
{
    if (has_drive_prefix(path))
        return 2;
    // `path[1]` is read only when `path[0]` is a separator, so an empty path gives 0.
    if (!is_path_separator(path[0]) || !is_path_separator(path[1]))
        return 0;
    std::size_t i = 2;
    while (path[i] && !is_path_separator(path[i]))
        i += step(path, i);
    // "\\srv\x" gives 5: the separator that ends the server name is not counted.
    return static_cast<int>(i);
}

const char* first_separator(const char* path)
{
    for (std::size_t i = static_cast<std::size_t>(path_prefix_length(path)); path[i]; i += step(path, i))
        if (is_path_separator(path[i]))
            return path + i;
    return nullptr;
}

const char* last_separator(const char* path)
{
    return last_separator_in(path, static_cast<std::size_t>(path_prefix_length(path)), std::strlen(path));
}

const char* separator_before(const char* path, const char* position)
{
    // `position` must point into `path`; when it lies within the prefix the scan has no range and
    // the result is nullptr.
    return last_separator_in(path, static_cast<std::size_t>(path_prefix_length(path)),
                             static_cast<std::size_t>(position - path));
}

bool is_absolute_path(const char* path)
{
    if (is_path_separator(path[0]))
        return true;
    // "C:a" is relative to the drive's current directory, so the drive prefix alone does not
    // count.
    return has_drive_prefix(path) && is_path_separator(path[2]);
}

bool is_root_path(const char* path)
{
    const char* p = has_drive_prefix(path) ? path + 2 : path;
    return is_path_separator(p[0]) && p[1] == '\0';
}

const char* last_component(const char* path)
{
    const char* s = last_separator(path);
    // "C:name" gives "name"; a path that ends in a separator gives the empty text at its end.
    return s ? s + 1 : path + path_prefix_length(path);
}

int dot_name(const char* name)
{
    if (name[0] != '.')
        return 0;
    if (name[1] == '\0')
        return 1;
    return name[1] == '.' && name[2] == '\0' ? 2 : 0;
}

char* append_separator(char* buffer, std::size_t size)
{
    std::size_t prefix = static_cast<std::size_t>(path_prefix_length(buffer));
    std::size_t n = std::strlen(buffer);
    // "C:" must stay bare, because "C:\" would name the root instead of the drive's current
    // directory.
    if (n == prefix)
        return buffer + n;  // empty, or a bare prefix
    // Where the trailing run of separators starts (n: there is none).
    std::size_t run = n;
    // Any other character resets the run, so only one reaching the end survives. In "C:\a\\" it
    // starts at 2, is reset by "a", starts again at 4 and stays there; the text is cut to "C:\a\".
    for (std::size_t i = prefix; i < n; i += step(buffer, i)) {
        if (!is_path_separator(buffer[i]))
            run = n;
        else if (run == n)
            run = i;
    }
    if (run < n) {
        buffer[run + 1] = '\0';
        return buffer + run + 1;
    }
    // Room is needed for the separator and the terminator: with 260 bytes, at most 258 characters
    // can be extended.
    if (n + 2 > size) {
        errno = ERANGE;
        return nullptr;
    }
    buffer[n] = '\\';
    buffer[n + 1] = '\0';
    return buffer + n + 1;
}

char* copy_directory(char* buffer, const char* directory)
{
    std::size_t n = std::strlen(directory);
    // This checks the bare copy only; 259 characters without a trailing separator pass here and
    // fail in `append_separator`.
    if (n >= path_buffer_size) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buffer, directory, n + 1);
    char* end = append_separator(buffer, path_buffer_size);
    if (!end)
        std::memcpy(buffer, directory, n + 1);
    return end;
}

int append_name(char* buffer, const char* name, std::size_t size)
{
    std::size_t n = std::strlen(buffer);
    std::size_t m = std::strlen(name);
    // Checked before anything is written, which keeps the buffer intact on failure.
    if (n + m + 1 > size) {
        errno = ERANGE;
        return -1;
    }
    std::memcpy(buffer + n, name, m + 1);
    return 0;
}

const char* directory_prefix(const char* prefix, const char* path)
{
    std::size_t n = std::strlen(prefix);
    // A trailing separator of the prefix is ignored (a root keeps its own).
    if (n > 0 && is_path_separator(prefix[n - 1]) && !is_second_byte(prefix, n - 1) && !is_root_path(prefix))
        --n;
    // The length test comes first so that `path[n]` below is within the text or its terminator.
    if (std::strlen(path) < n || compare_ignore_case(prefix, path, n) != 0)
        return nullptr;
    if (n > 0 && is_path_separator(prefix[n - 1]) && !is_second_byte(prefix, n - 1))
        return path + n;  // the root: everything below it
    // An equal path gives an empty rest, which callers must tell apart from nullptr.
    if (path[n] == '\0')
        return path + n;
    // For the prefix "C:\dir", "C:\dirs" stops here, while "c:\DIR\x" gives "x".
    if (!is_path_separator(path[n]) || is_second_byte(path, n))
        return nullptr;
    return path + n + 1;
}

const char* physical_path(const char* path, char* buffer, std::size_t size, const char* return_to)
{
    char here[path_buffer_size * 4];
    if (!return_to) {
        if (!fs::getcwd(here, sizeof here))
            return nullptr;
        return_to = here;
    }
    // Nothing has been written to `buffer` yet, so callers must use the returned pointer.
    if (fs::chdir(path) < 0)
        return path;
    // The result is held, not returned at once, because the directory must be restored even when
    // this read fails.
    const char* result = fs::getcwd(buffer, size);
    if (fs::chdir(return_to) < 0)
        recover_directory(current_dir);
    return result;
}
