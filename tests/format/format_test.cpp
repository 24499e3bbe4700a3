// The formatting engine: conversions, flags, sizes, grouping, clamping, size
// units, double-byte text, the sinks and the typed argument list.
#include "format/format.h"
#include "fs/stream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using arg_list = std::vector<format_arg>;

format_arg I(int64_t v) { return make_format_arg(v); }
format_arg U(uint64_t v) { return make_format_arg(v); }
format_arg S(const char* s) { return make_format_arg(s); }

std::string run(const char* format, const arg_list& args)
{
    std::string out = "untouched";
    int n = format_string_v(out, format, {args.data(), static_cast<int>(args.size())});
    EXPECT_EQ(n, static_cast<int>(out.size())) << format;
    return out;
}

struct row {
    const char* format;
    arg_list args;
    const char* expected;
};

void check(const std::vector<row>& rows)
{
    for (const row& r : rows)
        EXPECT_EQ(run(r.format, r.args), r.expected) << "format " << r.format;
}

// Shift JIS texts used below (hiragana a, i, u; kanji "hyou" whose second
// byte is a backslash).
#define HIRA_A "\x82\xa0"
#define HIRA_I "\x82\xa2"
#define HIRA_U "\x82\xa4"
#define KANJI_HYOU "\x95\x5c"

TEST(Format, EdgeCases)
{
    check({
        {"%'d", {I(1234567)}, "1,234,567"},
        {"%'10d", {I(1234)}, "     1,234"},
        {"%'08d", {I(1234)}, " 001,234"},
        {"%'07d", {I(1234)}, "001,234"},
        {"%05d", {I(-42)}, "-0042"},
        {"%<3d", {I(12345)}, "999"},
        {"%<'7qd", {I(12345678)}, "999,999"},
        {"%+d", {I(0)}, "+0"},
        {"% d", {I(5)}, " 5"},
        {"%+u|% x|%+o", {I(5), I(10), I(8)}, "5|a|10"},
        {"%.0d", {I(0)}, ""},
        {"%5.0d", {I(0)}, "     "},
        {"%^s", {S("\x01")}, "^A"},
        {"%^4s", {S("\x01")}, "  ^A"},
        {"%^s", {S("\x85")}, "\\205"},
        {"%^s", {S("\x85!")}, "\\205!"},
        {"%^s", {S("\x85z")}, "\x85z"},  // z is a trail byte: one double-byte character
        {"%.3s", {S("ab" HIRA_A "c")}, "ab "},
        {"%s", {S(nullptr)}, "(null)"},
        {"%Cd", {I(200)}, "-56"},
        {"%Cu", {I(200)}, "200"},
        {"%>'*qd", {I(6), I(1048575)}, "0.9 MB"},
        {"%>'*qd", {I(7), I(1048575)}, "0.99 MB"},
        {"%<>'*qd", {I(10), I(2048)}, "  2,048 KB"},
        {"%y%d", {I(5)}, "y5"},
        {"100%%", {}, "100%"},
        {"%", {}, ""},
        {"%-5", {}, ""},
    });
}

TEST(Format, GroupingAndZeroFill)
{
    check({
        {"%'d", {I(0)}, "0"},
        {"%'d", {I(999)}, "999"},
        {"%'d", {I(-1234567)}, "-1,234,567"},
        {"%'qd", {I(INT64_MIN)}, "-9,223,372,036,854,775,808"},
        {"%'lu", {U(UINT64_MAX)}, "18,446,744,073,709,551,615"},
        {"%'09d", {I(1234)}, "0,001,234"},
        {"%'010d", {I(1234)}, "00,001,234"},
        {"%'08d", {I(-1234)}, "-001,234"},
        {"%'+09d", {I(1234)}, "+ 001,234"},
        {"%'.6d", {I(1234)}, "01,234"},
        {"%'x", {I(0x123456)}, "123,456"},
        {"%'-10d|", {I(1234)}, "1,234     |"},
        {"%'.0d|", {I(0)}, "|"},
        {"%-05d|", {I(42)}, "00042|"},  // "0" sets the precision even when left-justified
        {"%0*d", {I(6), I(-7)}, "-00007"},
    });
}

