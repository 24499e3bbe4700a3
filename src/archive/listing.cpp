// The archive listing parser: escapes, the format language and its scores,
// the candidate formats, and the whole listing with implied directories.
#include "archive/listing.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "archive/launchers.h"
#include "format/path_syntax.h"
#include "format/text.h"
#include "host/clock.h"
#include "host/sjis.h"
#include "lineedit/dialogs.h"
#include "shell/expand/expand.h"

namespace {

// ---------------------------------------------------------------------------
// Tables of the field letters.

constexpr const char* month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* weekday_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* morning_markers[] = {"AM", "a.m."};
constexpr const char* afternoon_markers[] = {"PM", "p.m."};

struct type_letter {
    char letter;
    unsigned type;
};
constexpr type_letter type_letters[] = {
    {'d', 0x4000}, {'b', 0x6000}, {'c', 0x2000}, {'l', 0xA000}, {'s', 0xC000}, {'p', 0x1000},
};
// Characters that may stand before the nine permission places without naming a type; the type
// found so far is then kept.
constexpr const char attribute_prefixes[] = "-VMNLhC";

constexpr unsigned type_mask = 0xF000;
constexpr unsigned type_regular = 0x8000;
constexpr unsigned type_directory = 0x4000;
constexpr unsigned type_symlink = 0xA000;
constexpr unsigned type_fifo = 0x1000;
constexpr unsigned type_char_device = 0x2000;
constexpr unsigned type_block_device = 0x6000;

// One above 255, the highest score match_format accepts, so that it compares as worse than any
// real score.
constexpr int no_match = 256;

// The built-in formats, tried when none of the launcher's fits.
constexpr const char* builtin_formats[] = {
    "%*f\n%s %x %x %y-%m-%d %t %a",
    " %*f\n%s %x %x %d-%m-%y %t %a",
    "%a %u/%g %s %m %d %t %y %*f",
    "%a %u/%g %s %y-%m-%d %t %*f",
    "%a %l %u %g %s %m %d %{yt} %*f",
    "%a %u/%g %s %m %d %y %t %*f",
    " %s %y-%m-%d %t %*f",
    " %s %x %x %x %y-%m-%d %t %*f",
    " %s %x %x %d %m %y %t %*f",
    "%1x %12f %s %x %x %y-%m-%d %t %a",
    " %f %s %x %x %d-%m-%y %t %a",
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

int type_of_letter(char c)
{
    char lower = lower_byte(c);
    for (const type_letter& t : type_letters)
        if (t.letter == lower)
            return static_cast<int>(t.type);
    return -1;
}

// A whole field of decimal digits: its value, or -1.
long decimal_field(const std::string& f)
{
    // Nine digits at most keep the value below 1000000000, which fits a 32-bit int, so callers can
    // cast it without a range check.
    if (f.empty() || f.size() > 9)
        return -1;
    long n = 0;
    for (char c : f) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Only the first three letters are compared, so "Mar" and "march" both give 2. Shorter fields are
// refused because three characters are read.
int name_index(const std::string& f, const char* const* names, int count)
{
    if (f.size() < 3)
        return -1;
    for (int i = 0; i < count; ++i)
        if (equal_ignore_case(f.c_str(), 3, names[i], 3))
            return i;
    return -1;
}

// A morning (0) or afternoon (1) marker making up all of TEXT, or -1.
int marker_of(const char* text, std::size_t length)
{
    for (const char* m : morning_markers)
        if (equal_ignore_case(text, length, m, std::strlen(m)))
            return 0;
    for (const char* m : afternoon_markers)
        if (equal_ignore_case(text, length, m, std::strlen(m)))
            return 1;
    return -1;
}

// What a match has found so far.
struct match {
    // Fields such as name, mode and size are written straight into the caller's entry. The members
    // below hold what complete_entry must still combine into a time or a device number; -1 means
    // not seen.
    file_entry& entry;
    bool have_name = false;
    bool hard_link = false;  // the attribute string began with "h"
    int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1, half = -1;
    long major = -1, minor = -1;
};

// small_problem still counts as a success in match_format, but it costs a point when no letter of
// the same group succeeded without one.
enum letter_result { failed, succeeded, small_problem };

// Permission strings of nine places and more.
letter_result permission_string(match& m, const std::string& f)
{
    std::size_t n = f.size();
    // The caller passes nine characters or more. P is the start of the last nine; in "drwxr-xr-x"
    // the "d" just before them gives the type.
    const char* p = f.c_str() + n - 9;
    unsigned mode = m.entry.st_mode & type_mask;
    if (n > 9) {
        char before = p[-1];
        if (!std::strchr(attribute_prefixes, before)) {
            int type = type_of_letter(before);
            if (type < 0)
                return failed;
            mode = static_cast<unsigned>(type);
        }
        m.hard_link = before == 'h';
    }
    static constexpr char letters[] = "rwx";
    // The bit moves right one place per character, from 0400 for the owner's read to 0001 for the
    // last execute, so "rwxr-xr-x" gives 0755.
    for (int i = 0; i < 9; ++i) {
        char c = p[i];
        unsigned bit = 0400u >> i;
        if (c == '-')
            continue;
        if (lower_byte(c) == letters[i % 3]) {
            mode |= bit;
            continue;
        }
        if (i % 3 != 2)
            return failed;
        // The set-user, set-group and sticky marks share the three execute places. A small letter
        // means the execute bit is set as well, a capital that it is not: "rwsr-xr-x" gives 04755
        // and "rwxrwxrwT" gives 01776.
        unsigned special = i == 2 ? 0x800 : i == 5 ? 0x400 : 0x200;
        char set = i == 8 ? 't' : 's';
        if (c == set)
            mode |= special | bit;
        else if (c == upper_byte(set))
            mode |= special;
        else
            return failed;
    }
    m.entry.st_mode = mode;
    return succeeded;
}

// DOS-style attribute letters, read from the end.
letter_result dos_attributes(match& m, const std::string& f)
{
    unsigned type = m.entry.st_mode & type_mask;
    unsigned permissions = 0666;
    unsigned extra = 0;
    // Of several type letters the leftmost wins, since it is read last. "dr" removes the write
    // bits, leaving 0444, and the directory step below makes it 0555. An empty field succeeds with
    // 0666 and the type as it was.
    for (std::size_t i = f.size(); i-- > 0;) {
        char c = lower_byte(f[i]);
        int t = type_of_letter(c);
        if (t >= 0)
            type = static_cast<unsigned>(t);
        else if (c == 'v')
            type = type_fifo;
        else if (c == 'o' || c == 'r')
            permissions &= ~0222u;
        else if (c == 'h')
            permissions &= ~0444u;
        else if (c == 'a')
            extra |= 0x200;
        else if (!(c == ' ' || c == '.' || c == '-' || c == 'w'))
            return failed;
    }
    // Without the owner's execute bit complete_entry would flag the directory as neither writable
    // nor executable.
    if (type == type_directory)
        permissions |= 0111;
    m.entry.st_mode = type | permissions | extra;
    return succeeded;
}

letter_result size_field(match& m, const std::string& f)
{
    // A dash stands for no size: the field fits and st_size is left alone.
    if (f == "-")
        return succeeded;
    const char* p = f.c_str();
    if (*p < '0' || *p > '9')
        return failed;
    int64_t whole = 0;
    while (*p >= '0' && *p <= '9')
        whole = whole * 10 + (*p++ - '0');
    int64_t fraction = 0, scale = 1;
    if (*p == '.' && p[1] >= '0' && p[1] <= '9') {
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            // Fraction digits after the ninth are read but not used. FRACTION thus stays below
            // 1000000000, and its product with the largest unit fits in 64 bits.
            if (scale < 1000000000) {
                fraction = fraction * 10 + (*p - '0');
                scale *= 10;
            }
        }
    }
    int64_t unit = 1;
    switch (upper_byte(*p)) {
    case 'K': unit = 1024; break;
    case 'M': unit = 1048576; break;
    case 'G': unit = 1073741824; break;
    }
    // The unit letter may be followed by "B". "1.5K" gives 1024 + (5 * 1024 + 5) / 10 = 1536. Text
    // left after that, or after a number without a unit, keeps the size but makes a small problem.
    if (unit > 1) {
        ++p;
        if (upper_byte(*p) == 'B')
            ++p;
    }
    // The fraction's share of the unit, rounded to the nearest byte.
    m.entry.st_size = whole * unit + (fraction * unit + scale / 2) / scale;
    return *p ? small_problem : succeeded;
}

// Reads "H:MM", optionally ":SS" and a closing marker. A bad hour or a missing ":" fails; anything
// wrong after the ":" keeps the hour, puts minute and second at 0 and reports a small problem.
letter_result time_field(match& m, const std::string& f)
{
    const char* p = f.c_str();
    int hour = 0, digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 3)
        hour = hour * 10 + (*p++ - '0'), ++digits;
    if (!digits || *p != ':' || hour > 23)
        return failed;
    ++p;
    const char* rest = p;
    int minute = -1, second = 0;
    // Takes exactly two digits and moves P past them; -1 when they are not digits or exceed LIMIT.
    // P is left in place when there are no two digits.
    auto two = [&](int limit) {
        if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
            return -1;
        int v = (p[0] - '0') * 10 + (p[1] - '0');
        p += 2;
        return v <= limit ? v : -1;
    };
    minute = two(59);
    bool well_formed = minute >= 0;
    if (well_formed && *p == ':') {
        ++p;
        // 60 is allowed for a leap second.
        second = two(60);
        well_formed = second >= 0;
    }
    int half = -1;
    if (well_formed && *p) {
        half = marker_of(p, std::strlen(p));
        well_formed = half >= 0;
    } else if (!well_formed) {
        // A marker may still close a malformed minute part.
        const char* end = rest + std::strlen(rest);
        // marker_of must match the whole tail, so each later start is tried until the tail is just
        // the marker. For "10:5pm" the tail "pm" is found, and the time becomes 22:00.
        for (const char* q = rest; q < end; ++q)
            if (marker_of(q, static_cast<std::size_t>(end - q)) >= 0) {
                half = marker_of(q, static_cast<std::size_t>(end - q));
                break;
            }
    }
    m.hour = hour;
    // Stored only when found, so that a marker already read by "%p" is not wiped out.
    if (half >= 0)
        m.half = half;
    if (!well_formed) {
        m.minute = m.second = 0;
        return small_problem;
    }
    m.minute = minute;
    m.second = second;
    return succeeded;
}

// One letter applied to the trimmed field F.
letter_result apply_letter(match& m, char letter, const std::string& f, bool group_matched)
{
    long n;
    switch (letter) {
    case 'x':
    case 'u':
    case 'g':
        return succeeded;
    case 'f': {
        if (f.empty())
            return failed;
        std::string name = f;
        // Names are held with "\" between components, which complete_entry and read_listing look
        // for. Both bytes of a double-byte character are passed over together.
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (i + 1 < name.size() && is_double_byte(name.c_str() + i))
                ++i;
            else if (name[i] == '/')
                name[i] = '\\';
        }
        m.entry.name = std::move(name);
        m.have_name = true;
        return succeeded;
    }
    case 'L':
        // In a group this letter acts as the fallback: with "%{dL}" a field that reads as a day
        // leaves the type alone, while any other field makes the entry a symbolic link. Standing
        // alone it sets the type every time.
        if (!group_matched)
            m.entry.st_mode = type_symlink | (m.entry.st_mode & ~type_mask);
        return succeeded;
    case 'a':
        return f.size() >= 9 ? permission_string(m, f) : dos_attributes(m, f);
    case 'l':
        if ((n = decimal_field(f)) < 0)
            return failed;
        m.entry.st_nlink = static_cast<int>(n);
        return succeeded;
    case 's':
        return size_field(m, f);
    case 'b':
    case 'B':
        if ((n = decimal_field(f)) < 0)
            return failed;
        (letter == 'b' ? m.minor : m.major) = n;
        return succeeded;
    case 'y':
        if ((n = decimal_field(f)) < 0)
            return failed;
        // Short years are completed: 24 gives 2024, 99 gives 1999, and 124, a count from 1900,
        // gives 2024. Values from 1900 up are kept.
        m.year = static_cast<int>(n < 70 ? 2000 + n : n < 1900 ? 1900 + n : n);
        return succeeded;
    case 'm':
        if ((n = decimal_field(f)) >= 1 && n <= 12) {
            m.month = static_cast<int>(n);
            return succeeded;
        }
        // N is negative only when the field was not a number, so "0" and "13" fail here and are
        // not looked up as names.
        if (n < 0 && (n = name_index(f, month_names, 12)) >= 0) {
            m.month = static_cast<int>(n) + 1;
            return succeeded;
        }
        return failed;
    case 'd':
        if ((n = decimal_field(f)) < 1 || n > 31)
            return failed;
        m.day = static_cast<int>(n);
        return succeeded;
    case 'w':
        // The weekday is checked but not stored; the date comes from the other fields.
        return name_index(f, weekday_names, 7) >= 0 ? succeeded : failed;
    case 't':
        return time_field(m, f);
    case 'p': {
        int half = marker_of(f.c_str(), f.size());
        if (half < 0)
            return failed;
        m.half = half;
        return succeeded;
    }
    }
    return failed;
}

