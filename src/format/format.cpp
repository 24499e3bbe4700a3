// The formatting engine: one pass over a format, writing into a sink (a
// growable buffer, a fixed buffer, a stream, or nothing but a count).
//
// Provides format_alloc_v, format_string_v, format_buffer_v, format_write_v,
// visible_text, parse_decimal, char_width, string_width.
//
// Conversions: d u o x X p c s k K a, any other character stands for itself.
// Flags: "-" left, "0" zero fill, "'" grouping, "+" and " " signs, "<" clamp
// to nines, "^" visible control and high bytes, ">" size units.  Sizes: none
// 32 bits, "h"/"i" 16, "C" 8, "l"/"q"/"L" 64.
#include "format/format.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/sjis.h"

namespace {

// Per-conversion flags, in the order of their characters in "-0'+ <^>".
enum : unsigned {
    flag_unsigned = 0x0010,
    flag_plus = 0x0040,
    flag_left = 0x0080,
    flag_space = 0x0100,
    flag_zero = 0x0200,
    flag_group = 0x0400,
    flag_clamp = 0x0800,
    flag_visible = 0x1000,
    flag_size = 0x2000,
};

struct flag_char {
    char c;
    unsigned bit;
};
constexpr flag_char flag_chars[] = {
    {'-', flag_left}, {'0', flag_zero},  {'\'', flag_group},  {'+', flag_plus},
    {' ', flag_space}, {'<', flag_clamp}, {'^', flag_visible}, {'>', flag_size},
};

inline unsigned flag_bit(char c)
{
    if (c > '>')
        return c == '^' ? unsigned{flag_visible} : 0u;
    for (const flag_char& f : flag_chars)
        if (c == f.c)
            return f.bit;
    return 0;
}

constexpr char size_units[] = "KMGTPEZY";
constexpr int unit_columns = 3;  // " " + unit letter + "B"

enum sink_mode : unsigned char { sink_fixed, sink_growable, sink_stream };

// Where one formatting run puts its characters.  Streams are fed through a
// small staging area so that a line costs one stream_write.
struct format_sink {
    sink_mode mode = sink_fixed;
    bool failed = false;
    bool heap = false;  // growable: buffer came from malloc
    char* buffer = nullptr;
    int capacity = 0;
    int length = 0;  // characters stored (buffers) or produced (streams)
    long (*write)(const void* data, std::size_t size, void* target) = nullptr;
    void* target = nullptr;
    int staged = 0;
    char staging[256];
};

void flush_staging(format_sink& s)
{
    if (s.staged && s.write(s.staging, s.staged, s.target) != s.staged)
        s.failed = true;
    s.staged = 0;
}

// Makes room for NEEDED more bytes and the terminator in a growable buffer.
bool grow(format_sink& s, int needed)
{
    long want = static_cast<long>(s.length) + needed + 1;
    if (want > INT_MAX) {
        errno = ENOMEM;
        return false;
    }
    long capacity = s.capacity;
    while (capacity < want)
        capacity = capacity * 2 > INT_MAX ? INT_MAX : capacity * 2;
    char* block = static_cast<char*>(s.heap ? std::realloc(s.buffer, capacity) : std::malloc(capacity));
    if (!block) {
        errno = ENOMEM;
        return false;
    }
    if (!s.heap)
        std::memcpy(block, s.buffer, s.length);
    s.buffer = block;
    s.heap = true;
    s.capacity = static_cast<int>(capacity);
    return true;
}

// Room for N more bytes: always in streams and growable buffers (unless
// growing fails), in a fixed buffer only before its last byte.
inline bool fits(format_sink& s, int n)
{
    if (s.mode == sink_stream)
        return true;
    if (s.length + n < s.capacity)
        return true;
    if (s.mode == sink_growable && !s.failed) {
        if (grow(s, n))
            return true;
        s.failed = true;
    }
    return false;
}

void put_run(format_sink& s, const char* text, int n)
{
    if (n <= 0 || s.failed)
        return;
    if (s.mode == sink_stream) {
        s.length += n;
        if (!s.target)
            return;
        while (n > 0) {
            int room = static_cast<int>(sizeof s.staging) - s.staged;
            int part = n < room ? n : room;
            std::memcpy(s.staging + s.staged, text, part);
            s.staged += part;
            text += part;
            n -= part;
            if (s.staged == static_cast<int>(sizeof s.staging))
                flush_staging(s);
        }
        return;
    }
    if (!fits(s, n)) {
        if (s.failed)
            return;
        n = s.capacity - 1 - s.length;  // a fixed buffer keeps what fits
        if (n <= 0)
            return;
    }
    std::memmove(s.buffer + s.length, text, n);  // an argument may lie in the buffer itself
    s.length += n;
}

inline void put_char(format_sink& s, char c)
{
    if (s.mode != sink_stream && s.length + 1 < s.capacity) {
        s.buffer[s.length++] = c;
        return;
    }
    put_run(s, &c, 1);
}

void put_fill(format_sink& s, char c, long n)
{
    if (n <= 16) {
        for (; n > 0; n--)
            put_char(s, c);
        return;
    }
    char block[64];
    std::memset(block, c, sizeof block);
    while (n > 0 && !s.failed) {
        int part = n < static_cast<long>(sizeof block) ? static_cast<int>(n) : static_cast<int>(sizeof block);
        put_run(s, block, part);
        n -= part;
    }
}

// One parsed conversion.
struct conversion {
    unsigned flags = 0;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    int bits = 32;       // argument size
};

// Reads the typed argument list; never past its end.
struct arg_reader {
    const format_arg* items;
    int count;
    int next = 0;

