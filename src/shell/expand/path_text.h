// Routines on the text of paths, used all over the program, and the
// physical form of a directory.
//
// Every scan takes a double-byte character as one unit, so its second byte
// is never taken for a separator; "\" and "/" both separate components.
// A path buffer holds path_buffer_size bytes; what does not fit fails with
// ERANGE and changes nothing.
#pragma once
#include <cstddef>

constexpr std::size_t path_buffer_size = 260;

// The length of a path's prefix: a drive letter and colon 2; a network
// path its two separators and the server name (up to the next separator);
// otherwise 0.
int path_prefix_length(const char* path);

// The first (last) separator after the prefix, or nullptr.
const char* first_separator(const char* path);
const char* last_separator(const char* path);
// The last separator before `position` (after the prefix), or nullptr.
const char* separator_before(const char* path, const char* position);

// A separator follows the optional drive prefix (a network path is absolute).
bool is_absolute_path(const char* path);
// The path is only a root: "\" or "X:\".
bool is_root_path(const char* path);
// The text after the last separator (after the prefix when there is none).
const char* last_component(const char* path);
// 1 for ".", 2 for "..", 0 for any other name.
int dot_name(const char* name);

// Ends the path in BUFFER with exactly one separator (a trailing run is cut
// to one; nothing is added to a bare prefix, a root or an empty path);
// returns the end.  BUFFER holds `size` bytes: -1 with ERANGE (nullptr)
// when the separator does not fit.
char* append_separator(char* buffer, std::size_t size = path_buffer_size);
// Copies DIRECTORY into BUFFER (path_buffer_size bytes) with one separator
// at its end; the end, or nullptr with ERANGE when it does not fit.
char* copy_directory(char* buffer, const char* directory);
// Appends NAME after the separator at the end of such a buffer: 0, or -1
// with ERANGE and the buffer unchanged.
int append_name(char* buffer, const char* name, std::size_t size = path_buffer_size);

// Whether PREFIX is a directory prefix of PATH (compared without regard to
// case and followed by the end or a separator; a trailing separator of
// PREFIX is ignored): the rest of PATH after it (its separator skipped), or
// nullptr.
const char* directory_prefix(const char* prefix, const char* path);

// The characters of variable names: a letter or "_" to start, letters,
// digits and "_" to continue.
inline bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// The physical form of the existing directory PATH in BUFFER (SIZE bytes):
// the system's current directory while PATH is current.  The current
// directory is restored to RETURN_TO (nullptr: the current directory read
// before).  The result is BUFFER; PATH itself when it cannot be entered;
// nullptr when a current directory cannot be read (or does not fit).
const char* physical_path(const char* path, char* buffer, std::size_t size, const char* return_to = nullptr);
