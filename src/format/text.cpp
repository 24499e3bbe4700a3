// The text helpers of text.h.
#include "format/text.h"

#include <cerrno>
#include <cstring>

#include "format/format.h"
#include "host/sjis.h"

namespace {

// Shift JIS lead bytes lie above 0x7F and would be negative where char is signed, so comparisons
// and range tests go through unsigned values.
inline unsigned char byte_at(const char* s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

}  // namespace

char* copy_string(char* to, const char* from)
{
    std::size_t n = std::strlen(from);
    std::memcpy(to, from, n + 1);
    return to + n;
}

int copy_bounded(char* to, std::size_t size, const char* from)
{
    // With no room even for a terminator nothing is written, and SIZE - 1 below would wrap around
    // to a huge limit.
    if (size == 0) {
        errno = ERANGE;
        return -1;
    }
    std::size_t n = std::strlen(from);
    if (n < size) {
        std::memcpy(to, from, n + 1);
        return static_cast<int>(n);
    }
    // One byte stays reserved for the terminator. With SIZE 4 and two double-byte characters, n is
    // 4 and does not fit; cut_bytes with limit 3 gives 2, so TO receives one whole character.
    copy_prefix(to, from, cut_bytes(from, size - 1));
    errno = ERANGE;
    return -1;
}

char* copy_prefix(char* to, const char* from, std::size_t n)
{
    std::size_t i = 0;
    for (; i < n && from[i]; i++)
        to[i] = from[i];
    to[i] = '\0';
    return to + i;
}

char* upper_case(char* text)
{
    for (std::size_t i = 0; text[i]; i++) {
        // A second byte can have the value of an ASCII letter; folding it would turn the character
        // into another one.
        if (is_double_byte(text + i))
            i++;
        else
            text[i] = upper_byte(text[i]);
    }
    return text;
}

char* lower_case(char* text)
{
    for (std::size_t i = 0; text[i]; i++) {
        if (is_double_byte(text + i))
            i++;
        else
            text[i] = lower_byte(text[i]);
    }
    return text;
}

int compare_ignore_case(const char* a, const char* b, std::size_t n)
{
    bool second = false;  // a[i] is the second byte of a double-byte character
    for (std::size_t i = 0; i < n; i++) {
        unsigned char x = byte_at(a, i), y = byte_at(b, i);
        if (!second) {
            x = static_cast<unsigned char>(upper_byte(static_cast<char>(x)));
            y = static_cast<unsigned char>(upper_byte(static_cast<char>(y)));
        }
        if (x != y)
            return x - y;
        if (!x)
            return 0;
        // No byte below 80h leads a double-byte character: most names need no test.
        second = !second && x >= 0x80 && is_lead_byte(x) && i + 1 < n && is_trail_byte(byte_at(a, i + 1));
    }
    return 0;
}

int compare_ignore_case(const char* a, const char* b)
{
    return compare_ignore_case(a, b, static_cast<std::size_t>(-1));
}

bool equal_ignore_case(const char* a, const char* b)
{
    return compare_ignore_case(a, b) == 0;
}

bool equal_ignore_case(const char* a, std::size_t a_length, const char* b, std::size_t b_length)
{
    if (a_length != b_length)
        return false;
    bool second = false;
    for (std::size_t i = 0; i < a_length; i++) {
        char x = a[i], y = b[i];
        if (second ? x != y : upper_byte(x) != upper_byte(y))
            return false;
        second = !second && is_lead_byte(byte_at(a, i)) && i + 1 < a_length && is_trail_byte(byte_at(a, i + 1));
    }
    return true;
}

bool is_second_byte(const char* text, std::size_t index)
{
    for (std::size_t i = 0; i < index && text[i]; i++)
        if (is_double_byte(text + i)) {
            // For the bytes 83 5C and INDEX 1, the pair at 0 moves i to 1, which is INDEX. A lead
            // byte at INDEX ends the loop first and gives false.
            if (++i == index)
                return true;
        }
    return false;
}

const char* find_character(const char* text, char c)
{
    for (; *text; text++) {
        if (*text == c)
            return text;
        if (is_double_byte(text))
            text++;
    }
    return nullptr;
}

const char* find_last_character(const char* text, char c)
{
    const char* last = nullptr;
    for (; *text; text++) {
        if (*text == c)
            last = text;
        else if (is_double_byte(text))
            text++;
    }
    return last;
}

std::size_t cut_bytes(const char* text, std::size_t n)
{
    std::size_t i = 0;
    while (i < n && text[i]) {
        std::size_t step = is_double_byte(text + i) ? 2 : 1;
        // A pair that would straddle the limit is left out whole, so the result may be N - 1.
        if (i + step > n)
            break;
        i += step;
    }
    return i;
}

std::size_t cut_columns(const char* text, int columns, int* used)
{
    std::size_t i = 0;
    int width = 0;
    while (text[i]) {
        int bytes, w;
        char_width(text + i, 0, &bytes, &w);
        // A character too wide for the remaining columns ends the prefix: with COLUMNS 3 and
        // widths 2 and 2, *used becomes 2.
        if (width + w > columns)
            break;
        width += w;
        i += bytes;
    }
    if (used)
        *used = width;
    return i;
}
