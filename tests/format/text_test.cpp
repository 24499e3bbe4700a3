// Text helpers on Shift JIS text, above all double-byte characters whose
// second byte is "\" (0x5C) or a letter, which must never be taken for a
// separator or folded.
#include "format/text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

#define HYOU "\x95\x5c"    // kanji whose second byte is "\"
#define SO "\x83\x5c"      // katakana "so", second byte "\"
#define KANJI_A "\x82\x61"  // second byte "a"
#define KANJI_UA "\x82\x41" // second byte "A": another character
#define HIRA_A "\x82\xa0"

TEST(Text, SeparatorSearch)
{
    struct row {
        const char* path;
        int first, last;  // offsets, -1 for none
    };
    const row rows[] = {
        {"", -1, -1},
        {"abc", -1, -1},
        {"a:\\dir\\file", 2, 6},
        {HYOU, -1, -1},
        {"\\" HYOU "\\" SO, 0, 3},
        {"c:\\" HYOU "\\x" SO, 2, 5},
        {HYOU HYOU "\\", 4, 4},
        {"\\\\server\\" SO, 0, 8},
        {"\x95", -1, -1},         // a lone first byte at the end
        {"\x95\\" "a", -1, -1},  // still a pair: 0x5C is its second byte
        {"\x95\x20\\", 2, 2},     // not a pair (0x20 is no second byte)
        {"\xb1\\", 1, 1},         // half-width katakana is one byte
    };
    for (const row& r : rows) {
        const char* first = find_separator(r.path);
        const char* last = find_last_separator(r.path);
        EXPECT_EQ(first ? first - r.path : -1, r.first) << r.path;
        EXPECT_EQ(last ? last - r.path : -1, r.last) << r.path;
    }
    const char* dotted = "a" SO "." SO;
    EXPECT_EQ(find_character(dotted, '.'), dotted + 3);
    const char* name = "x" HYOU ".txt";
    EXPECT_EQ(find_last_character(name, '.'), name + 3);
    EXPECT_EQ(find_character(name, 'x'), name);

    const char* text = "a" HYOU "\\b";
    const bool second[] = {false, false, true, false, false};
    for (std::size_t i = 0; i < 5; i++)
        EXPECT_EQ(is_second_byte(text, i), second[i]) << i;
}

TEST(Text, CompareIgnoringCase)
{
    struct row {
        const char* a;
        const char* b;
        int sign;
    };
    const row rows[] = {
        {"", "", 0},
        {"Readme.TXT", "README.txt", 0},
        {"abc", "abd", -1},
        {"abc", "ab", 1},
        {"_", "a", 1},  // letters are folded to upper case
        {KANJI_A, KANJI_A, 0},
        {KANJI_A, KANJI_UA, 1},  // the second byte is compared as it is
        {"x" KANJI_A "y", "X" KANJI_A "Y", 0},
        {HYOU "a", HYOU "A", 0},
        {"\xb1" "a", "\xb1" "A", 0},
        {HIRA_A, "\x82\xa2", -1},
        {"z", HIRA_A, -1},         // a single byte against a lead byte
        {"a" HYOU "b", "A" HYOU "B", 0},  // after a trail byte below 80h, letters fold again
        {"a" HYOU "b", "A" HYOU "c", -1},
    };
    for (const row& r : rows) {
        int c = compare_ignore_case(r.a, r.b);
        EXPECT_EQ((c > 0) - (c < 0), r.sign) << r.a << " / " << r.b;
        EXPECT_EQ(equal_ignore_case(r.a, r.b), r.sign == 0) << r.a << " / " << r.b;
        EXPECT_EQ(equal_ignore_case(r.a, std::strlen(r.a), r.b, std::strlen(r.b)), r.sign == 0) << r.a;
    }
    EXPECT_EQ(compare_ignore_case("abcX", "ABCy", 3), 0);
    EXPECT_NE(compare_ignore_case(KANJI_A "q", KANJI_UA "q", 2), 0);
    // With lengths: no terminator needed, and the lengths count.
    EXPECT_TRUE(equal_ignore_case("PATHxx", 4, "path", 4));
    EXPECT_FALSE(equal_ignore_case("path", 4, "paths", 5));
    EXPECT_FALSE(equal_ignore_case(KANJI_A, 2, KANJI_UA, 2));
}

TEST(Text, CaseChanges)
{
    char text[] = "dir" KANJI_A "x" HYOU "q\xb1z";
    EXPECT_STREQ(upper_case(text), "DIR" KANJI_A "X" HYOU "Q\xb1Z");
    char upper[] = "A" KANJI_UA "B";
    EXPECT_STREQ(lower_case(upper), "a" KANJI_UA "b");
}

TEST(Text, CopiesAndCuts)
{
    // Longest prefix of at most n bytes (and of at most n columns).
    const char* text = "a" HIRA_A "b" HYOU;  // bytes 1+2+1+2, columns the same
    const std::size_t by_bytes[] = {0, 1, 1, 3, 4, 4, 6, 6};
    for (std::size_t n = 0; n < 8; n++) {
        EXPECT_EQ(cut_bytes(text, n), by_bytes[n]) << n;
        int used = -1;
        EXPECT_EQ(cut_columns(text, static_cast<int>(n), &used), by_bytes[n]) << n;
        EXPECT_EQ(used, static_cast<int>(by_bytes[n])) << n;
    }
    int used = 0;
    EXPECT_EQ(cut_columns("\x01\x85z", 3, &used), 1u);  // a control byte is two columns, a lone high byte four
    EXPECT_EQ(used, 2);

    char buffer[8];
    EXPECT_EQ(copy_string(buffer, "abc"), buffer + 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(copy_bounded(buffer, sizeof buffer, "1234567"), 7);
    errno = 0;
    EXPECT_EQ(copy_bounded(buffer, sizeof buffer, "12345678"), -1);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_STREQ(buffer, "1234567");
    EXPECT_EQ(copy_bounded(buffer, 4, "ab" HYOU), -1);  // never half a character
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(copy_bounded(buffer, 0, "x"), -1);
    EXPECT_EQ(copy_prefix(buffer, "abcdef", 3), buffer + 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(copy_prefix(buffer, "ab", 5), buffer + 2);
    EXPECT_STREQ(buffer, "ab");
}

}  // namespace
