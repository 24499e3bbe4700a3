// Routines on path texts: prefixes, separators (never the second byte of a
// double-byte character), components, the separator at the end of a
// directory, names appended with their length checked, directory prefixes;
// and the physical form of a directory on a real tree.
#include <cstring>

#include "fs/fixture.h"
#include "shell/expand/path_text.h"

namespace {

// "表" is 95 5C in the program's code.
#define KANJI "\x95\x5c"

TEST(path_text, prefixes_separators_and_components)
{
    const struct {
        const char* path;
        int prefix;
        // First and last separators are searched for after the prefix: in `\\server\share\x` the
        // prefix takes 8 characters, so the first separator is the one at 8, before `share`.
        int first;  // offsets, -1 for none
        int last;
        const char* component;
        bool absolute;
        // Being absolute with an empty last component is not enough to be a root: `\\server` has
        // both and is still expected to be false.
        bool root;
    } cases[] = {
        {"c:\\dir\\file", 2, 2, 6, "file", true, false},
        {"c:file", 2, -1, -1, "file", false, false},
        {"c:\\", 2, 2, 2, "", true, true},
        {"\\", 0, 0, 0, "", true, true},
        {"\\\\server\\share\\x", 8, 8, 14, "x", true, false},
        {"\\\\server", 8, -1, -1, "", true, false},
        {"dir/sub\\x", 0, 3, 7, "x", false, false},
        {KANJI "\\" KANJI, 0, 2, 2, KANJI, false, false},
        {KANJI, 0, -1, -1, KANJI, false, false},
        {"", 0, -1, -1, "", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_prefix_length(c.path), c.prefix) << c.path;
        const char* f = first_separator(c.path);
        const char* l = last_separator(c.path);
        // Pointers become offsets so that a failure prints a readable position, with -1 standing
        // for nullptr.
        EXPECT_EQ(f ? f - c.path : -1, c.first) << c.path;
        EXPECT_EQ(l ? l - c.path : -1, c.last) << c.path;
        EXPECT_STREQ(last_component(c.path), c.component) << c.path;
        EXPECT_EQ(is_absolute_path(c.path), c.absolute) << c.path;
        EXPECT_EQ(is_root_path(c.path), c.root) << c.path;
    }
    const char* p = "a\\b\\c\\d";
    // The search excludes the position it is given: a separator stands at offset 5 itself, yet the
    // answer is the one at 3.
    EXPECT_EQ(separator_before(p, p + 5), p + 3);
    EXPECT_EQ(separator_before(p, p + 1), nullptr);
}

TEST(path_text, dot_names_and_name_characters)
{
    EXPECT_EQ(dot_name("."), 1);
    EXPECT_EQ(dot_name(".."), 2);
    // The result is the number of dots only when the whole name is one or two dots; names that
    // merely begin with dots give 0.
    for (const char* other : {"...", ".a", "a", "", "..a"})
        EXPECT_EQ(dot_name(other), 0) << other;
    EXPECT_TRUE(is_name_start('_'));
    EXPECT_FALSE(is_name_start('1'));
    EXPECT_TRUE(is_name_char('1'));
    EXPECT_FALSE(is_name_char('-'));
}

TEST(path_text, separator_at_the_end)
{
    // A run of separators at the end shrinks to one, and an existing `/` is kept. A bare drive, an
    // empty path and a lone server name gain nothing, because a separator would change their
    // meaning. The double-byte name ends in the byte 5C but still needs a real separator.
    const std::pair<const char*, const char*> cases[] = {
        {"c:\\dir", "c:\\dir\\"}, {"c:\\dir\\\\\\", "c:\\dir\\"}, {"c:\\", "c:\\"}, {"c:\\\\", "c:\\"},
        {"c:", "c:"},             {"", ""},                       {"\\\\srv", "\\\\srv"}, {KANJI, KANJI "\\"},
        {"a/", "a/"},
    };
    for (const auto& c : cases) {
        char buffer[path_buffer_size];
        std::strcpy(buffer, c.first);
        char* end = append_separator(buffer);
        EXPECT_STREQ(buffer, c.second) << c.first;
        // The returned pointer is at the terminating null, where a caller can go on writing.
        EXPECT_EQ(end, buffer + std::strlen(c.second)) << c.first;
    }
}

TEST(path_text, names_that_do_not_fit_fail_with_erange)
{
    char buffer[path_buffer_size];
    // 258 letters and the added separator make 259 characters, the longest text that fits here.
    std::string long_dir(258, 'd');
    ASSERT_NE(copy_directory(buffer, long_dir.c_str()), nullptr);
    EXPECT_EQ(std::strlen(buffer), 259u);
    // Cleared first, so that the ERANGE seen below can only come from this call.
    errno = 0;
    EXPECT_EQ(append_name(buffer, "x"), -1);
    EXPECT_EQ(errno, ERANGE);
    // A failed append leaves the length of the directory text unchanged.
    EXPECT_EQ(std::strlen(buffer), 259u);

    // One letter more than above: the name alone has 259 characters, so there is no room left for
    // its separator.
    std::string too_long(259, 'd');
    errno = 0;
    EXPECT_EQ(copy_directory(buffer, too_long.c_str()), nullptr);
    EXPECT_EQ(errno, ERANGE);

    ASSERT_NE(copy_directory(buffer, "c:\\dir"), nullptr);
    ASSERT_EQ(append_name(buffer, "file.txt"), 0);
    EXPECT_STREQ(buffer, "c:\\dir\\file.txt");
}

TEST(path_text, directory_prefixes)
{
    const struct {
        const char* prefix;
        const char* path;
        // An empty rest means that both name the same directory, which differs from nullptr. A
        // prefix must end at a component boundary, so `c:\dir` is not a prefix of `c:\dirt`.
        const char* rest;  // nullptr: not a prefix
    } cases[] = {
        {"c:\\dir", "C:\\DIR\\sub", "sub"},
        {"c:\\dir\\", "c:\\dir\\sub", "sub"},
        {"c:\\dir", "c:\\dir", ""},
        {"c:\\dir", "c:\\dirt", nullptr},
        {"c:\\", "c:\\dir", "dir"},
        {"c:\\dir", "c:\\", nullptr},
        {KANJI, KANJI "\\x", "x"},
        {"\x95\x5c", "\x95\x5d", nullptr},
    };
    for (const auto& c : cases) {
        const char* rest = directory_prefix(c.prefix, c.path);
        if (!c.rest)
            EXPECT_EQ(rest, nullptr) << c.prefix << " in " << c.path;
        else
            EXPECT_STREQ(rest ? rest : "<none>", c.rest) << c.prefix << " in " << c.path;
    }
}

struct physical_path_test : fs_test::drive_fixture {};

TEST_F(physical_path_test, gives_the_system_form_and_comes_back)
{
    // The directory is created with mixed case, so the `d:\Real` expected below must come from the
    // file system and not from the spelling passed in.
    write_file("Real/x", "x");
    ASSERT_EQ(fs::chdir("d:\\Real"), 0);
    char buffer[path_buffer_size];
    // Both the `..` and the letter case are resolved here.
    EXPECT_STREQ(physical_path("d:\\real\\..\\REAL", buffer, sizeof buffer), "d:\\Real");
    char here[path_buffer_size];
    EXPECT_STREQ(fs::getcwd(here, sizeof here), "d:\\Real");

    // A directory that cannot be entered is its own answer.
    EXPECT_STREQ(physical_path("d:\\missing", buffer, sizeof buffer), "d:\\missing");
    // The directory to return to may be given.
    EXPECT_STREQ(physical_path("d:\\REAL", buffer, sizeof buffer, "d:\\"), "d:\\Real");
    // The current directory was `d:\Real` before the call, so ending in `d:\` shows that the
    // fourth argument decided where to return.
    EXPECT_STREQ(fs::getcwd(here, sizeof here), "d:\\");
    // The system form does not fit: nothing, and still back where it was.
    EXPECT_EQ(physical_path("d:\\REAL", buffer, 4), nullptr);
    // Four bytes cannot hold `d:\Real`, which needs eight with its null. The failure must not
    // leave the process in the directory it was examining.
    EXPECT_STREQ(fs::getcwd(here, sizeof here), "d:\\");
}

}  // namespace
