// The catalogs the program ships: both languages hold the same numbers, every
// number the program asks for has a text, texts used as formats carry just
// the conversions their callers pass, menus have distinct hot keys, the
// Japanese catalog is CP932, and the built files hold the sources' texts.
#include <gtest/gtest.h>

#include <set>

#include "catalog_fixture.h"
#include "format/format.h"
#include "host/codeset.h"
#include "host/sjis.h"

namespace {

using namespace catalog_test;

const std::map<int, std::string>& source(const char* language)
{
    static std::map<std::string, std::map<int, std::string>> sources;
    auto it = sources.find(language);
    if (it == sources.end())
        it = sources.emplace(language, read_source(source_path(language))).first;
    return it->second;
}

// The text of a message in the display code: CP932 for "ja".
std::string displayed(const char* language, int number)
{
    auto it = source(language).find(number);
    if (it == source(language).end())
        return "";
    std::string out = it->second;
    if (std::string(language) == "ja") {
        EXPECT_TRUE(host::to_cp932(it->second, out)) << number;
    }
    return out;
}

const char* const languages[] = {"C", "ja"};

// Every number some part of the program asks the catalog for.
std::set<int> numbers_in_use()
{
    std::set<int> used = {2, 5, 7, 8, 9, 10, 11, 12, 16, 32, 33, 34};
    auto add = [&](int from, int to) {
        for (int n = from; n <= to; ++n)
            used.insert(n);
    };
    add(19, 30);    // sort keys and orders, precede mode, the two questions on leaving
    add(37, 76);    // quitting, the file commands and the operation engine
    add(78, 88);    // shell, archives, attribute dialog
    add(93, 96);
    add(98, 98);
    add(100, 114);  // file-system information, backup, incremental search
    add(127, 198);  // help texts and the arrow keys' labels
    add(293, 462);  // the customizer
    for (const config_variable& v : config_table)
        used.insert(v.description_message);
    return used;
}

TEST(CatalogTexts, BothLanguagesHoldTheSameNumbers)
{
    std::set<int> c, ja;
    for (const auto& [n, text] : source("C"))
        c.insert(n);
    for (const auto& [n, text] : source("ja"))
        ja.insert(n);
    EXPECT_EQ(c, ja);
}

TEST(CatalogTexts, EveryNumberInUseHasAText)
{
    for (const char* language : languages)
        for (int n : numbers_in_use())
            EXPECT_FALSE(displayed(language, n).empty()) << language << " message " << n;
}

// The conversions of a format, in order ("%%" is no conversion).
std::vector<std::string> conversions(const std::string& text)
{
    std::vector<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        std::size_t start = i++;
        if (i < text.size() && text[i] == '%')
            continue;
        while (i < text.size() && std::string("-0'+ <^>*.0123456789lqLihC").find(text[i]) != std::string::npos)
            ++i;
        found.push_back(text.substr(start, i - start + 1));
    }
    return found;
}

// What the callers pass: a precision and a name to the conflict, delete and
// write-protect questions; a key name to the two command prompts of the
// key binding editor.  Every other text is used as it is, or as a format
// that is given nothing.
const std::map<int, std::vector<std::string>> expected_conversions = {
    {44, {"%.*k"}}, {63, {"%.*k"}}, {65, {"%.*k"}}, {67, {"%.*k"}}, {396, {"%k"}}, {402, {"%k"}},
};

TEST(CatalogTexts, FormatsCarryExactlyTheConversionsPassed)
{
    for (const char* language : languages)
        for (const auto& [n, text] : source(language)) {
            auto it = expected_conversions.find(n);
            std::vector<std::string> expected = it == expected_conversions.end() ? std::vector<std::string>{} : it->second;
            EXPECT_EQ(conversions(text), expected) << language << " message " << n << ": " << text;
        }
}

// Formatted as its callers do, a question names the file and fits the row.
TEST(CatalogTexts, NameQuestionsFitTheScreenWhenFormatted)
{
    const int columns = 80;
    const std::string name(200, 'n');
    for (const char* language : languages)
        for (int n : {44, 63, 65, 67}) {
            std::string format = displayed(language, n);
            std::string line;
            format_string(line, format.c_str(), columns - (static_cast<int>(format.size()) - 4), name.c_str());
            EXPECT_EQ(string_width(line.c_str()), columns) << language << " message " << n;
            EXPECT_NE(line.find("nnnn"), std::string::npos);
        }
}

