// Text helpers used all over the program: copies, comparison without regard
// to case, search for a byte (the path separator "\" above all), case
// changes and cuts at a character boundary.  All of them know Shift JIS: the
// second byte of a double-byte character is never taken for an ASCII
// character, never folded, and never left behind without its first byte.
#pragma once
#include <cstddef>

// ---- copies ----

// Copies FROM with its terminator into TO; returns the terminator in TO.
char* copy_string(char* to, const char* from);
// Copies FROM into TO of SIZE bytes; its length, or -1 with errno ERANGE
// when it does not fit (TO then holds the longest whole-character prefix).
int copy_bounded(char* to, std::size_t size, const char* from);
// Copies the first N bytes of FROM (fewer at its end) and a terminator;
// returns the terminator in TO.
char* copy_prefix(char* to, const char* from, std::size_t n);

// ---- case ----

inline char upper_byte(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char lower_byte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Upper-cases (lower-cases) the single-byte letters of TEXT in place; TEXT.
char* upper_case(char* text);
char* lower_case(char* text);

// Orders A and B with single-byte letters folded to upper case and both
// bytes of a double-byte character compared exactly: <0, 0 or >0.
int compare_ignore_case(const char* a, const char* b);
// The same on at most N bytes of each.
int compare_ignore_case(const char* a, const char* b, std::size_t n);
bool equal_ignore_case(const char* a, const char* b);
// A and B given with their lengths (they need no terminator).
bool equal_ignore_case(const char* a, std::size_t a_length, const char* b, std::size_t b_length);

// ---- search ----

// Whether TEXT[INDEX] is the second byte of a double-byte character.
bool is_second_byte(const char* text, std::size_t index);
// The first (last) byte C in TEXT that is not the second byte of a
// double-byte character; nullptr when there is none.  C is an ASCII byte.
const char* find_character(const char* text, char c);
const char* find_last_character(const char* text, char c);
inline char* find_character(char* text, char c) { return const_cast<char*>(find_character(static_cast<const char*>(text), c)); }
inline char* find_last_character(char* text, char c) { return const_cast<char*>(find_last_character(static_cast<const char*>(text), c)); }
// The first (last) path separator "\" of PATH, or nullptr.
inline const char* find_separator(const char* path) { return find_character(path, '\\'); }
inline const char* find_last_separator(const char* path) { return find_last_character(path, '\\'); }
inline char* find_separator(char* path) { return find_character(path, '\\'); }
inline char* find_last_separator(char* path) { return find_last_character(path, '\\'); }

// ---- cuts ----

// Length of the longest prefix of TEXT of at most N bytes that does not
// split a double-byte character.
std::size_t cut_bytes(const char* text, std::size_t n);
// Length in bytes of the longest prefix of TEXT that is at most COLUMNS
// display columns wide (char_width's measure); *used gets its width.
std::size_t cut_columns(const char* text, int columns, int* used = nullptr);