    const format_arg* take() { return next < count ? &items[next++] : nullptr; }
    uint64_t integer()
    {
        const format_arg* a = take();
        if (!a || a->kind == format_arg::text)
            return 0;
        return a->value;
    }
    const char* text()
    {
        const format_arg* a = take();
        return a && a->kind == format_arg::text ? static_cast<const char*>(a->address) : nullptr;
    }
    // A width or precision from an argument, bounded as written ones are
    // (32767): a stray value must not ask for gigabytes of fill.
    int star()
    {
        int64_t v = static_cast<int64_t>(integer());
        return v > 32767 ? 32767 : v < -32767 ? -32767 : static_cast<int>(v);
    }
};

// ---- integers ----

// The digits of MAG in BASE, grouped by three with "," when asked, written
// right-aligned ending at END; returns the count of characters.
int make_digits(char* end, uint64_t mag, int base, bool upper, bool group, bool none_for_zero)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    if (mag == 0 && none_for_zero)
        return 0;
    int shift = base == 16 ? 4 : base == 8 ? 3 : 0;
    int in_group = 0;
    do {
        if (group && in_group == 3) {
            *--p = ',';
            in_group = 0;
        }
        if (shift) {
            *--p = digits[mag & (base - 1)];
            mag >>= shift;
        } else {
            *--p = static_cast<char>('0' + mag % 10);
            mag /= 10;
        }
        in_group++;
    } while (mag);
    return static_cast<int>(end - p);
}

// Columns the digits of MAG take (with grouping when asked).
int digits_length(uint64_t mag, bool group)
{
    int n = 1;
    while (mag >= 10) {
        mag /= 10;
        n++;
    }
    return group ? n + (n - 1) / 3 : n;
}