// Must list each letter that apply_letter handles: match_format rejects a format with any other
// letter before apply_letter is called.
constexpr char field_letters[] = "xfLalugsbBymdwtp";

// The text of a field from POS: WIDTH characters (0: none given, -1: "*"),
// else up to STOP (0: a blank or TAB), never past the line's end.
std::size_t field_end(const char* text, std::size_t pos, int width, char stop)
{
    std::size_t line_end = pos;
    while (text[line_end] && text[line_end] != '\n')
        ++line_end;
    if (width < 0)
        return line_end;
    // A width counts raw characters, blanks included, so "%12f" can take a name with blanks in it;
    // a shorter line just ends the field early.
    if (width > 0)
        return pos + static_cast<std::size_t>(width) < line_end ? pos + static_cast<std::size_t>(width) : line_end;
    // With a stop character blanks do not end the field. In "%u/%g" the first field runs to the
    // "/", or to the end of the line if there is none.
    std::size_t end = pos;
    while (end < line_end && (stop ? text[end] != stop : !is_blank(text[end])))
        ++end;
    return end;
}

// The blank costs of a raw field, and the field trimmed.
int trim_field(const char* from, std::size_t length, std::string& out)
{
    std::size_t a = 0, b = length;
    while (a < b && is_blank(from[a]))
        ++a;
    while (b > a && is_blank(from[b - 1]))
        --b;
    // Leading blanks cost 1 in all, each run of blanks inside the field costs 5, and trailing
    // blanks are free: " a b" costs 6. The look at from[i - 1] stays inside the field because
    // from[a] is never a blank.
    int cost = a > 0 ? 1 : 0;
    for (std::size_t i = a; i < b; ++i)
        if (is_blank(from[i]) && !is_blank(from[i - 1]))
            cost += 5;
    out.assign(from + a, b - a);
    return cost;
}

