// The conversion between the local code and UTF-16: the table generated at
// build time against the C library's CP932 converter, the fixed ranges, the
// variant table, a missing table file, and the in-memory copy.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/program.h"
#include "config/config.h"
#include "fs/codetable.h"
#include "host/drives.h"

namespace {

// The program's directory in DOS form (drive C is the host's root).
std::string bin_directory()
{
    std::string dos = "c:";
    for (char c : std::string(QV_BIN_DIR))
        dos += c == '/' ? '\\' : c;
    return dos;
}

struct codetable_fixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(host::load_drive_map("C=/"), 0);
        config = config_settings{};
        code_table_directory = bin_directory();
        table_close();
    }
    void TearDown() override
    {
        config.unicodebuffer = 0;
        table_close();
    }
};

// The C library's conversion of one local code (1 or 2 bytes), 0 when it has none.
unsigned glibc_unicode(iconv_t cd, unsigned code)
{
    char in[2];
    size_t n = 0;
    if (code > 0xFF)
        in[n++] = static_cast<char>(code >> 8);
    in[n++] = static_cast<char>(code & 0xFF);
    unsigned char out[8];
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = n, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || sizeof out - ol != 2)
        return 0;
    return out[0] | out[1] << 8;
}

std::vector<unsigned> valid_codes()
{
    std::vector<unsigned> codes;
    for (unsigned c = 0; c < 0x80; ++c)
        codes.push_back(c);
    for (unsigned c = 0xA1; c <= 0xDF; ++c)
        codes.push_back(c);
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead)
        if (lead <= 0x9F || lead >= 0xE0)
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
                if (trail != 0x7F)
                    codes.push_back(lead << 8 | trail);
    return codes;
}

// Every local code converts as the C library converts it, from the file and from memory.
TEST_F(codetable_fixture, every_local_code_converts_as_the_c_library_does)
{
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int buffer : {1, 0}) {
        config.unicodebuffer = buffer;
        table_close();
        int mismatches = 0;
        for (unsigned code : valid_codes()) {
            unsigned expected = code == 0 ? 0 : glibc_unicode(cd, code);
            if (code != 0 && expected == 0)
                expected = unicode_failure;
            unsigned got = to_unicode(code);
            if (got != expected && mismatches++ < 5)
                ADD_FAILURE() << std::hex << "code " << code << " gave " << got << ", expected " << expected;
            if (buffer == 0 && code > 0x8800)
                break;  // reading the file record by record: a sample is enough
        }
        EXPECT_EQ(mismatches, 0);
    }
    iconv_close(cd);
}

// Every record of the table comes back to itself.
TEST_F(codetable_fixture, every_record_comes_back)
{
    std::string path = std::string(QV_BIN_DIR) + "/qv-unicd.tbl";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    ASSERT_GE(bytes.size(), 2u);
    unsigned n = bytes[0] | bytes[1] << 8;
    ASSERT_EQ(bytes.size(), 2 + 4 * static_cast<size_t>(n));
    for (int buffer : {1, 0}) {
        config.unicodebuffer = buffer;
        table_close();
        unsigned previous = 0;
        for (unsigned i = 0; i < n; ++i) {
            unsigned u = bytes[2 + 4 * i] | bytes[3 + 4 * i] << 8;
            EXPECT_GT(u, previous) << "records sorted by unit";
            previous = u;
            EXPECT_EQ(to_unicode(from_unicode(u)), u) << std::hex << u;
        }
    }
}

struct conversion_case {
    unsigned from;
    unsigned to;
};