// Writes one integer: sign, padding, zero fill (grouped when asked), digits,
// clamped to nines with "<" when they do not fit the width.
void put_integer(format_sink& s, conversion c, bool negative, uint64_t mag, int base, bool upper)
{
    char sign = 0;
    if (!(c.flags & flag_unsigned)) {
        if (negative)
            sign = '-';
        else if (c.flags & flag_plus)
            sign = '+';
        else if (c.flags & flag_space)
            sign = ' ';
    }
    int width = c.width;
    if (sign && width >= 0)
        width--;
    int precision = c.precision;
    if ((c.flags & flag_zero) && precision < 0)
        precision = width;
    bool group = c.flags & flag_group;

    char buffer[48];
    char* end = buffer + sizeof buffer;
    int n = make_digits(end, mag, base, upper, group, precision == 0);
    const char* digits = end - n;

    int written = 0;
    int fill_to = precision > n ? precision : n;
    if ((c.flags & flag_clamp) && width >= 0 && fill_to > width)
        fill_to = width > n ? width : n;  // zero fill never pushes the digits out of the field
    if (!(c.flags & flag_left) && width > fill_to) {
        put_fill(s, ' ', width - fill_to);
        written += width - fill_to;
    }
    if (sign)
        put_char(s, sign);
    for (int k = fill_to; k > n; k--) {
        char f = '0';
        if (group && k % 4 == 0)
            f = k == fill_to ? ' ' : ',';
        put_char(s, f);
        written++;
    }
    int room = width - written;
    if ((c.flags & flag_clamp) && width >= 0 && n > room) {
        // Too wide: the rightmost ROOM positions of the pattern, all nines.
        for (const char* p = end - room; p < end; p++)
            put_char(s, *p == ',' ? (p == end - room ? ' ' : ',') : '9');
        written += room > 0 ? room : 0;
    } else {
        put_run(s, digits, n);
        written += n;
    }
    if ((c.flags & flag_left) && width > written)
        put_fill(s, ' ', width - written);
}

// Size mode: scales the value by 1024 until it fits the width with a unit,
// showing a fraction of the last unit when there is room for it.
void put_size(format_sink& s, conversion c, bool negative, uint64_t mag)
{
    bool kilobytes = c.flags & flag_clamp;
    int unit = kilobytes ? 1 : 0;
    uint64_t remainder = 0;
    bool group = c.flags & flag_group;
    int sign = negative || (!(c.flags & flag_unsigned) && (c.flags & (flag_plus | flag_space))) ? 1 : 0;
    int width = c.width;
    auto measured = [&] { return digits_length(mag, group) + sign; };
    if (width >= 6) {
        while (measured() > width - (unit ? unit_columns : 0) && unit < static_cast<int>(sizeof size_units) - 1) {
            remainder = mag % 1024;
            mag /= 1024;
            unit++;
        }
    }
    conversion part = c;
    part.flags = (c.flags & ~flag_size) | flag_clamp;
    int len = measured();
    if (!kilobytes && unit > 0 && width >= len + 1 + 1 + unit_columns) {
        part.width = len;
        part.flags &= ~flag_left;
        put_integer(s, part, negative, mag, 10, false);
        put_char(s, '.');
        int thousandths = static_cast<int>(remainder * 1000 / 1024);
        char fraction[3] = {char('0' + thousandths / 100), char('0' + thousandths / 10 % 10), char('0' + thousandths % 10)};
        int places = width - len - 1 - unit_columns;
        for (int i = 0; i < places; i++)
            put_char(s, i < 3 ? fraction[i] : '0');
    } else {
        part.width = unit && width >= 0 ? (width > unit_columns ? width - unit_columns : 0) : width;
        put_integer(s, part, negative, mag, 10, false);
    }
    if (unit) {
        char text[3] = {' ', size_units[unit - 1], 'B'};
        put_run(s, text, 3);
    }
}

// ---- strings ----

// The visible form of one byte that is not shown as itself: "^" and a
// letter for a control byte, "\" and three octal digits for a high byte.
int visible_form(unsigned char b, char* out)
{
    if (is_control_byte(b)) {
        out[0] = '^';
        out[1] = static_cast<char>((b + 0x40) & 0x7F);
        return 2;
    }
    out[0] = '\\';
    out[1] = static_cast<char>('0' + (b >> 6));
    out[2] = static_cast<char>('0' + ((b >> 3) & 7));
    out[3] = static_cast<char>('0' + (b & 7));
    return 4;
}

