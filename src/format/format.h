// The formatting engine: printf-style formats with the program's own flags
// ("'" grouping, "<" clamping, ">" size units, "^" visible control bytes) and
// conversions ("%k", "%K", "%a" for texts), aware of double-byte characters.
//
// Arguments are passed as a typed list, so a format that names more or other
// conversions than were passed (catalog texts are used as formats) reads a
// missing integer as 0 and a missing or non-text string as a null pointer;
// it never reads beyond what was given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>


struct format_arg {
    enum kind_t : unsigned char { integer, text, pointer } kind = integer;
    uint64_t value = 0;           // integers, sign-extended to 64 bits
    const void* address = nullptr;  // texts and pointers
};

struct format_args {
    const format_arg* items = nullptr;
    int count = 0;
};

template <class T>
format_arg make_format_arg(const T& v)
{
    format_arg a;
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, std::string>) {
        a.kind = format_arg::text;
        a.address = v.c_str();
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*> ||
                         std::is_same_v<D, const unsigned char*> || std::is_same_v<D, unsigned char*>) {
        a.kind = format_arg::text;
        a.address = v;
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        a.kind = format_arg::text;
    } else if constexpr (std::is_pointer_v<D>) {
        a.kind = format_arg::pointer;
        a.address = v;
        a.value = reinterpret_cast<uintptr_t>(v);
    } else if constexpr (std::is_enum_v<D>) {
        a.value = static_cast<uint64_t>(static_cast<int64_t>(v));
    } else {
        static_assert(std::is_integral_v<D>, "format arguments are integers, texts or pointers");
        if constexpr (std::is_signed_v<D>)
            a.value = static_cast<uint64_t>(static_cast<int64_t>(v));
        else
            a.value = static_cast<uint64_t>(v);
    }
    return a;
}
// String literals and char arrays decay to texts.
template <std::size_t N>
format_arg make_format_arg(const char (&v)[N])
{
    format_arg a;
    a.kind = format_arg::text;
    a.address = v;
    return a;
}

// The entry points on an argument list.  All return the number of characters
// produced, or -1 (errno EINVAL for a missing format or result, ENOMEM when a
// growable buffer cannot grow, the stream's error when writing fails).
//
// Sizes: plain conversions take 32-bit integers, "h"/"i" 16-bit, "C" 8-bit,
// "l"/"q"/"L" 64-bit; "*" takes an int.
//
// format_alloc_v: *result gets a new block (free it with checked_free), or
//   nullptr on failure.
// format_string_v: result is replaced by the text.
// format_buffer_v: a fixed buffer of SIZE bytes, always terminated when SIZE
//   is at least 1; what does not fit is dropped, never half of a double-byte
//   character.  Returns the length stored (at most SIZE - 1); -1 for a
//   negative SIZE.  To know whether a text was cut, measure it first with
//   format_stream(nullptr, ...).
// format_write_v: the text goes to WRITE in runs of at most 256 bytes
//   (WRITE returns the bytes it took; fewer is a failure); a null TARGET
//   only counts.  The streams' entry points (fs/stream.h) are made of it.
int format_alloc_v(char** result, const char* format, format_args args);
int format_string_v(std::string& result, const char* format, format_args args);
int format_buffer_v(char* buffer, int size, const char* format, format_args args);
int format_write_v(long (*write)(const void* data, std::size_t size, void* target), void* target,
                   const char* format, format_args args);

#define QV_FORMAT_ARGS_                                                  \
    const format_arg items[sizeof...(A) + 1] = {make_format_arg(a)..., {}}; \
    format_args list{items, static_cast<int>(sizeof...(A))}

template <class... A>
int format_alloc(char** result, const char* format, const A&... a) { QV_FORMAT_ARGS_; return format_alloc_v(result, format, list); }
template <class... A>
int format_string(std::string& result, const char* format, const A&... a) { QV_FORMAT_ARGS_; return format_string_v(result, format, list); }
template <class... A>
int format_buffer(char* buffer, int size, const char* format, const A&... a) { QV_FORMAT_ARGS_; return format_buffer_v(buffer, size, format, list); }

// Formats into a new block (checked_free it); nullptr only for a format the
// engine rejects.
template <class... A>
char* checked_asprintf(const char* format, const A&... a)
{
    char* result = nullptr;
    if (format_alloc(&result, format, a...) < 0)
        return nullptr;
    return result;
}

// TEXT as "%^s" shows it: control bytes as "^" and a letter, other stray
// high bytes as "\ooo", double-byte characters as they are.  What reaches
// the terminal or a line-based file from outside (a name, a command line)
// goes through this, so that it can neither drive the terminal nor end a line.
std::string visible_text(const char* text);

// Reads a non-negative decimal at text[*index], advancing the index; -1 when
// there is no digit or the value would exceed 32767 (the index still passes
// every digit).
int parse_decimal(const char* text, int* index);

// Display width of the byte or character at text[index]: *bytes and *columns
// (a double-byte character 2 and 2, half-width katakana 1 and 1, a control
// byte 1 and 2 as "^X", another high byte 1 and 4 as "\ooo", else 1 and 1).
void char_width(const char* text, int index, int* bytes, int* columns);
int string_width(const char* text);  // the sum over TEXT
