// Pathname expansion on a small real tree under a temporary root (drive
// D:): hidden names, letters without regard to case, "**" at every depth
// without following symbolic links, a link loop, double-byte names whose
// second byte is 5C, drive prefixes, the typed separators kept, and words
// that match nothing; and the byte order of many names, across directories.
#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "expand/fake_shell.h"
#include "fs/fixture.h"

using namespace expand_test;
using strings = std::vector<std::string>;

namespace {

// "表" in UTF-8 on the host, 95 5C in the program's code.
const char* const kanji_host = "\xe8\xa1\xa8";
const char* const kanji = "\x95\x5c";

struct glob_test : fs_test::drive_fixture {
    fake_shell shell;

    void SetUp() override
    {
        fs_test::drive_fixture::SetUp();
        shell.install();
        for (const char* f : {"readme.txt", "notes.TXT", ".hidden.txt", "src/main.c", "src/util.c", "src/sub/deep.c",
                              "src/.git/x.c", "docs/guide.md"})
            write_file(f, "x");
        write_file(std::string(kanji_host) + "/x.c", "x");
        // A link back to the root at two depths: "**" must neither follow it nor loop.
        fs_test::stdfs::create_directory_symlink(root, host("loop"));
        fs_test::stdfs::create_directory_symlink(root, host("src/sub/up"));
    }

    strings expand(const std::string& words)
    {
        std::vector<std::string> result;
        if (expand_arguments(words_of("echo " + words), result) < 0)
            return {"<failed>"};
        result.erase(result.begin());
        return result;
    }
};

TEST_F(glob_test, one_level)
{
    const struct {
        const char* words;
        strings expected;
    } cases[] = {
        {"*.txt", {"notes.TXT", "readme.txt"}},
        {".*", {".hidden.txt"}},
        {"*.TXT", {"notes.TXT", "readme.txt"}},
        {"R?ADME.*", {"readme.txt"}},
        {"[nr]*", {"notes.TXT", "readme.txt"}},
        {"src\\*.C", {"src\\main.c", "src\\util.c"}},
        {"src/*.c", {"src/main.c", "src/util.c"}},
        {"SRC\\*\\*.c", {"SRC\\sub\\deep.c"}},
        {"*\\guide.md", {"docs\\guide.md"}},
        {"*\\nothere", {"*\\nothere"}},
        {"d:\\src\\u*", {"d:\\src\\util.c"}},
        {"d:src\\m*", {"d:src\\main.c"}},
        {"\\src\\u*", {"\\src\\util.c"}},
        {"nothing*", {"nothing*"}},
        {"\"*\".txt", {"*.txt"}},
        {"%*.txt", {"*.txt"}},
        {"s*\\", {"src\\"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand(c.words), c.expected) << c.words;
}

TEST_F(glob_test, any_depth)
{
    std::string k = kanji;
    EXPECT_EQ(expand("**\\*.c"), (strings{"src\\main.c", "src\\sub\\deep.c", "src\\util.c", k + "\\x.c"}));
    EXPECT_EQ(expand("**/*.c"), (strings{"src/main.c", "src/sub/deep.c", "src/util.c", k + "/x.c"}));
    EXPECT_EQ(expand("src\\**\\*.c"), (strings{"src\\main.c", "src\\sub\\deep.c", "src\\util.c"}));
    EXPECT_EQ(expand("**\\**\\deep.c"), (strings{"src\\sub\\deep.c"}));
    EXPECT_EQ(expand("**\\sub"), (strings{"src\\sub"}));
    EXPECT_EQ(expand("**\\x.c"), (strings{k + "\\x.c"}));
    // "**" as the last component is "*".
    EXPECT_EQ(expand("src\\**"), (strings{"src\\main.c", "src\\sub", "src\\util.c"}));
}

TEST_F(glob_test, double_byte_names)
{
    std::string k = kanji;
    EXPECT_EQ(expand(k + "\\*"), (strings{k + "\\x.c"}));
    EXPECT_EQ(expand("?\\x.?"), (strings{k + "\\x.c"}));
    EXPECT_EQ(expand(k + "*"), (strings{k}));
}

// Random names made of pieces that share long beginnings, differ past the
// eighth byte or only in length, and hold bytes of 80h and above (a
// double-byte character, a single-byte katakana), in directories whose names
// sort differently with and without the separator after them.
TEST_F(glob_test, many_names_come_out_in_byte_order)
{
    const struct {
        const char* host;
        const char* program;
    } pieces[] = {
        {"a", "a"}, {"b", "b"}, {"aaaaaaa", "aaaaaaa"}, {"aaaaaaaa", "aaaaaaaa"}, {"aaaaaaaab", "aaaaaaaab"},
        {"0", "0"}, {kanji_host, kanji}, {"\xef\xbd\xb1", "\xb1"},
    };
    const char* const directories[] = {"p", "pa", "p-"};
    std::mt19937 random(5151);
    std::set<std::string> made;
    strings in_first, everywhere;
    for (int i = 0; i < 600; ++i) {
        std::string host_name, name;
        for (int k = 1 + static_cast<int>(random() % 5); k > 0; --k) {
            const auto& piece = pieces[random() % std::size(pieces)];
            host_name += piece.host;
            name += piece.program;
        }
        const char* directory = directories[random() % std::size(directories)];
        if (!made.insert(std::string(directory) + "/" + host_name).second)
            continue;
        write_file(std::string(directory) + "/" + host_name, "");
        everywhere.push_back(std::string(directory) + "\\" + name);
        if (directory == directories[0])
            in_first.push_back("p\\" + name);
    }
    std::sort(in_first.begin(), in_first.end());
    std::sort(everywhere.begin(), everywhere.end());
    EXPECT_EQ(expand("p\\*"), in_first);
    EXPECT_EQ(expand("p*\\*"), everywhere);
}

TEST_F(glob_test, noglob_and_finishing_without_patterns)
{
    shell.noglob = true;
    EXPECT_EQ(expand("*.txt"), (strings{"*.txt"}));
    shell.noglob = false;

    std::vector<expanded_field> fields;
    ASSERT_EQ(expand_words(words_of("del *.txt \"a b\""), fields), 0);
    std::vector<std::string> raw;
    finish_fields(fields, false, raw);
    EXPECT_EQ(raw, (strings{"del", "*.txt", "a b"}));
}

TEST_F(glob_test, values_of_variables_are_patterns_outside_quotes)
{
    shell.variables["P"] = "src\\*.c";
    EXPECT_EQ(expand("$p"), (strings{"src\\main.c", "src\\util.c"}));
    EXPECT_EQ(expand("\"$p\""), (strings{"src\\*.c"}));
}

}  // namespace