// Writes TEXT (N bytes at most) in a field: never half a double-byte
// character; with "^" control and high bytes in their visible forms.
void put_text(format_sink& s, conversion c, const char* text, int n)
{
    bool visible = c.flags & flag_visible;
    long length = 0;
    if (visible) {
        for (int i = 0; i < n;) {
            int bytes, columns;
            char_width(text, i, &bytes, &columns);
            if (i + bytes > n)
                bytes = 1, columns = 4;
            length += columns;
            i += bytes;
        }
    } else {
        length = n;
    }
    if (c.precision >= 0 && c.precision < length)
        length = c.precision;
    long width = c.width;
    if (!(c.flags & flag_left) && width > length)
        put_fill(s, ' ', width - length);

    if (!visible) {
        // Bytes are columns: copy the longest run that ends on a character
        // boundary, and a blank for a character cut in two.
        long limit = length;
        if (s.mode == sink_fixed && s.capacity - 1 - s.length < limit)
            limit = s.capacity - 1 - s.length;
        long i = limit;
        if (limit < n) {
            i = 0;
            while (i < limit) {
                int step = is_double_byte(text + i) ? 2 : 1;
                if (i + step > limit)
                    break;
                i += step;
            }
        }
        put_run(s, text, static_cast<int>(i));
        if (i < length)
            put_char(s, ' ');
    } else {
        long left = length;
        for (int i = 0; left > 0 && i < n && !s.failed;) {
            unsigned char b = static_cast<unsigned char>(text[i]);
            if (i + 1 < n && is_double_byte(text + i)) {
                if (left < 2 || !fits(s, 2)) {
                    put_char(s, ' ');
                    break;
                }
                put_run(s, text + i, 2);
                i += 2;
                left -= 2;
            } else if (visible && (is_control_byte(b) || ((b & 0x80) && !is_kana_byte(b)))) {
                char form[4];
                int k = visible_form(b, form);
                put_run(s, form, k < left ? k : static_cast<int>(left));
                left -= k;
                i++;
            } else {
                put_char(s, static_cast<char>(b));
                i++;
                left--;
            }
        }
    }
    if ((c.flags & flag_left) && width > length)
        put_fill(s, ' ', width - length);
}

// ---- the format loop ----

void run_format(format_sink& s, const char* format, format_args args)
{
    arg_reader in{args.items, args.items ? args.count : 0};
    const char* p = format;
    while (*p && !s.failed) {
        if (*p != '%') {
            const char* q = p;
            while (*q && *q != '%')
                q++;
            put_run(s, p, static_cast<int>(q - p));
            p = q;
            continue;
        }
        p++;
        conversion c;
        for (unsigned bit; (bit = flag_bit(*p)) != 0; p++)
            c.flags |= bit;
        int index = 0;
        if (*p == '*') {
            c.width = in.star();
            p++;
        } else {
            c.width = parse_decimal(p, &index);
            p += index;
        }
        if (c.width < 0)
            c.width = -1;
        if (*p == '.') {
            p++;
            if (*p == '*') {
                c.precision = in.star();
                p++;
            } else {
                index = 0;
                c.precision = parse_decimal(p, &index);
                p += index;
            }
            if (c.precision < 0)
                c.precision = 0;
        }
        for (;; p++) {
            if (*p == 'l' || *p == 'q' || *p == 'L')
                c.bits = 64;
            else if (*p == 'i' || *p == 'h')
                c.bits = 16;
            else if (*p == 'C')
                c.bits = 8;
            else
                break;
        }
        char conv = *p;
        if (!conv)
            break;
        p++;
        switch (conv) {
        case 'd':
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            if (conv != 'd')
                c.flags |= flag_unsigned;
            uint64_t raw = in.integer();
            bool negative = false;
            uint64_t mag;
            if (conv == 'd') {
                int64_t v = static_cast<int64_t>(raw << (64 - c.bits)) >> (64 - c.bits);
                negative = v < 0;
                mag = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            } else {
                mag = c.bits == 64 ? raw : raw & ((uint64_t{1} << c.bits) - 1);
            }
            int base = conv == 'o' ? 8 : conv == 'd' || conv == 'u' ? 10 : 16;
            if ((c.flags & flag_size) && base == 10)
                put_size(s, c, negative, mag);
            else
                put_integer(s, c, negative, mag, base, conv == 'X');
            break;
        }
        case 'p': {
            const format_arg* a = in.take();
            uint64_t v = !a ? 0 : a->kind == format_arg::integer ? a->value : reinterpret_cast<uintptr_t>(a->address);
            put_run(s, "0x", 2);
            c.flags |= flag_unsigned;
            put_integer(s, c, false, v, 16, false);
            break;
        }
        case 'c': {
            char ch[2] = {static_cast<char>(in.integer()), '\0'};
            put_text(s, c, ch, 1);
            break;
        }
        case 's':
        case 'k':
        case 'K':
        case 'a': {
            const char* text = in.text();
            if (!text)
                text = "(null)";
            std::size_t n = std::strlen(text);
            put_text(s, c, text, n > INT_MAX ? INT_MAX : static_cast<int>(n));
            break;
        }
        default:
            put_char(s, conv);
            break;
        }
    }
    if (s.mode == sink_stream && s.target && !s.failed)
        flush_staging(s);
}