// The character that ends a field without a width: the format's next
// character when it is neither blank nor the start of a directive.
char stop_character(const char* f)
{
    // Here 0 tells field_end to stop at a blank. A following "%%" stands for a literal "%", so
    // that character ends the field; any other directive gives 0.
    if (!*f || is_blank(*f))
        return 0;
    if (*f == '%')
        return f[1] == '%' ? '%' : 0;
    return *f;
}

// The local-time conversion is slow (the zone is read again each time), and
// a listing's members mostly share their hours: the start of the last hour
// converted is kept, and today's date for a minute.  A listing begins with
// both forgotten (the zone may have changed).
struct local_time_cache {
    int year = -1, month = 0, day = 0, hour = 0;
    int64_t hour_start = 0;
    int64_t today_minute = -1;
    host::local_time today;
} time_cache;

// Only the start of the hour is converted; minutes and seconds are added to it, so members that
// share the hour cost one conversion. This relies on the zone's offset staying the same within the
// hour.
int64_t local_time_value(const host::local_time& when)
{
    local_time_cache& c = time_cache;
    if (c.year != when.year || c.month != when.month || c.day != when.day || c.hour != when.hour) {
        host::local_time start = when;
        start.minute = start.second = 0;
        int64_t t = 0;
        if (host::time_of_local(start, &t) < 0) {
            // An hour the clocks skip over: converted whole, never kept.
            c.year = -1;
            // A time that cannot be converted even whole becomes 0.
            return host::time_of_local(when, &t) == 0 ? t : 0;
        }
        c.year = when.year, c.month = when.month, c.day = when.day, c.hour = when.hour;
        c.hour_start = t;
    }
    return c.hour_start + when.minute * 60 + when.second;
}

