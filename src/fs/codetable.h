// The character code conversion between the local double-byte code (CP932)
// and UTF-16, used for long file names on raw FAT volumes; a double-byte
// position test for cursor arithmetic.
//
// The fixed ranges convert by arithmetic; the rest comes from the table file
// qv-unicd.tbl in code_table_directory: a 16-bit record count N, then N
// records {UTF-16 unit, local code (lead byte high)}, little-endian, sorted by
// the UTF-16 unit.
#pragma once

constexpr unsigned unicode_failure = 0x3013;  // the geta mark: no Unicode form
constexpr unsigned local_failure = 0x81AC;    // the geta mark in the local code

// direction > 0: local -> UTF-16; 0: UTF-16 -> local; < 0: table_close, 0.
unsigned convert_code(unsigned code, int direction);
unsigned to_unicode(unsigned local_code);
unsigned from_unicode(unsigned unit);

// Closes the table file (the next lookup opens it again) and, unless
// QV_UNICODEBUFFER is on, frees the in-memory copy.  Also clears a failed open.
void table_close();

// A local code after the variant table (duplicates of the code page folded
// onto one code); with `fold` also Cyrillic small letters onto capitals.
unsigned normalise_variant(unsigned code, bool fold);

// Above zero while the table file is being opened (name translation must
// leave names alone then).
extern int table_opening;

// 1 when the byte at `position` of `text` begins a double-byte character.
int is_double_byte_at(const char* text, int position);
