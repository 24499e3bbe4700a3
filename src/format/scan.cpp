// scan_formatted_v: the scanning routine behind scan_formatted (see scan.h).
#include "format/scan.h"

#include <cstring>

namespace {

// scan_formatted_v gathers these per directive and scan_number applies them. With none set, a
// minus sign is refused, a value that does not fit is clamped, zero is accepted and fewer digits
// than the width are enough.
enum : unsigned {
    scan_minus = 1,    // "-": a minus sign is allowed
    scan_nonzero = 2,  // "+": the value must not be 0
    scan_strict = 4,   // "<": a value that does not fit fails
    scan_full = 8,     // "0": the whole width must be used
};

// Smallest and largest value of an integer of BITS bits.
void bit_range(int bits, bool is_signed, int64_t* low, uint64_t* high)
{
    // 64 bits is handled apart because shifting a 64-bit one by 64, or negating the result of a
    // shift into the sign bit, is not usable. For 16 bits the signed range comes out as -32768 to
    // 32767 and the unsigned one as 0 to 65535.
    if (is_signed) {
        *low = bits == 64 ? INT64_MIN : -(int64_t{1} << (bits - 1));
        *high = bits == 64 ? uint64_t{INT64_MAX} : (uint64_t{1} << (bits - 1)) - 1;
    } else {
        *low = 0;
        *high = bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
    }
}

int digit_value(char c, int base)
{
    // 99 is above every base used here, so a character that is no digit fails the same comparison
    // as a digit too large for the base: '8' gives -1 in base 8.
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    return d < base ? d : -1;
}

// Writes the low bytes of VALUE through memcpy, so one routine serves signed and unsigned results.
// For numbers, the caller has already narrowed the range to the result's type, so the cut loses
// nothing.
void store(const scan_arg* target, int64_t value)
{
    switch (target->bytes) {
    case 1: {
        uint8_t v = static_cast<uint8_t>(value);
        std::memcpy(target->address, &v, 1);
        break;
    }
    case 2: {
        uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(target->address, &v, 2);
        break;
    }
    case 4: {
        uint32_t v = static_cast<uint32_t>(value);
        std::memcpy(target->address, &v, 4);
        break;
    }
    case 8:
        std::memcpy(target->address, &value, 8);
        break;
    }
}

// Reads one number at *text; false when there is no digit or the value is
// refused.  *value gets the (clamped) value.
bool scan_number(const char** text, unsigned flags, int width, int base, int64_t low, uint64_t high, int64_t* value)
{
    // Works on a copy of the position; *text moves only on success. The minus sign is not counted
    // in the width.
    const char* p = *text;
    bool negative = false;
    if ((flags & scan_minus) && *p == '-') {
        negative = true;
        p++;
    }
    uint64_t magnitude = 0;
    bool overflow = false;
    int digits = 0;
    for (int d; (width < 0 || digits < width) && (d = digit_value(*p, base)) >= 0; p++, digits++) {
        // Tests before multiplying, so magnitude cannot wrap: in base 10 with magnitude
        // 1844674407370955161, a digit 5 still fits and a 6 sets overflow. The loop goes on after
        // an overflow, so a clamped number is still consumed to its last digit.
        if (magnitude > (UINT64_MAX - d) / base)
            overflow = true;
        else
            magnitude = magnitude * base + d;
    }
    // A width of 0, possible through "*", admits no digit and therefore fails here.
    if (digits == 0 || ((flags & scan_full) && width > 0 && digits < width))
        return false;
    // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude 2^63 has no signed
    // 64-bit form. A low of -32768 allows a magnitude of 32768.
    uint64_t limit = negative ? 0 - static_cast<uint64_t>(low) : high;  // the magnitude allowed
    if (low == 0 && negative)
        limit = 0;
    if (overflow || magnitude > limit) {
        if (flags & scan_strict)
            return false;
        magnitude = limit;
    }
    *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    // Checked after clamping, so "-5" read into an unsigned range with "-" and "+" becomes 0 and
    // is refused.
    if ((flags & scan_nonzero) && *value == 0)
        return false;
    *text = p;
    return true;
}

}  // namespace