// The menus of the file manager and of the customizer.
const std::vector<std::vector<int>> menus = {
    {19, 20, 21, 22, 23, 24},          // sort key
    {26, 27},                          // sort order
    {38, 39, 40},                      // quit from the shell
    {45, 46, 47, 48, 49},              // copy onto an existing file
    {45, 47},                          // forward and update or overwrite
    {68, 69, 71, 72},                  // write-protected file
    {70, 71, 72},                      // write-protected files, asked ahead
    {95, 96},                          // attributes
    {293, 294, 296, 297},              // categories of the file actions
    {300, 301},                        // flags, drive emulation
    {300, 301, 327, 328},              // ANSI colors
    {305, 306, 307},                   // sort key on a change of directory
    {308, 309, 310},                   // display mode
    {323, 324, 325},                   // writing the order
    {339, 340, 341, 342, 343, 344, 345, 346, 349, 350, 351},  // palette colors
    {363, 364, 387},                   // languages
    {418, 419, 420, 421, 422, 423, 424, 425},  // launcher fields
    {434, 435, 436, 437},              // archiver fields
};

TEST(CatalogTexts, MenuChoicesHaveDistinctCapitalHotKeys)
{
    for (const char* language : languages)
        for (const std::vector<int>& menu : menus) {
            std::set<char> keys;
            for (int n : menu) {
                std::string text = displayed(language, n);
                ASSERT_FALSE(text.empty()) << language << " message " << n;
                EXPECT_TRUE(text[0] >= 'A' && text[0] <= 'Z') << language << " message " << n << ": " << text;
                EXPECT_TRUE(keys.insert(text[0]).second)
                    << language << " message " << n << " repeats the hot key " << text[0];
            }
        }
}

// The header shows sort keys and orders without their first three bytes.
TEST(CatalogTexts, SortNamesBeginWithALetterColonAndBlank)
{
    for (const char* language : languages)
        for (int n : {19, 20, 21, 22, 23, 24, 26, 27}) {
            std::string text = displayed(language, n);
            ASSERT_GT(text.size(), 3u) << language << " message " << n;
            EXPECT_TRUE(text[0] >= 'A' && text[0] <= 'Z' && text[1] == ':' && text[2] == ' ')
                << language << " message " << n << ": " << text;
        }
}

int width(const char* language, int n) { return string_width(displayed(language, n).c_str()); }

TEST(CatalogTexts, TextsFitWhereTheyAreShown)
{
    for (const char* language : languages) {
        for (const auto& [n, text] : source(language))
            EXPECT_LE(width(language, n), 79) << language << " message " << n;
        for (int n = 127; n <= 194; ++n)  // help: 18 columns of keys before it in half a screen
            EXPECT_LE(width(language, n), 21) << language << " message " << n;
        for (int n = 195; n <= 198; ++n)  // arrow key labels
            EXPECT_LE(width(language, n), 7) << language << " message " << n;
        for (int n = 101; n <= 108; ++n)  // information labels
            EXPECT_LE(width(language, n), 20) << language << " message " << n;
        int tabs = 0;  // the seven page titles side by side, each after a "/"
        for (int n = 293; n <= 299; ++n)
            tabs += 1 + width(language, n);
        EXPECT_LE(tabs, 79) << language;
    }
}

TEST(CatalogTexts, EnglishIsAsciiAndJapaneseIsCp932)
{
    for (const auto& [n, text] : source("C"))
        for (unsigned char c : text)
            EXPECT_LT(c, 0x80) << "C message " << n;
    for (const auto& [n, text] : source("ja")) {
        std::string cp932;
        ASSERT_TRUE(host::to_cp932(text, cp932)) << "ja message " << n;
        for (std::size_t i = 0; i < cp932.size();) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(cp932.data()) + i;
            int length = is_lead_byte(p[0]) ? 2 : 1;
            ASSERT_LE(i + length, cp932.size()) << "ja message " << n;
            EXPECT_NE(host::cp932_to_unicode(p, length), 0u) << "ja message " << n << " at " << i;
            i += length;
        }
        EXPECT_EQ(host::to_utf8(cp932), text) << "ja message " << n;
    }
}

// The files the build made hold the sources' texts under this version.
TEST(CatalogTexts, BuiltCatalogsHoldTheSources)
{
    std::string bin;
    host::ensure_drive_map();
    ASSERT_EQ(host::host_to_dos_path(QV_BIN_DIR, bin), 0);
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        reset_catalog_settings(bin);
        choose_suffix(language);
        int highest = source(language).rbegin()->first;
        for (int n = 0; n <= highest + 1; ++n)
            EXPECT_EQ(get_message(n), displayed(language, n)) << "message " << n;
    }
    reset_catalog_settings("");
}

}  // namespace