const host::local_time& local_today()
{
    int64_t now = host::time_now();
    // today_minute starts at -1, which no current time gives, so the first call after
    // listing_begin converts.
    if (now / 60 != time_cache.today_minute) {
        host::local_time_of(now, &time_cache.today);
        time_cache.today_minute = now / 60;
    }
    return time_cache.today;
}

// After the match: the type, flags, device size, date and time.
void complete_entry(match& m)
{
    file_entry& e = m.entry;
    // The type is settled first because the name, the flags and the meaning of st_size below
    // depend on it. A mode without type bits means that no field named one.
    if (!(e.st_mode & type_mask))
        e.st_mode |= type_regular;
    unsigned type = e.st_mode & type_mask;
    // A link line's name stops where its target is shown.
    const char* arrow = type == type_symlink ? " -> " : m.hard_link ? " link to " : nullptr;
    // This cut comes before the test for a trailing separator: a link shown as "a -> b/" must
    // become "a" first, or the target's separator would turn the link into a directory.
    if (arrow) {
        std::size_t at = e.name.find(arrow);
        if (at != std::string::npos && at > 0)
            e.name.erase(at);
    }
    // A name ending in a separator is a directory.
    if (e.name.size() > 1 && e.name.back() == '\\') {
        while (e.name.size() > 1 && e.name.back() == '\\' && !is_second_byte(e.name.c_str(), e.name.size() - 1))
            e.name.pop_back();
        e.st_mode = type_directory | (e.st_mode & ~type_mask);
        type = type_directory;
    }
    e.flags = 0;
    if (type == type_directory)
        e.flags |= entry_directory;
    else if (type == type_symlink)
        e.flags |= entry_symlink;
    else if (type != type_regular)
        e.flags |= entry_special;
    // Devices have no size, so st_size carries the device number: "8,1" read by "%B,%b" gives 8 *
    // 256 + 1 = 2049.
    if ((type == type_char_device || type == type_block_device) && m.major >= 0)
        e.st_size = m.major * 256 + (m.minor >= 0 ? m.minor : 0);

    host::local_time when;
    // Without both a month and a day the year becomes 1970, even if one was read, and the missing
    // part becomes 1.
    if (m.month < 0 || m.day < 0) {
        when.year = 1970;
    } else if (m.year >= 0) {
        when.year = m.year;
    } else {
        const host::local_time& today = local_today();
        when.year = today.year;
        // A date without a year is taken as the latest one not after today. On 5 March, "Mar 5" is
        // this year and "Mar 6" is last year.
        if (m.month > today.month || (m.month == today.month && m.day > today.day))
            --when.year;
    }
    when.month = m.month < 0 ? 1 : m.month;
    when.day = m.day < 0 ? 1 : m.day;
    when.hour = m.hour < 0 ? 0 : m.hour;
    when.minute = m.minute < 0 ? 0 : m.minute;
    when.second = m.second < 0 ? 0 : m.second;
    // The remainder makes 12 the first hour of its half: 12 PM stays 12 and 12 AM becomes 0. An
    // hour already on the 24-hour clock, such as 14 with PM, stays 14.
    if (m.half == 1)
        when.hour = when.hour % 12 + 12;
    else if (m.half == 0)
        when.hour %= 12;
    e.st_mtim = local_time_value(when);

    // Only the owner's bits decide the flags. A directory that its owner cannot search keeps at
    // most the readable flag.
    unsigned owner = e.st_mode & 0700;
    if (type == type_directory && !(owner & 0100))
        owner &= 0400;
    if (owner & 0400)
        e.flags |= entry_readable;
    if (owner & 0200)
        e.flags |= entry_writable;
    if (owner & 0100)
        e.flags |= entry_executable;
}

}  // namespace