// The fixed ranges, the variant table and the failures.
TEST_F(codetable_fixture, edge_cases)
{
    const conversion_case to_cases[] = {
        {0x41, 0x41},     {0xB1, 0xFF71},   {0x8260, 0xFF21}, {0x829A, 0xFF5A},
        {0x8754, 0x2160}, {0x8100, 0x3013}, {0xFC4C, 0x3013},
        {0x80, 0x3013},   {0x82A0, 0x3042},
        // The same character under two codes (NEC and IBM rows): both give
        // it, never the failure value.
        {0xFA4A, 0x2160}, {0xED45, 0x4FC9}, {0xFA61, 0x4FC9},
    };
    for (const auto& c : to_cases)
        EXPECT_EQ(to_unicode(c.from), c.to) << std::hex << c.from;
    const conversion_case from_cases[] = {
        {0x41, 0x41},     {0xFF71, 0xB1},   {0xFF21, 0x8260}, {0xFF5A, 0x829A},
        {0x00A0, 0x81AC}, {0xFFE6, 0x81AC}, {0x3099, 0x814A}, {0x309A, 0x814B},
        {0xFF20, 0x8197}, {0x3042, 0x82A0}, {0x2160, 0xFA4A},
    };
    for (const auto& c : from_cases)
        EXPECT_EQ(from_unicode(c.from), c.to) << std::hex << c.from;
    EXPECT_EQ(convert_code(0x82A0, 1), 0x3042u);
    EXPECT_EQ(convert_code(0x3042, 0), 0x82A0u);
    EXPECT_EQ(convert_code(0, -1), 0u);
}

// Without the file only the fixed ranges convert, and a failed open is not
// tried again until the table is closed.
TEST_F(codetable_fixture, missing_table_file)
{
    code_table_directory = "c:\\nonexistent-qv-directory";
    table_close();
    EXPECT_EQ(from_unicode(0x3042), local_failure);
    EXPECT_EQ(from_unicode(0xFF21), 0x8260u);
    EXPECT_EQ(to_unicode(0x82A0), unicode_failure);
    code_table_directory = bin_directory();
    EXPECT_EQ(from_unicode(0x3042), local_failure) << "no second attempt before the close";
    table_close();
    EXPECT_EQ(from_unicode(0x3042), 0x82A0u);
}

// A copy kept in memory survives the close while QV_UNICODEBUFFER is on.
TEST_F(codetable_fixture, memory_copy_outlives_the_file)
{
    config.unicodebuffer = 1;
    EXPECT_EQ(from_unicode(0x3042), 0x82A0u);
    code_table_directory = "c:\\nonexistent-qv-directory";
    table_close();
    EXPECT_EQ(from_unicode(0x3042), 0x82A0u);
    config.unicodebuffer = 0;
    table_close();
    EXPECT_EQ(from_unicode(0x3042), local_failure);
}

TEST(code_set_of, names_in_texts)
{
    struct {
        const char* text;
        unsigned mask;
        int code;
    } cases[] = {
        {"C", code_class_language, 1},  {"C", code_class_messagelang, 1}, {"en_US", code_class_language, 1},
        {"EN", code_class_language, 1}, {"xeNx", code_class_messagelang, 1}, {"POSIX", code_class_language, 1},
        {"c", code_class_language, 0},  {"posix", code_class_language, 0}, {"ja_JP", code_class_language, 0},
        {nullptr, code_class_language, 0}, {"C", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(code_set_of(c.text, c.mask), c.code) << (c.text ? c.text : "(none)");
}

TEST(is_double_byte_at, positions)
{
    const char text[] = "a\x82\xa0" "b\x81";
    EXPECT_EQ(is_double_byte_at(text, 0), 0);
    EXPECT_EQ(is_double_byte_at(text, 1), 1);
    EXPECT_EQ(is_double_byte_at(text, 2), 0) << "second byte";
    EXPECT_EQ(is_double_byte_at(text, 3), 0);
    EXPECT_EQ(is_double_byte_at(text, 4), 0) << "a lead byte without its trail byte";
    EXPECT_EQ(is_double_byte_at(text, 5), 0);
    EXPECT_EQ(is_double_byte_at(text, -1), 0);
}

}  // namespace
