// Formatted scanning: the forms the program uses, signs, widths, sizes and
// the clamp-or-fail choice.
#include "format/scan.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One conversion into a 64-bit result; `rest` is what follows the scanned
// text, or nullptr when the text must not match.
struct row {
    const char* format;
    const char* text;
    int64_t value;
    const char* rest;
};

TEST(Scan, OneNumber)
{
    const row rows[] = {
        // whole decimal numbers and nothing after them
        {"%<d%$", "1234", 1234, ""},
        {"%<d%$", "1234 ", 0, nullptr},
        {"%<d%$", "12a", 0, nullptr},
        {"%<d%$", "", 0, nullptr},
        {"%<d%$", "-5", 0, nullptr},             // no minus without "-"
        {"%<d%$", "2147483647", 2147483647, ""},
        {"%<d%$", "2147483648", 0, nullptr},     // does not fit 32 bits
        {"%d%$", "2147483648", 2147483647, ""},  // clamped without "<"
        {"%d%$", "99999999999999999999999", 2147483647, ""},
        {"%<o%$", "022", 022, ""},
        {"%<o%$", "8", 0, nullptr},
        // leading numbers
        {"%d", "42 files", 42, " files"},
        {"%-d", "-42x", -42, "x"},
        {"%-d", "-", 0, nullptr},
        {"%-Cd", "-200", -128, ""},
        {"%<-Cd", "-129", 0, nullptr},
        {"%+d", "7", 7, ""},
        {"%+d", "0", 0, nullptr},
        {"%+d", "000", 0, nullptr},
        {"%qd", "123456789012", 123456789012, ""},
        {"%hd", "40000", 32767, ""},
        {"%hu", "40000", 40000, ""},
        {":%d", ":15", 15, ""},
        {":%d", "15", 0, nullptr},
        {"%x|", "ff|", 255, ""},
        {"%X", "BeEf", 0xbeef, ""},
        {"%u", "-1", 0, nullptr},
        // widths
        {"%2d", "12345", 12, "345"},
        {"%02d", "1", 0, nullptr},
        {"%02d", "12", 12, ""},
        {"%<3Co", "377", 255, ""},
        {"%<3Co", "1234", 0123, "4"},
        {"%<3Co", "400", 0, nullptr},  // 256 does not fit a byte
        {"%3Co", "400", 255, ""},
        {"%<3Co", "9", 0, nullptr},
        {"%%%d", "%5", 5, ""},
    };
    for (const row& r : rows) {
        int64_t value = -999;
        const char* end = scan_formatted(r.text, r.format, &value);
        if (!r.rest) {
            EXPECT_EQ(end, nullptr) << r.format << " on " << r.text;
            continue;
        }
        ASSERT_NE(end, nullptr) << r.format << " on " << r.text;
        EXPECT_STREQ(end, r.rest) << r.format << " on " << r.text;
        EXPECT_EQ(value, r.value) << r.format << " on " << r.text;
    }
}

TEST(Scan, SeveralFieldsAndTypedResults)
{
    int year = 0, month = 0, day = 0;
    const char* text = "2024-03-09 12:00";
    EXPECT_EQ(scan_formatted(text, "%d-%d-%d", &year, &month, &day), text + 10);
    EXPECT_EQ(year * 10000 + month * 100 + day, 20240309);

    // The result's own type narrows the range.
    unsigned char byte = 0;
    EXPECT_NE(scan_formatted("300", "%d", &byte), nullptr);
    EXPECT_EQ(byte, 255);
    EXPECT_EQ(scan_formatted("300", "%<d", &byte), nullptr);
    short small = 0;
    EXPECT_NE(scan_formatted("-70000", "%-qd", &small), nullptr);
    EXPECT_EQ(small, -32768);
    unsigned umask = 0;
    EXPECT_NE(scan_formatted("0777", "%<o%$", &umask), nullptr);
    EXPECT_EQ(umask, 0777u);

    // "*" and "%c" take values; "%c" may also store.
    int n = 0;
    EXPECT_NE(scan_formatted("12345", "%*d", 3, &n), nullptr);
    EXPECT_EQ(n, 123);
    EXPECT_NE(scan_formatted("a=5", "%c=%d", 'a', &n), nullptr);
    EXPECT_EQ(scan_formatted("b=5", "%c=%d", 'a', &n), nullptr);
    char c = 0;
    EXPECT_NE(scan_formatted("q", "%c%$", &c), nullptr);
    EXPECT_EQ(c, 'q');

    // Missing results: checked, nothing stored, nothing read beyond the list.
    EXPECT_NE(scan_formatted("1 2", "%d %d"), nullptr);
    EXPECT_EQ(scan_formatted("1 x", "%d %d"), nullptr);
    EXPECT_EQ(scan_formatted("x", "%c"), nullptr);
    n = -1;
    EXPECT_NE(scan_formatted("8 9", "%d %d", &n), nullptr);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(scan_formatted(nullptr, "%d", &n), nullptr);
}

}  // namespace