TEST(Format, Clamping)
{
    check({
        {"%<5d", {I(42)}, "   42"},
        {"%<5d", {I(99999)}, "99999"},
        {"%<5d", {I(100000)}, "99999"},
        {"%<5d", {I(-123456)}, "-9999"},
        {"%<2u", {I(100)}, "99"},
        {"%<-4d|", {I(123456)}, "9999|"},
        {"%<'8qd", {I(12345678)}, " 999,999"},  // a leading comma would dangle
        {"%<'9qd", {I(12345678)}, "9,999,999"},
        {"%<*qd", {I(9), I(5000000000LL)}, "999999999"},
        {"%<3.5d", {I(7)}, "007"},  // zero fill stops at the field's edge
        {"%<d", {I(123456)}, "123456"},  // no width: nothing to clamp to
        {"%3d", {I(12345)}, "12345"},    // without "<" the field overflows
    });
}

// Size mode: the same values at widths 6 to 12.
TEST(Format, SizeUnits)
{
    const char* grouped[] = {"1.5 MB", "1.50 MB", "1,536 KB", "1,572,864", " 1,572,864", "  1,572,864", "   1,572,864"};
    const char* plain[] = {"117 MB", " 117 MB", "117.7 MB", "123456789", " 123456789", "  123456789", "   123456789"};
    const char* big[] = {"117 MB", " 117 MB", "117.7 MB", "117.73 MB", "120,563 KB", "123,456,789", " 123,456,789"};
    const char* kilo[] = {"  2 GB", "   2 GB", "2,929 MB", " 2,929 MB", "  2,929 MB", "   2,929 MB", "3,000,000 KB"};
    for (int width = 6; width <= 12; width++) {
        EXPECT_EQ(run("%>'*qd", {I(width), I(1572864)}), grouped[width - 6]) << width;
        EXPECT_EQ(run("%>*qd", {I(width), I(123456789)}), plain[width - 6]) << width;
        EXPECT_EQ(run("%>'*qd", {I(width), I(123456789)}), big[width - 6]) << width;
        EXPECT_EQ(run("%<>'*qd", {I(width), I(3000000)}), kilo[width - 6]) << width;
        EXPECT_EQ(static_cast<int>(run("%>'*qu", {I(width), U(UINT64_MAX)}).size()), width) << width;
    }
    check({
        {"%>*qd", {I(8), I(0)}, "       0"},
        {"%>*qd", {I(6), I(1024 * 1024)}, "1.0 MB"},
        {"%>*qd", {I(12), I(5497558138880LL)}, "5242880.0 MB"},  // 5 TB
        {"%>'*qu", {I(6), U(UINT64_MAX)}, " 15 EB"},
        {"%>'*qu", {I(7), U(UINT64_MAX)}, "15.9 EB"},
        {"%<>*qu", {I(6), U(UINT64_MAX)}, " 15 ZB"},
        {"%>5d", {I(123456)}, "99999"},  // too narrow for units: clamped
        {"%>d", {I(123456)}, "123456"},
        {"%>'*qd/%>'*qd", {I(7), I(2048), I(7), I(1572864)}, "  2,048/1.50 MB"},
    });
}

TEST(Format, SizesAndConversions)
{
    check({
        {"%d", {I(4294967296LL)}, "0"},  // plain conversions are 32-bit
        {"%d", {U(0xFFFFFFFFu)}, "-1"},
        {"%u", {I(-1)}, "4294967295"},
        {"%hd|%id", {I(65535), I(32768)}, "-1|-32768"},
        {"%hu", {I(-1)}, "65535"},
        {"%Cx|%CX", {I(0x1FF), I(0xAB)}, "ff|AB"},
        {"%qd|%Ld|%ld", {I(INT64_MAX), I(-1), I(1LL << 40)}, "9223372036854775807|-1|1099511627776"},
        {"%lo", {U(UINT64_MAX)}, "1777777777777777777777"},
        {"%hqd", {I(1LL << 40)}, "1099511627776"},  // the last size letter wins
        {"%qhd", {I(65536 + 5)}, "5"},
        {"%o|%05o", {I(8), I(0666)}, "10|00666"},
        {"%x|%X|%08x", {I(255), I(255), I(0xbeef)}, "ff|FF|0000beef"},
        {"%p", {I(0x1234)}, "0x1234"},
        {"%06p", {I(0xab)}, "0x0000ab"},
        {"%c%c", {I('o'), I('k')}, "ok"},
        {"%3c|%-3c|", {I('x'), I('y')}, "  x|y  |"},
        {"%^c|%^c|%^c", {I(1), I(0x7f), I(0)}, "^A|^?|^@"},
        {"%k|%K|%a", {S("one"), S("two"), S("three")}, "one|two|three"},
        {"%-*.*s|", {I(7), I(3), S("version")}, "ver    |"},
        {"%*d|", {I(-4), I(1)}, "1|"},  // a negative width is no width
        {"%.*s|", {I(-1), S("abc")}, "|"},  // a negative precision is 0
        {"%99999d", {I(3)}, "3"},      // a width beyond 32767 is none
    });
}

