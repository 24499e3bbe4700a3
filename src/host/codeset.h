// Conversion between the local code (CP932) and the host's UTF-8, used at every
// boundary where text leaves or enters the program: names, console, arguments,
// environment.  Bytes inside files are never converted.
#pragma once
#include <string>
#include <string_view>

namespace host {

// CP932 text to UTF-8.  A byte sequence with no Unicode form is kept as it is
// when `keep_invalid`, else replaced by U+FFFD.  Never fails.
std::string to_utf8(std::string_view cp932, bool keep_invalid = false);

// UTF-8 text to CP932.  Returns false (leaving `out` unspecified) when some
// character has no CP932 form or the input is not valid UTF-8.
bool to_cp932(std::string_view utf8, std::string& out);

// True when `utf8` converts to CP932 and back to the very same bytes.
bool round_trips(std::string_view utf8);

// One Unicode scalar value to CP932 bytes (1 or 2); 0 when it has no form.
int unicode_to_cp932(char32_t u, unsigned char out[2]);
// One CP932 character (1 or 2 bytes) to Unicode; 0 when it has none.
char32_t cp932_to_unicode(const unsigned char* s, int length);

// East Asian Width "ambiguous" or "wide"/"fullwidth": whether a terminal may
// draw the character in two columns.  Used to pad double-byte characters that
// a UTF-8 terminal would draw in one.
bool is_wide_unicode(char32_t u);
bool is_ambiguous_unicode(char32_t u);

// Decode one UTF-8 character at s (n bytes available); returns its length,
// or 0 when the bytes are not (yet) a complete valid character, or -1 when
// they can never be one.
int decode_utf8(const char* s, int n, char32_t& out);
void encode_utf8(char32_t u, std::string& out);

}  // namespace host
