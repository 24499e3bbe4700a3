// The syntax of paths as text.  Paths use "\" (or "/") between components
// and a letter with a colon for the drive; two leading separators make a
// network path.
#pragma once
#include <string>

// Both "\" and "/" separate components in the system's calls.
inline bool is_path_separator(char c) { return c == '\\' || c == '/'; }
inline bool is_drive_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// PATH begins with a drive letter and a colon.
inline bool has_drive_prefix(const char* path) { return is_drive_letter(static_cast<unsigned char>(path[0])) && path[1] == ':'; }
// PATH ends in a separator of its own, not in the second byte of a
// double-byte character (which may be "\").
bool ends_with_separator(const std::string& path);

// The path as the program shows it: every "/" written as "\" ("/" is never
// the second byte of a double-byte character, so bytes are turned alone).
std::string shown_separators(const char* path);

// Every "\\" of PATH that is not the second byte of a double-byte character
// becomes "/", for a program that takes "/" between components.
void to_slashes(std::string& path);

// Runs of separators become one, a trailing separator is dropped (not the
// root's); the result lives in one static buffer, so a caller that
// normalises two paths keeps a copy of the first.
const char* normalise_path(const char* path);