// The typed list: formats that ask for more or other arguments than given.
TEST(Format, ArgumentsMissingOrMismatched)
{
    check({
        {"%d %d", {I(5)}, "5 0"},
        {"%s", {}, "(null)"},
        {"%s|%s", {I(5), S("x")}, "(null)|x"},
        {"%d", {S("text")}, "0"},
        {"%*d", {}, "0"},
        {"%d", {I(1), I(2), I(3)}, "1"},
    });
    std::string out;
    EXPECT_EQ(format_string(out, "%c", 0), 1);
    EXPECT_EQ(out, std::string(1, '\0'));
    EXPECT_EQ(format_string(out, "%s and %d", std::string("std"), 3), 9);
    EXPECT_EQ(out, "std and 3");
    const char* none = nullptr;
    EXPECT_EQ(format_string(out, "%s|%s|%d", none, nullptr, true), 15);
    EXPECT_EQ(out, "(null)|(null)|1");
}

// Plain formats whose meaning is the same in the C library.
TEST(Format, AgreesWithSnprintf)
{
    const char* int_formats[] = {"%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "% 05d", "%+5.3d", "%-+6d|",
                                 "%08.3d", "%.0d", "%x", "%X", "%o", "%u", "%.3d", "%8.3d", "%-8.3d|",
                                 "%hd", "%hu", "%hx", "[%12d]", "%3x"};
    const int ints[] = {0, 1, -1, 7, 42, -42, 999, 1000, 123456, -123456, 65535, 65536, INT_MIN, INT_MAX};
    for (const char* f : int_formats)
        for (int v : ints) {
            char expected[64];
            std::snprintf(expected, sizeof expected, f, v);
            EXPECT_EQ(run(f, {I(v)}), expected) << f << " " << v;
        }
    const char* long_formats[] = {"%ld", "%lu", "%lx", "%20ld", "%-21ld|", "%+ld", "%lo"};
    const long longs[] = {0, -1, LONG_MIN, LONG_MAX, 1L << 40, -(1L << 33)};
    for (const char* f : long_formats)
        for (long v : longs) {
            char expected[64];
            std::snprintf(expected, sizeof expected, f, v);
            EXPECT_EQ(run(f, {I(v)}), expected) << f << " " << v;
        }
    const char* string_formats[] = {"%s", "%10s", "%-10s|", "%.3s", "%10.3s", "%-6.2s|", "%.0s|", "<%s>"};
    const char* strings[] = {"", "a", "abc", "hello world"};
    for (const char* f : string_formats)
        for (const char* v : strings) {
            char expected[64];
            std::snprintf(expected, sizeof expected, f, v);
            EXPECT_EQ(run(f, {S(v)}), expected) << f << " " << v;
        }
}

// "%k" never writes half of a double-byte character, whether the limit is
// a precision or the end of a fixed buffer.
TEST(Format, DoubleByteNeverSplit)
{
    const char* text = "a" HIRA_A "b" KANJI_HYOU HIRA_U;  // 1 + 2 + 1 + 2 + 2 bytes
    const char* by_precision[] = {
        "", "a", "a ", "a" HIRA_A, "a" HIRA_A "b", "a" HIRA_A "b ", "a" HIRA_A "b" KANJI_HYOU,
        "a" HIRA_A "b" KANJI_HYOU " ", "a" HIRA_A "b" KANJI_HYOU HIRA_U, "a" HIRA_A "b" KANJI_HYOU HIRA_U,
    };
    for (int p = 0; p <= 9; p++)
        EXPECT_EQ(run("%.*k", {I(p), S(text)}), by_precision[p]) << p;
    // Left-justified in a wider field: the blank of a cut character counts.
    EXPECT_EQ(run("%-6.3k|", {S(HIRA_A HIRA_I)}), HIRA_A "    |");
    EXPECT_EQ(run("%6.3k|", {S(HIRA_A HIRA_I)}), "   " HIRA_A " |");

    // A fixed buffer of every size: what is stored is a prefix made of
    // whole characters, possibly followed by one blank.
    for (int size = 1; size <= 11; size++) {
        char buffer[16];
        std::memset(buffer, 'X', sizeof buffer);
        int n = format_buffer(buffer, size, "%k", text);
        std::string expected = by_precision[size - 1 > 9 ? 9 : size - 1];
        EXPECT_EQ(std::string(buffer), expected) << size;
        EXPECT_EQ(n, static_cast<int>(expected.size())) << size;
        EXPECT_EQ(buffer[size], 'X') << size;
    }
    // "^" keeps double-byte characters and half-width katakana as they are.
    EXPECT_EQ(run("%^k", {S(KANJI_HYOU "\xb1\x01")}), KANJI_HYOU "\xb1^A");
}