// Walks the format once, moving TEXT forward as parts match. Results are stored as they are read,
// so a mismatch further on returns nullptr but leaves the earlier results changed.
const char* scan_formatted_v(const char* text, const char* format, scan_args args)
{
    if (!text || !format)
        return nullptr;
    int next = 0;
    int count = args.items ? args.count : 0;
    // Hands out the arguments in order, then nullptr once they run out. A "*" takes its argument
    // before the conversion of the same directive does.
    auto take = [&]() -> const scan_arg* { return next < count ? &args.items[next++] : nullptr; };
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            // A text that ends early fails here too, since its terminator differs from any format
            // character; TEXT is not moved past its end.
            if (*text != *p)
                return nullptr;
            text++;
            p++;
            continue;
        }
        p++;
        unsigned flags = 0;
        // Flags may come in any order and repeat. A zero is taken here, so "%05d" means the
        // full-width flag with width 5. The last four characters tested are accepted without
        // effect.
        for (;; p++) {
            if (*p == '-')
                flags |= scan_minus;
            else if (*p == '+')
                flags |= scan_nonzero;
            else if (*p == '<')
                flags |= scan_strict;
            else if (*p == '0')
                flags |= scan_full;
            else if (*p != '\'' && *p != ' ' && *p != '^' && *p != '>')
                break;
        }
        // -1 means no limit. It also stays when the "*" argument is missing, negative or not a
        // value.
        int width = -1;
        if (*p == '*') {
            const scan_arg* a = take();
            if (a && a->kind == scan_arg::value && a->number >= 0)
                width = a->number > 32767 ? 32767 : static_cast<int>(a->number);
            p++;
        } else if (*p >= '0' && *p <= '9') {
            width = 0;
            // Multiplying stops once the width reaches 32767, so a long run of digits cannot
            // overflow the int.
            for (; *p >= '0' && *p <= '9'; p++)
                width = width < 32767 ? width * 10 + (*p - '0') : 32767;
        }
        int bits = 32;
        // When several size letters are given, the last one decides.
        for (;; p++) {
            if (*p == 'l' || *p == 'q' || *p == 'L')
                bits = 64;
            else if (*p == 'i' || *p == 'h')
                bits = 16;
            else if (*p == 'C')
                bits = 8;
            else
                break;
        }
        char conv = *p;
        // A format that ends inside a directive ends the scan, and what matched so far counts as a
        // success.
        if (!conv)
            break;
        p++;
        int base = conv == 'd' || conv == 'u' ? 10 : conv == 'o' ? 8 : conv == 'x' || conv == 'X' ? 16 : 0;
        if (base) {
            // An argument that is not a result pointer is used up but not written to; the number
            // is still checked against the size letters' range.
            const scan_arg* target = take();
            if (target && target->kind != scan_arg::result)
                target = nullptr;
            int64_t low;
            uint64_t high;
            bit_range(bits, conv == 'd', &low, &high);
            // For "%d" into a uint8_t, the range -2147483648 to 2147483647 meets 0 to 255 and
            // leaves 0 to 255: "300" stores 255, or fails under "<".
            if (target) {  // the narrower of the size letters and the result's type
                int64_t type_low;
                uint64_t type_high;
                bit_range(target->bytes * 8, target->is_signed, &type_low, &type_high);
                if (type_low > low)
                    low = type_low;
                if (type_high < high)
                    high = type_high;
            }
            int64_t value;
            if (!scan_number(&text, flags, width, base, low, high, &value))
                return nullptr;
            if (target)
                store(target, value);
        } else if (conv == 'c') {
            const scan_arg* a = take();
            // The terminator does not count as a character; stepping over it would leave TEXT
            // beyond its end.
            if (!a || !*text)
                return nullptr;
            if (a->kind == scan_arg::value) {
                // Both sides are reduced to a byte, so a signed char passed as -126 matches the
                // text byte 0x82.
                if (static_cast<unsigned char>(*text) != static_cast<unsigned char>(a->number))
                    return nullptr;
            } else {
                store(a, static_cast<unsigned char>(*text));
            }
            text++;
        } else if (conv == '$') {
            if (*text)
                return nullptr;
        } else {
            if (*text != conv)
                return nullptr;
            text++;
        }
    }
    return text;
}
