// Formatted scanning: reads numbers and fixed characters out of a text under
// a format in the style of the formatting engine's.
//
//   scan_formatted(text, format, arguments...)
//
// returns the position after the scanned text, or nullptr when the text does
// not match.  Literal characters must match exactly.  "%" is followed by
// flags from "-0'+ <^>", a width (digits, or "*" taking a value argument),
// size letters ("C" 8 bits, "h"/"i" 16, none 32, "l"/"q"/"L" 64) and a
// conversion: "d" decimal, "u" unsigned decimal, "o" octal, "x"/"X"
// hexadecimal, "c" one character (equal to a value argument, or stored
// through a result pointer), "$" the end of the text; any other character
// must appear as itself ("%%" matches "%").
//
// Flags: "-" allows a minus sign, "+" requires a value other than 0, "<"
// makes a value that does not fit a failure (otherwise it is clamped), "0"
// requires the width to be used in full.  A number is the digits of the base
// up to the first other character or the width; at least one digit.
//
// The arguments are typed: a pointer to an integer receives a conversion's
// value (the range is that of the size letters and of the integer pointed
// to, whichever is narrower); an integer is a value for "*" or "%c".  A
// conversion without a result argument is checked and its value dropped;
// nothing beyond the arguments given is ever read.
#pragma once
#include <cstdint>
#include <type_traits>

struct scan_arg {
    enum kind_t : unsigned char { value, result } kind = value;
    int64_t number = 0;       // value: a width or a character
    void* address = nullptr;  // result: the integer to store into
    unsigned char bytes = 0;  // result: its size
    bool is_signed = false;   // result: its signedness
};

struct scan_args {
    const scan_arg* items = nullptr;
    int count = 0;
};

template <class T>
scan_arg make_scan_arg(const T& v)
{
    scan_arg a;
    using D = std::decay_t<T>;
    if constexpr (std::is_pointer_v<D>) {
        using P = std::remove_pointer_t<D>;
        static_assert(std::is_integral_v<P> && !std::is_const_v<P> && !std::is_same_v<P, bool>,
                      "scan results are pointers to integers");
        a.kind = scan_arg::result;
        a.address = v;
        a.bytes = sizeof(P);
        a.is_signed = std::is_signed_v<P>;
    } else {
        static_assert(std::is_integral_v<D> || std::is_enum_v<D>, "scan values are integers");
        a.number = static_cast<int64_t>(v);
    }
    return a;
}

const char* scan_formatted_v(const char* text, const char* format, scan_args args);

template <class... A>
const char* scan_formatted(const char* text, const char* format, const A&... a)
{
    const scan_arg items[sizeof...(A) + 1] = {make_scan_arg(a)..., {}};
    return scan_formatted_v(text, format, {items, static_cast<int>(sizeof...(A))});
}