TEST(Format, VisibleForms)
{
    check({
        {"%^s", {S("a\x01\x7f\x85!\xa1" HIRA_A "\xff")}, "a^A^?\\205!\xa1" HIRA_A "\\377"},
        {"%^s", {S("\x81")}, "\\201"},          // a lead byte at the end stands alone
        {"%^s", {S("\x81\x20")}, "\\201 "},     // a lead byte before a non-trail byte
        {"%^.3s", {S("\x85")}, "\\20"},         // forms are cut at the field
        {"%^.1s", {S("\x01x")}, "^"},
        {"%^-5s|", {S("\x1b")}, "^[   |"},
        {"%s", {S("a\x01z")}, "a\x01z"},       // without "^" bytes go out as they are
        {"%.2s", {S("\x85\x85\x85")}, "\x85\x85"},
    });
}

TEST(Format, Widths)
{
    struct width_row {
        const char* text;
        int bytes, columns;
    };
    const width_row rows[] = {
        {"a", 1, 1}, {HIRA_A, 2, 2}, {KANJI_HYOU, 2, 2}, {"\xb1", 1, 1}, {"\x01", 1, 2},
        {"\x7f", 1, 2}, {"\x85", 1, 4}, {"\x81\x20", 1, 4}, {"\xa0", 1, 4}, {"\xfd", 1, 4}, {"\x80", 1, 4},
    };
    for (const width_row& r : rows) {
        int bytes = 0, columns = 0;
        char_width(r.text, 0, &bytes, &columns);
        EXPECT_EQ(bytes, r.bytes) << r.text;
        EXPECT_EQ(columns, r.columns) << r.text;
    }
    EXPECT_EQ(string_width(""), 0);
    EXPECT_EQ(string_width("a" HIRA_A "\xb1\x01\x85"), 1 + 2 + 1 + 2 + 4);

    struct decimal_row {
        const char* text;
        int value, index;
    };
    const decimal_row decimals[] = {{"123x", 123, 3}, {"x", -1, 0}, {"", -1, 0}, {"007", 7, 3},
                                    {"32767", 32767, 5}, {"32768", -1, 5}, {"999999999999", -1, 12}};
    for (const decimal_row& d : decimals) {
        int index = 0;
        EXPECT_EQ(parse_decimal(d.text, &index), d.value) << d.text;
        EXPECT_EQ(index, d.index) << d.text;
    }
}

TEST(Format, Sinks)
{
    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(format_buffer(buffer, 5, "%d", 123456), 4);
    EXPECT_STREQ(buffer, "1234");
    EXPECT_EQ(format_buffer(buffer, 1, "%d", 5), 0);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'X';
    EXPECT_EQ(format_buffer(buffer, 0, "%d", 5), 0);
    EXPECT_EQ(buffer[0], 'X');
    EXPECT_EQ(format_buffer(buffer, -1, "%d", 5), -1);
    // The buffer's own text as the first argument: a suffix is appended.
    std::strcpy(buffer, "name");
    EXPECT_EQ(format_buffer(buffer, sizeof buffer, "%s.bak", buffer), 7);
    EXPECT_STREQ(buffer, "name.ba");

    char* text = nullptr;
    EXPECT_EQ(format_alloc(&text, "%s-%04d", "name", 7), 9);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "name-0007");
    std::free(text);
    EXPECT_EQ(format_alloc(nullptr, "%d", 1), -1);

    // Past the first block: growth keeps everything.
    std::string wide;
    EXPECT_EQ(format_string(wide, "%1000d|%s", 1, "end"), 1004);
    EXPECT_EQ(wide.substr(995), "    1|end");
    EXPECT_EQ(format_alloc(&text, "%5000s", "x"), 5000);
    EXPECT_EQ(std::strlen(text), 5000u);
    std::free(text);

    // A null stream only counts.
    EXPECT_EQ(format_stream(nullptr, "%'d %s", 1234567, "abc"), 13);
    EXPECT_EQ(format_stream(nullptr, "%>'*qd", 7, 1048575), 7);
}

}  // namespace