// Runs a format into a growable buffer that starts on the stack; *heap_out
// gets the heap block when one was needed (the caller frees it).
int run_growable(format_sink& s, char* stack, int stack_size, const char* format, format_args args)
{
    s.mode = sink_growable;
    s.buffer = stack;
    s.capacity = stack_size;
    run_format(s, format, args);
    if (s.failed) {
        if (s.heap)
            std::free(s.buffer);
        return -1;
    }
    s.buffer[s.length] = '\0';
    return s.length;
}

}  // namespace

int parse_decimal(const char* text, int* index)
{
    int i = *index;
    if (text[i] < '0' || text[i] > '9')
        return -1;
    long value = 0;
    for (; text[i] >= '0' && text[i] <= '9'; i++)
        if (value <= 32767)
            value = value * 10 + (text[i] - '0');
    *index = i;
    return value > 32767 ? -1 : static_cast<int>(value);
}

void char_width(const char* text, int index, int* bytes, int* columns)
{
    unsigned char b = static_cast<unsigned char>(text[index]);
    if (is_lead_byte(b) && is_trail_byte(static_cast<unsigned char>(text[index + 1]))) {
        *bytes = 2;
        *columns = 2;
        return;
    }
    *bytes = 1;
    if (is_kana_byte(b))
        *columns = 1;
    else if (is_control_byte(b))
        *columns = 2;
    else if (b & 0x80)
        *columns = 4;
    else
        *columns = 1;
}

int string_width(const char* text)
{
    int width = 0;
    for (int i = 0; text[i];) {
        int bytes, columns;
        char_width(text, i, &bytes, &columns);
        width += columns;
        i += bytes;
    }
    return width;
}

int format_alloc_v(char** result, const char* format, format_args args)
{
    if (!result || !format) {
        if (result)
            *result = nullptr;
        errno = EINVAL;
        return -1;
    }
    *result = nullptr;
    char stack[256];
    format_sink s;
    int n = run_growable(s, stack, sizeof stack, format, args);
    if (n < 0)
        return -1;
    char* block = s.heap ? s.buffer : static_cast<char*>(std::malloc(n + 1));
    if (!block) {
        errno = ENOMEM;
        return -1;
    }
    if (!s.heap)
        std::memcpy(block, stack, n + 1);
    *result = block;
    return n;
}

int format_string_v(std::string& result, const char* format, format_args args)
{
    if (!format) {
        errno = EINVAL;
        return -1;
    }
    char stack[256];
    format_sink s;
    int n = run_growable(s, stack, sizeof stack, format, args);
    if (n < 0)
        return -1;
    result.assign(s.buffer, n);
    if (s.heap)
        std::free(s.buffer);
    return n;
}

int format_buffer_v(char* buffer, int size, const char* format, format_args args)
{
    if (size < 0 || !format || (size > 0 && !buffer)) {
        errno = EINVAL;
        return -1;
    }
    format_sink s;
    s.mode = sink_fixed;
    s.buffer = buffer;
    s.capacity = size;
    run_format(s, format, args);
    if (size > 0)
        buffer[s.length] = '\0';
    return s.length;
}

int format_write_v(long (*write)(const void* data, std::size_t size, void* target), void* target,
                   const char* format, format_args args)
{
    if (!format) {
        errno = EINVAL;
        return -1;
    }
    format_sink s;
    s.mode = sink_stream;
    s.write = write;
    s.target = target;
    run_format(s, format, args);
    return s.failed ? -1 : s.length;
}

std::string visible_text(const char* text)
{
    std::string shown;
    format_string(shown, "%^s", text);
    return shown;
}