// Turns backslash escapes, and with CARETS also "^" forms, into the characters they stand for:
// "^A" gives 1, "^[" gives 27 and "^?" gives 127. A backslash before an unknown letter is dropped
// and the letter kept; one at the very end stays.
std::string process_escapes(const char* text, bool carets)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (carets && *p == '^' && p[1] >= '?' && p[1] <= '_') {
            out += static_cast<char>(p[1] == '?' ? 127 : p[1] - '@');
            ++p;
            continue;
        }
        if (*p != '\\' || !p[1]) {
            out += *p;
            continue;
        }
        ++p;
        if (*p >= '0' && *p <= '7') {
            int value = 0;
            // At most three octal digits are taken, so "\101" gives "A". P ends one past the last
            // digit and is stepped back below, because the outer loop advances it again.
            for (int i = 0; i < 3 && *p >= '0' && *p <= '7'; ++i, ++p)
                value = value * 8 + (*p - '0');
            out += static_cast<char>(value);
            --p;
            continue;
        }
        static constexpr char names[] = "abefnrtv";
        static constexpr char codes[] = "\a\b\033\f\n\r\t\v";
        const char* at = std::strchr(names, *p);
        out += at ? codes[at - names] : *p;
    }
    return out;
}

// Call it on text whose escapes are already processed: it counts real new lines, so "%*f", a new
// line and "%s" make 2.
int format_line_count(const std::string& format)
{
    int n = 1;
    for (char c : format)
        n += c == '\n';
    return n;
}

// Walks FORMAT and TEXT side by side and adds up penalties: 0 is a perfect fit and higher is
// worse. Returns -1 for a malformed format and no_match when no name was found or the score passes
// 255. ENTRY is overwritten in every case, so its content counts only after a real score. The
// first SKIP_ITEMS directives are parsed but take no text.
int match_format(const char* text, const char* format, int skip_items, file_entry& entry)
{
    entry = file_entry();
    entry.st_mode = 0644;  // type filled in at the end
    entry.st_nlink = 1;
    match m{entry};
    int score = 0;
    int directives = 0;
    std::size_t pos = 0;
    const char* f = format;
    while (*f) {
        char c = *f;
        if (is_blank(c)) {
            // A blank in the format matches any run of blanks, or none, at no cost.
            while (is_blank(text[pos]))
                ++pos;
            ++f;
            continue;
        }
        if (c == '\n') {
            // Blanks that open the next line are passed over with the new line. When the text has
            // no new line here the format moves on alone, for 20 points.
            if (text[pos] == '\n') {
                ++pos;
                while (is_blank(text[pos]))
                    ++pos;
            } else {
                score += 20;
            }
            ++f;
            continue;
        }
        // A wrong literal costs 10 and leaves the text where it is, so the next item of the format
        // is tried on the same character.
        if (c != '%' || f[1] == '%') {
            if (text[pos] == c)
                ++pos;
            else
                score += 10;
            f += c == '%' ? 2 : 1;
            continue;
        }
        // A field directive.
        ++f;
        int width = 0;
        if (*f == '*') {
            width = -1;
            ++f;
        } else {
            while (*f >= '0' && *f <= '9')
                width = width * 10 + (*f++ - '0');
        }
        std::string letters;
        std::string compare;  // the text of "%!text!" or "%/text/"
        char special = 0;
        if (*f == '{') {
            const char* close = std::strchr(f + 1, '}');
            if (!close)
                return -1;
            letters.assign(f + 1, static_cast<std::size_t>(close - f - 1));
            f = close + 1;
        } else if (*f == '!' || *f == '/') {
            special = *f;
            const char* close = std::strchr(f + 1, special);
            if (!close)
                return -1;
            compare.assign(f + 1, static_cast<std::size_t>(close - f - 1));
            f = close + 1;
        } else if (*f) {
            letters.assign(1, *f++);
        } else {
            return -1;
        }
        // Checked before the skip below. The loop never stops early on a poor score, so a
        // malformed format gives -1 whatever the text holds.
        for (char l : letters)
            if (!std::strchr(field_letters, l))
                return -1;
        if (directives++ < skip_items)
            continue;
        char stop = stop_character(f);
        if (special == '!') {
            // Equal fields are passed over, as many as there are.
            for (;;) {
                std::size_t end = field_end(text, pos, width, stop);
                std::string field;
                trim_field(text + pos, end - pos, field);
                if (!equal_ignore_case(field.c_str(), field.size(), compare.c_str(), compare.size()))
                    break;
                pos = end;
                while (is_blank(text[pos]))
                    ++pos;
            }
            continue;
        }
        std::size_t end = field_end(text, pos, width, stop);
        std::string field;
        int blank_cost = trim_field(text + pos, end - pos, field);
        pos = end;
        if (special == '/') {
            // Marks a directory when a column shows a fixed word for it. A different text costs
            // nothing, and a later attribute field that names no type keeps this one.
            if (equal_ignore_case(field.c_str(), field.size(), compare.c_str(), compare.size()))
                entry.st_mode = type_directory | (entry.st_mode & ~type_mask);
            continue;
        }
        // The letters of a group are alternatives for the same field. With "%{yt}", "2023" is read
        // as the year and fails as a time, while "14:30" does the opposite; one clean success is
        // enough, so neither costs anything.
        int successes = 0, problems = 0;
        bool blank_free = true;  // only letters the blank cost passes over
        for (char l : letters) {
            if (l != 'x' && l != 'f' && l != 'L')
                blank_free = false;
            letter_result r = apply_letter(m, l, field, successes > 0);
            if (r != failed)
                ++successes;
            if (r == small_problem)
                ++problems;
        }
        // Names and ignored columns may well contain blanks, so a field read only by those letters
        // is not charged for them.
        if (!blank_free)
            score += blank_cost;
        if (successes == 0)
            score += 5;
        else if (problems >= successes)
            score += problems;
    }
    if (!m.have_name || score > 255)
        return no_match;
    // Run only for a match, so failed attempts are spared the date conversion.
    complete_entry(m);
    return score;
}

