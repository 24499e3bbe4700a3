// The pattern matcher: wildcards, sets and ranges, letters without regard to
// case, double-byte characters as one character, hidden names, and the
// patterns of `case` words with their quoted characters literal.
#include <cstring>

#include "expand/fake_shell.h"

using namespace expand_test;

namespace {

struct match_case {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(pattern, matching)
{
    const match_case cases[] = {
        // wildcards
        {"*", "", true}, {"?", "", false}, {"a*", "a", true}, {"*a*b", "xaxxb", true}, {"*a*b", "xaxxbc", false},
        {"*.*", "name", false}, {"a?c", "abc", true}, {"a?c", "ac", false}, {"**x", "abx", true}, {"", "", true},
        // letters without regard to case
        {"*.TXT", "readme.txt", true}, {"Read*", "README", true}, {"[a-c]x", "Bx", true}, {"[A-C]x", "bx", true},
        // sets
        {"[!a-c]x", "dx", true}, {"[!a-c]x", "bx", false}, {"[]]", "]", true}, {"[]a]", "a", true},
        {"[a-]", "-", true}, {"[!]]", "]", false}, {"[xyz]", "y", true}, {"[xyz]", "w", false},
        // an unclosed "[" is a plain character
        {"[", "[", true}, {"a[b", "a[b", true}, {"a[b", "ab", false},
        // double-byte characters ("表" is 95 5C, "ソ" 83 5C, "あ" 82 A0)
        {"?", "\x95\x5c", true}, {"??", "\x95\x5c", false}, {"\x95\x5c*", "\x95\x5c.txt", true},
        {"*\\", "\x95\x5c", false}, {"*\\", "a\\", true}, {"[\x95\x5c\x83\x5c]", "\x83\x5c", true},
        {"[\x82\x9f-\x82\xf1]", "\x82\xa0", true}, {"[\x82\x9f-\x82\xf1]", "a", false}, {"?\x5c", "\x95\x5c", false},
        // the second byte of a double-byte character is no letter to fold
        {"\x82\x61", "\x82\x41", false},
    };
    for (const match_case& c : cases)
        EXPECT_EQ(pattern_match(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

TEST(pattern, hidden_names)
{
    const match_case cases[] = {
        {"*", ".profile", false}, {"?profile", ".profile", false}, {"[.]profile", ".profile", false},
        {".*", ".profile", true}, {".p*", ".profile", true}, {"*", "a.b", true},
    };
    for (const match_case& c : cases) {
        EXPECT_EQ(pattern_match(c.pattern, c.name, pattern_hide_dot), c.matches) << c.pattern << " ~ " << c.name;
        EXPECT_TRUE(pattern_match(c.pattern, c.name)) << "without the flag: " << c.pattern;
    }
}

TEST(pattern, quoted_characters_are_literal)
{
    compiled_pattern p;
    const char text[] = "a*[x]?";
    compile_pattern(text, 6, "\0\1\1\0\0\0", p);
    EXPECT_TRUE(match_pattern(p, "a*[x]y", 6));
    EXPECT_FALSE(match_pattern(p, "abxy", 4));
    EXPECT_TRUE(has_pattern_characters(text, 6, "\0\1\1\0\0\0"));
    EXPECT_FALSE(has_pattern_characters(text, 6, "\0\1\1\1\1\1"));
    EXPECT_FALSE(has_pattern_characters("\x95\x5c", 2));
}

struct case_pattern_test : fixture {};

TEST_F(case_pattern_test, expanded_then_compiled)
{
    shell.variables = {{"PAT", "a*"}, {"Q", "*"}};
    const struct {
        const char* word;
        const char* name;
        bool matches;
    } cases[] = {
        {"$pat", "ABC", true}, {"\"$pat\"", "ABC", false}, {"\"$pat\"", "a*", true}, {"'*'x", "ax", false},
        {"'*'x", "*x", true}, {"%*", "a", false}, {"[ab]$q", "bzz", true}, {"*.c", ".c", true},
    };
    for (const auto& c : cases) {
        std::vector<syntax_word> w = words_of(std::string("echo ") + c.word);
        ASSERT_EQ(w.size(), 2u) << c.word;
        compiled_pattern p;
        ASSERT_EQ(expand_case_pattern(w[1].text.data(), static_cast<int>(w[1].text.size()), p), 0) << c.word;
        EXPECT_EQ(match_pattern(p, c.name, static_cast<int>(std::strlen(c.name))), c.matches) << c.word << " ~ " << c.name;
    }
}

}  // namespace
