// CP932 <-> UTF-8 conversion against glibc's own answers.
#include "host/codeset.h"

#include <gtest/gtest.h>

namespace {

struct case_row {
    const char* local;
    const char* utf8;
};

// Names a user meets: ASCII, kana, kanji, the yen-free backslash, NEC specials.
constexpr case_row rows[] = {
    {"abc\\def", "abc\\def"},
    {"\x82\xa0\x82\xa2", "\xe3\x81\x82\xe3\x81\x84"},      // hiragana a, i
    {"\x93\xfa\x96\x7b", "\xe6\x97\xa5\xe6\x9c\xac"},      // kanji "nihon"
    {"\xb1", "\xef\xbd\xb1"},                              // half-width katakana
    {"\x87\x40", "\xe2\x91\xa0"},                          // circled digit one
    {"\x81\x60", "\xef\xbd\x9e"},                          // wave dash comes back as U+FF5E
};

TEST(Codeset, ConvertsBothWays)
{
    for (const auto& r : rows) {
        EXPECT_EQ(host::to_utf8(r.local), r.utf8) << r.utf8;
        std::string back;
        ASSERT_TRUE(host::to_cp932(r.utf8, back)) << r.utf8;
        EXPECT_EQ(back, r.local) << r.utf8;
    }
}

TEST(Codeset, NamesThatDoNotRoundTrip)
{
    std::string out;
    EXPECT_TRUE(host::to_cp932("\xe3\x80\x9c", out));      // U+301C converts ...
    EXPECT_FALSE(host::round_trips("\xe3\x80\x9c"));       // ... but returns as U+FF5E
    EXPECT_FALSE(host::to_cp932("\xf0\x9f\x98\x80", out));  // an emoji has no form
    EXPECT_FALSE(host::to_cp932("\xff", out));              // not UTF-8 at all
    EXPECT_TRUE(host::round_trips("plain.txt"));
}

TEST(Codeset, InvalidLocalBytes)
{
    EXPECT_EQ(host::to_utf8("a\x85", true), "a\x85");
    EXPECT_EQ(host::to_utf8("a\xff"), "a\xef\xbf\xbd");
}

TEST(Codeset, Widths)
{
    EXPECT_TRUE(host::is_wide_unicode(U'\u65E5'));
    EXPECT_FALSE(host::is_wide_unicode(U'\u2500'));
    EXPECT_TRUE(host::is_ambiguous_unicode(U'\u2500'));
    EXPECT_TRUE(host::is_ambiguous_unicode(U'\u0391'));
    EXPECT_FALSE(host::is_ambiguous_unicode(U'a'));
}

}  // namespace