// ---------------------------------------------------------------------------
// Choosing formats.

namespace {

}  // namespace

listing_pattern::listing_pattern(const std::string& written)
{
    // "%" makes the next character literal, as in the shell's patterns.
    std::string text, quoted;
    // QUOTED runs parallel to TEXT, one mark per character: "a%*" gives the text "a*" with only
    // the "*" marked as literal. A "%" at the very end stands for itself.
    for (std::size_t i = 0; i < written.size(); ++i) {
        bool literal = written[i] == '%' && i + 1 < written.size();
        if (literal)
            ++i;
        text += written[i];
        quoted += literal ? '\1' : '\0';
    }
    leading_blank = !text.empty() && is_blank(text.front()) && !quoted.front();
    trailing_blank = text.empty() || (is_blank(text.back()) && !quoted.back());
    compile_pattern(text.c_str(), static_cast<int>(text.size()), quoted.c_str(), compiled);
}

namespace {

// Whether LINE matches P: its leading blanks left out unless the pattern
// begins with one, its trailing blanks unless the pattern is empty or ends
// with one.
bool line_matches(const std::string& line, const listing_pattern& p)
{
    // For an empty pattern the trailing blanks stay, but the first loop already removes a line
    // made up of blanks entirely, so such a line matches it too.
    std::size_t a = 0, b = line.size();
    if (!p.leading_blank)
        while (a < b && is_blank(line[a]))
            ++a;
    if (!p.trailing_blank)
        while (b > a && is_blank(line[b - 1]))
            --b;
    return match_pattern(p.compiled, line.c_str() + a, static_cast<int>(b - a));
}

// Makes N lines available in the read-ahead buffer: false when the input
// ends first.
bool have_lines(listing_state& s, const listing_reader& read_line, std::size_t n)
{
    // Lines read ahead stay in the buffer for later calls, so asking for more than one format
    // needs loses nothing. Once the input has ended the reader is not called again.
    while (s.lines.size() < n && !s.input_ended) {
        std::string line;
        if (!read_line(line)) {
            s.input_ended = true;
            break;
        }
        s.lines.push_back(std::move(line));
    }
    return s.lines.size() >= n;
}

// The caller must have made N lines available with have_lines; the first line is read without a
// check.
std::string joined_lines(const listing_state& s, int n)
{
    std::string text = s.lines[0];
    for (int i = 1; i < n; ++i) {
        text += '\n';
        text += s.lines[static_cast<std::size_t>(i)];
    }
    return text;
}

void drop_lines(listing_state& s, int n, int* line_counter)
{
    for (int i = 0; i < n && !s.lines.empty(); ++i)
        s.lines.pop_front();
    // The counter moves by N even if fewer lines were buffered, so callers pass only counts that
    // have_lines has confirmed.
    if (line_counter)
        *line_counter += n;
}

// PATH without empty, "." and ".." components, a drive or a leading
// separator.
std::string inside_path(const std::string& path)
{
    std::string out;
    // Components are dropped, not resolved: "C:\a\..\b" gives "a\b". A path made only of dropped
    // parts gives an empty string, which read_listing passes over.
    std::size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    while (start <= path.size()) {
        const char* sep = find_separator(path.c_str() + start);
        std::size_t end = sep ? static_cast<std::size_t>(sep - path.c_str()) : path.size();
        std::string_view part(path.c_str() + start, end - start);
        if (!part.empty() && part != "." && part != "..") {
            if (!out.empty())
                out += '\\';
            out += part;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

// Resets the state and processes the escapes of formats and patterns once, so that listing_next
// works on ready text.
void listing_begin(listing_state& state, const launcher_entry& launcher)
{
    state = listing_state();
    time_cache = local_time_cache();
    for (const std::string& f : launcher.formats) {
        std::string text = process_escapes(f.c_str());
        state.candidates.push_back({text, format_line_count(text)});
    }
    // The first format is copied because listing_next reorders the candidates and removes
    // malformed ones, while its last resort needs the format the user wrote first.
    state.have_formats = !launcher.formats.empty();
    if (state.have_formats)
        state.first_format = state.candidates.front().format;
    for (const std::string& p : launcher.ignore_patterns)
        state.ignore_patterns.emplace_back(process_escapes(p.c_str()));
    for (const std::string& p : launcher.error_patterns)
        state.error_patterns.emplace_back(process_escapes(p.c_str()));
}

void listing_end(listing_state& state) { state = listing_state(); }

// Takes the next entry from the listing. Returns 1 plus the score for an entry, 0 when a line was
// passed over, -1 at the end of the input, -2 when interrupted, and -3 without formats or at an
// error line. Lines taken are added to *line_counter. ENTRY is meaningful only after a positive
// result.
int listing_next(listing_state& s, const listing_reader& read_line, file_entry& entry, int* line_counter)
{
    // The key is looked for every few entries: a look is a system call.
    if (++s.since_interrupt_check >= interrupt_check_interval) {
        s.since_interrupt_check = 0;
        if (interrupt_requested(0, 0))
            return -2;
    }
    if (!s.have_formats)
        return -3;
    if (!have_lines(s, read_line, 1))
        return -1;
    // Ignore patterns come first, so a line that matches both kinds is dropped and does not end
    // the listing.
    for (const listing_pattern& p : s.ignore_patterns)
        if (line_matches(s.lines.front(), p)) {
            drop_lines(s, 1, line_counter);
            return 0;
        }
    for (const listing_pattern& p : s.error_patterns)
        if (line_matches(s.lines.front(), p))
            return -3;

    // SCORES runs parallel to the candidates, so each removal or move below is made in both. A
    // candidate not yet tried, or short of lines, counts as no_match.
    std::vector<int> scores(s.candidates.size(), no_match);
    int best = no_match;
    int best_lines = 1;
    file_entry attempt;
    for (std::size_t i = 0; i < s.candidates.size();) {
        int lines = s.candidates[i].lines;
        if (!have_lines(s, read_line, static_cast<std::size_t>(lines))) {
            ++i;  // too few lines left for this one
            continue;
        }
        std::string text = joined_lines(s, lines);
        int r = match_format(text.c_str(), s.candidates[i].format.c_str(), 0, attempt);
        if (r < 0) {
            s.candidates.erase(s.candidates.begin() + static_cast<long>(i));
            scores.erase(scores.begin() + static_cast<long>(i));
            continue;
        }
        // Forward to just before the first earlier candidate that scored worse.
        std::size_t to = 0;
        // With earlier scores 5 and 20, a new 10 goes between them; equal scores keep their order.
        // A perfect format therefore moves to the front, is tried first on the next line, and ends
        // the loop there if it fits again.
        while (to < i && scores[to] <= r)
            ++to;
        if (to < i) {
            std::rotate(s.candidates.begin() + static_cast<long>(to), s.candidates.begin() + static_cast<long>(i),
                        s.candidates.begin() + static_cast<long>(i) + 1);
            scores.erase(scores.begin() + static_cast<long>(i));
            scores.insert(scores.begin() + static_cast<long>(to), r);
        } else {
            scores[i] = r;
        }
        // On a tie the candidate tried first wins. The entry is copied now because the next
        // attempt overwrites ATTEMPT.
        if (r < best) {
            best = r;
            best_lines = lines;
            entry = attempt;
        }
        if (r == 0)
            break;
        ++i;
    }
    if (best < no_match) {
        drop_lines(s, best_lines, line_counter);
        return 1 + best;
    }
    for (const char* format : builtin_formats) {
        std::string text(format);
        int lines = format_line_count(text);
        if (!have_lines(s, read_line, static_cast<std::size_t>(lines)))
            continue;
        // Only a perfect fit counts here: a near match from a format the user did not choose would
        // be a guess.
        if (match_format(joined_lines(s, lines).c_str(), format, 0, entry) == 0) {
            drop_lines(s, lines, line_counter);
            return 1;
        }
    }
    int lines = format_line_count(s.first_format);
    if (have_lines(s, read_line, static_cast<std::size_t>(lines))) {
        std::string text = joined_lines(s, lines);
        // Last resort for lines that lack leading columns. With "%x %s %f" and the line "120
        // a.txt", leaving out one directive makes 120 the size and "a.txt" the name. The format's
        // length is an upper limit for its number of directives.
        for (std::size_t left_out = 1; left_out <= s.first_format.size(); ++left_out) {
            int r = match_format(text.c_str(), s.first_format.c_str(), static_cast<int>(left_out), entry);
            if (r == 0) {
                drop_lines(s, lines, line_counter);
                return 1;
            }
            if (r < 0)
                break;
        }
    }
    // One line goes even when nothing fits, so that the next call makes progress.
    drop_lines(s, 1, line_counter);
    return 0;
}

// Reads the whole listing into ENTRIES, with ".." first, adding the directories that members
// imply. LISTED, if given, receives at the same index the name as the archiver printed it, with
// slashes. Returns 0, or the negative result of listing_next with both lists empty.
int read_listing(const launcher_entry& launcher, const listing_reader& read_line, std::vector<file_entry>& entries,
                 std::vector<std::string>* listed)
{
    entries.clear();
    if (listed)
        listed->clear();
    listing_state s;
    listing_begin(s, launcher);
    int line = 0;
    std::string skipped;
    // These lines bypass the patterns and formats but are counted, so the line numbers below run
    // from the top of the listing.
    for (int i = 0; i < launcher.top_skip && read_line(skipped); ++i)
        ++line;

    file_entry up;
    up.name = "..";
    up.st_mode = type_directory | 0755;
    up.st_nlink = 1;
    up.flags = entry_directory | entry_readable | entry_writable | entry_executable;
    entries.push_back(up);
    // NAMES and IMPLIED run parallel to ENTRIES, so each push below is made on all three; these
    // first elements belong to "..".
    std::vector<std::string> names{std::string()};
    std::vector<char> implied{0};
    std::unordered_map<std::string, std::size_t> directories;  // name -> index in entries

    int quality = -1;
    file_entry e;
    for (;;) {
        // Taken before the call, which advances LINE past all the lines of the entry.
        int first_line = line + 1;
        int r = listing_next(s, read_line, e, &line);
        if (r == -1)
            break;
        if (r < -1) {
            entries.clear();
            if (listed)
                listed->clear();
            listing_end(s);
            return r;
        }
        if (r == 0)
            continue;
        // The first entry sets the standard and later ones that fit worse are dropped: after a
        // first result of 1, a line with 6 is left out. A better result passes but does not raise
        // the standard.
        if (quality < 0)
            quality = r;
        else if (r > quality)
            continue;
        std::string printed = e.name;
        // Shown inside the archive: "./a" is "a", and a path that begins at
        // the root or climbs with ".." is shown below the top (it is given
        // back to the archiver as listed, and never extracted outside).
        e.name = inside_path(e.name);
        if (e.name.empty())
            continue;
        // Holds the line number for now, which the bottom skip needs; the final index replaces it
        // at the end.
        e.ent = first_line;
        // The directories above it.
        for (std::size_t at = 0; (at = e.name.find('\\', at)) != std::string::npos; ++at) {
            // In Shift-JIS the second byte of a character can have the code of "\"; cutting there
            // would split the character.
            if (at == 0 || is_second_byte(e.name.c_str(), at))
                continue;
            // For "a\b\c" this adds "a" and then "a\b", unless already known, so a parent stands
            // before the member that needed it. Its time is borrowed from that member.
            std::string dir = e.name.substr(0, at);
            if (directories.count(dir))
                continue;
            file_entry d;
            d.name = dir;
            d.st_mode = type_directory | 0755;
            d.st_nlink = 1;
            d.st_mtim = e.st_mtim;
            d.flags = entry_directory | entry_readable | entry_writable | entry_executable;
            d.ent = first_line;
            directories.emplace(std::move(dir), entries.size());
            entries.push_back(std::move(d));
            // The archiver printed no line for this directory, so its listed name stays empty.
            names.emplace_back();
            implied.push_back(1);
        }
        to_slashes(printed);
        if (entry_is_dir(e)) {
            auto found = directories.find(e.name);
            if (found != directories.end()) {
                std::size_t i = found->second;
                // A directory listed after its members replaces the implied entry in place, so the
                // stored indexes stay right. Once a listed line has filled the place, repeats are
                // ignored.
                if (implied[i]) {
                    entries[i] = e;
                    names[i] = printed;
                    implied[i] = 0;
                }
                continue;
            }
            directories.emplace(e.name, entries.size());
        }
        entries.push_back(e);
        names.push_back(printed);
        implied.push_back(0);
    }
    listing_end(s);
    // The entries of the last lines are the archiver's summary.
    if (launcher.bottom_skip) {
        int last_kept = line - launcher.bottom_skip;
        std::size_t to = 1;
        for (std::size_t i = 1; i < entries.size(); ++i) {
            if (entries[i].ent > last_kept)
                continue;
            if (to != i) {
                entries[to] = std::move(entries[i]);
                names[to] = std::move(names[i]);
            }
            ++to;
        }
        entries.resize(to);
        names.resize(to);
    }
    // After the compaction, so that each index also finds the entry's name in LISTED.
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].ent = static_cast<int>(i);
    if (listed)
        *listed = std::move(names);
    return 0;
}
