// The catalog compiler: a source read back through the reader, the header
// it writes, the CP932 conversion, and the sources it refuses.
#include <gtest/gtest.h>

#include <cstdlib>

#include "catalog_fixture.h"
#include "host/codeset.h"

namespace {

using namespace catalog_test;

// Runs the compiler; its exit status.
int compile(const std::string& arguments)
{
    // Only the compiler's path is quoted here; the arguments reach the shell as they stand, so
    // callers put their own quotes round file names.
    std::string command = std::string("'") + QV_CATALOG_COMPILER + "' " + arguments + " 2>/dev/null";
    int status = std::system(command.c_str());
    // -1 stands for a command that did not end by an ordinary exit, a value that matches none of
    // the statuses expected below.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

unsigned field(const std::string& bytes, std::size_t at)
{
    // Low byte first: 23423 is 0x5B7F, so the bytes 7F 5B give 0x7F | 0x5B << 8. The casts keep a
    // byte of 0x80 or more from widening to a negative number where char is signed.
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

class Compiler : public ::testing::Test {
protected:
    scratch_directory dir;
    void SetUp() override { reset_catalog_settings(dir.dos); }
    // Runs before dir is destroyed, so the catalog and the directory setting are dropped while the
    // files still exist.
    void TearDown() override { reset_catalog_settings(""); }

    std::string compile_source(const std::string& source, const char* options = "")
    {
        dir.write("source.txt", source);
        std::string in = (dir.host / "source.txt").string();
        std::string out = (dir.host / "qv-cat.t").string();
        // A failure here is recorded but does not end the test; without an output file the
        // returned string is empty.
        EXPECT_EQ(compile(std::string(options) + " " + program_version() + " '" + in + "' '" + out + "'"), 0);
        return dir.read("qv-cat.t");
    }
};

TEST_F(Compiler, EveryNumberComesBackWithItsText)
{
    // The numbers stand out of order, message 12 ends in CR LF, message 1 is an empty text and
    // message 2 exists only inside a comment; the last two must both read back as empty.
    const std::string source =
        "# comment\n"
        "\n"
        "  7 \"seven: \"  \n"
        "3\t\"three \\\"quoted\\\" \\\\ back\"\n"
        "12 \"tab\\there\\nline\\e[7m\\x41\"\r\n"
        "1 \"\"\n"
        "# 2 \"not a message\"\n";
    std::string bytes = compile_source(source);
    // Eight version bytes and three 16-bit fields make 14, the least that the reads below need.
    ASSERT_GE(bytes.size(), 14u);
    EXPECT_EQ(bytes.substr(0, 8), (program_version() + std::string(8, '\0')).substr(0, 8));
    EXPECT_EQ(field(bytes, 8), 0u);  // no double-byte texts
    EXPECT_EQ(field(bytes, 10), 23423u);
    EXPECT_EQ(field(bytes, 12), 13u);  // one more than the highest number

    choose_suffix("t");
    const std::map<int, std::string> expected = {
        {3, "three \"quoted\" \\ back"}, {7, "seven: "}, {12, "tab\there\nline\033[7mA"}};
    for (int n = -1; n <= 13; ++n) {
        auto it = expected.find(n);
        EXPECT_EQ(get_message(n), it == expected.end() ? std::string() : it->second) << n;
    }
}

TEST_F(Compiler, JapaneseTextsBecomeCp932WithTheDoubleByteFlag)
{
    const std::string text = "コピー先: \xE2\x86\x91";  // katakana, ASCII and an arrow
    std::string bytes = compile_source("1 \"" + text + "\"\n", "--cp932");
    EXPECT_EQ(field(bytes, 8), 1u);
    std::string cp932;
    ASSERT_TRUE(host::to_cp932(text, cp932));
    choose_suffix("t");
    EXPECT_EQ(get_message(1), cp932);
}

TEST_F(Compiler, RefusesBrokenSourcesAndWritesNothing)
{
    // Two cases sit at the limits of the 16-bit fields: number 65535 would need a count of 65536,
    // and the two long texts with their zeros take 40001 + 30001 = 70002 bytes.
    struct {
        const char* name;
        std::string source;
        const char* options;
    } cases[] = {
        {"non-ASCII in a single-byte catalog", "1 \"caf\xC3\xA9\"\n", ""},
        {"character without a CP932 form", "1 \"\xF0\x9F\x98\x80\"\n", "--cp932"},
        {"invalid UTF-8", "1 \"\xFF\xFE\"\n", "--cp932"},
        {"number given twice", "1 \"a\"\n1 \"b\"\n", ""},
        {"no closing quote", "1 \"open\n", ""},
        {"text after the quote", "1 \"a\" b\n", ""},
        {"no quotes", "1 plain\n", ""},
        {"no number", "\"a\"\n", ""},
        {"number glued to the text", "1\"a\"\n", ""},
        {"number too large", "65535 \"a\"\n", ""},
        {"unknown escape", "1 \"\\q\"\n", ""},
        {"zero byte", "1 \"a\\x00b\"\n", ""},
        {"short hexadecimal escape", "1 \"\\x4\"\n", ""},
        {"texts beyond 65535 bytes", "1 \"" + std::string(40000, 'a') + "\"\n2 \"" + std::string(30000, 'b') + "\"\n",
         ""},
    };
    std::string in = (dir.host / "source.txt").string();
    std::string out = (dir.host / "qv-cat.t").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("source.txt", c.source);
        EXPECT_EQ(compile(std::string(c.options) + " " + program_version() + " '" + in + "' '" + out + "'"), 1);
        // As no case leaves an output, each one starts without a file from the case before it.
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(out + ".new"));
    }
    // The source is valid now, so status 2 can only come from the arguments; the second call lacks
    // the output name.
    dir.write("source.txt", "1 \"a\"\n");
    EXPECT_EQ(compile("12345678 '" + in + "' '" + out + "'"), 2);  // no room for the zero after the version
    EXPECT_EQ(compile("0.1 '" + in + "'"), 2);
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
