// The catalog reader: good, missing, foreign, outdated and broken catalogs,
// the fallback between languages, reloading, the language choice and the
// list of further languages.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalog_fixture.h"
#include "fs/calls.h"

namespace {

using namespace catalog_test;

// Message 0 is an empty filler, so each text's index is its message number. The block is 1 + 4 + 4
// + 6 = 15 bytes with the texts at offsets 0, 1, 5 and 9, and the whole image is 14 + 6 + 2 + 15 =
// 37 bytes.
const std::vector<std::string> three_texts = {"", "one", "two", "three"};

class Catalog : public ::testing::Test {
protected:
    scratch_directory dir;
    void SetUp() override { reset_catalog_settings(dir.dos); }
    // Unloads the catalog and clears the settings before dir removes its files, so no test
    // inherits texts or a directory from another.
    void TearDown() override { reset_catalog_settings(""); }
};

TEST_F(Catalog, GoodCatalogGivesEveryTextAndNothingOutside)
{
    dir.write("qv-cat.t", catalog_image{three_texts}.bytes());
    choose_suffix("t");
    EXPECT_STREQ(get_message(1), "one");
    EXPECT_STREQ(get_message(3), "three");
    EXPECT_STREQ(get_message(0), "");
    EXPECT_STREQ(get_message(4), "");  // one past the last
    EXPECT_STREQ(get_message(-1), "");
    EXPECT_STREQ(get_message(40000), "");
}

TEST_F(Catalog, DirectoryWithTrailingSeparatorOrNoneAtAll)
{
    dir.write("qv-cat.t", catalog_image{three_texts}.bytes());
    choose_suffix("t");
    catalog_directory = dir.dos + "\\";
    EXPECT_STREQ(get_message(2), "two");
    // Without this the second lookup could be answered from the texts already in memory and would
    // say nothing about the empty directory setting.
    catalog_free();
    catalog_directory = "";  // the current directory
    char saved[1024];
    // The current directory belongs to the whole process, so it is saved here and put back at the
    // end, before dir is deleted.
    ASSERT_TRUE(fs::getcwd(saved, sizeof saved));
    ASSERT_EQ(fs::chdir(dir.dos.c_str()), 0);
    EXPECT_STREQ(get_message(2), "two");
    EXPECT_EQ(fs::chdir(saved), 0);
}

// Files that must never be used: every message stays empty, and asking
// again does not crash or find anything.
TEST_F(Catalog, UnusableCatalogsGiveEmptyTexts)
{
    std::string good = catalog_image{three_texts}.bytes();
    catalog_image foreign{three_texts};
    // One less than the accepted 23423 (0x5B7F), so only a single bit of the field differs.
    foreign.magic = 0x5B7E;
    catalog_image outdated{three_texts};
    outdated.version = "0.0.9";
    catalog_image longer_version{three_texts};
    longer_version.version = program_version() + "a";  // begins with ours, no zero after it
    catalog_image empty_list{{}};
    std::string offset_outside = good;
    // The offset list starts at byte 14 with message 1, since message 0 has no stored offset. Only
    // the low byte changes, from 1 to 255, while the block holds 15 bytes.
    offset_outside[14] = static_cast<char>(0xFF);  // message 1 at 255, block far smaller
    // The last byte is replaced, not dropped, so all lengths still agree and only the missing
    // final zero can give the file away.
    std::string unterminated = good.substr(0, good.size() - 1) + "x";
    std::string size_too_large = good;
    // Three offsets of two bytes follow the 14-byte header, so the low byte of the text size is at
    // 20. It goes from 15 to 37, the length of the whole file.
    size_too_large[14 + 2 * 3] = static_cast<char>(good.size());  // S beyond the end of the file
    struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"foreign magic", foreign.bytes()},
        {"other version", outdated.bytes()},
        {"version not followed by zero", longer_version.bytes()},
        {"no messages", empty_list.bytes()},
        {"header cut", good.substr(0, 11)},
        {"offsets cut", good.substr(0, 17)},
        {"texts cut", good.substr(0, good.size() - 3)},
        {"offset outside the texts", offset_outside},
        {"texts without final zero", unterminated},
        {"text size past the end", size_too_large},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with nothing loaded; otherwise texts kept from an earlier catalog could
        // hide what this file does.
        reset_catalog_settings(dir.dos);
        dir.write("qv-cat.t", c.bytes);
        choose_suffix("t");
        // Covers the filler, the three real numbers and one number beyond each end.
        for (int n = -1; n <= 4; ++n)
            EXPECT_STREQ(get_message(n), "") << n;
        // get_message only shows an empty text; the direct call shows that loading itself reports
        // failure.
        EXPECT_EQ(load_catalog(), -1);
    }
}

TEST_F(Catalog, MissingCatalogRetriesOnTheNextRequest)
{
    choose_suffix("t");
    EXPECT_STREQ(get_message(1), "");
    // The file appears between two requests with no reset or reload, so a failed lookup must not
    // be remembered as final.
    dir.write("qv-cat.t", catalog_image{three_texts}.bytes());
    EXPECT_STREQ(get_message(1), "one");
}

TEST_F(Catalog, SuffixTooLongForAFileName)
{
    // With the seven characters of "qv-cat." the name has 267 characters, more than the 255 that
    // common file systems allow.
    std::string suffix(260, 'x');
    choose_suffix(suffix.c_str());
    EXPECT_STREQ(get_message(1), "");
}

// Candidates: the chosen suffix, then "ja", then "C".
TEST_F(Catalog, FallsBackToJapaneseThenEnglish)
{
    catalog_image ja{{"", "ja one"}};
    ja.flags = 1;
    dir.write("qv-cat.ja", ja.bytes());
    dir.write("qv-cat.C", catalog_image{{"", "C one"}}.bytes());
    // No "qv-cat.de" exists, so the search has to move on to the next candidates.
    choose_suffix("de");
    EXPECT_STREQ(get_message(1), "ja one");

    // Unloads the Japanese texts; otherwise the next request would be answered from them without a
    // new search.
    reset_catalog_settings(dir.dos);
    choose_suffix("de");
    config.language = 1;  // an English display refuses double-byte texts
    EXPECT_STREQ(get_message(1), "C one");

    reset_catalog_settings(dir.dos);
    // The Japanese file is still there but its flag rules it out, so with "C" gone no candidate is
    // left.
    std::filesystem::remove(dir.host / "qv-cat.C");
    config.language = 1;
    EXPECT_STREQ(get_message(1), "");
}

TEST_F(Catalog, RefusedCatalogKeepsTheOneLoadedBroken)
{
    dir.write("qv-cat.t", catalog_image{three_texts}.bytes());
    catalog_image foreign{{"", "foreign"}};
    foreign.magic = 1;
    dir.write("qv-cat.u", foreign.bytes());
    std::string broken = catalog_image{{"", "broken"}}.bytes();
    // Cuts the final zero and one letter. The header is whole and passes its checks, so the damage
    // shows only once the texts are read.
    dir.write("qv-cat.v", broken.substr(0, broken.size() - 2));
    choose_suffix("t");
    EXPECT_STREQ(get_message(1), "one");

    // The directory has neither a "ja" nor a "C" catalog, so a refusal cannot be covered by a
    // fallback and the reload returns -1.
    choose_suffix("u");  // refused by its header: the old texts stay
    EXPECT_EQ(catalog_reload(), -1);
    EXPECT_STREQ(get_message(1), "one");

    choose_suffix("v");  // breaks off after the header: nothing stays
    EXPECT_EQ(catalog_reload(), -1);
    EXPECT_STREQ(get_message(1), "");
}

TEST_F(Catalog, ReloadKeepsTextsOfTheSameFileAndSwitchesToAnother)
{
    dir.write("qv-cat.t", catalog_image{three_texts}.bytes());
    dir.write("qv-cat.u", catalog_image{{"", "uno"}}.bytes());
    EXPECT_EQ(catalog_reload(), 0);  // nothing loaded yet: nothing to do
    choose_suffix("t");
    const char* one = get_message(1);
    EXPECT_EQ(catalog_reload(), 0);
    // Compares the addresses, not the characters: pointers handed out earlier must stay valid when
    // a reload finds the same file.
    EXPECT_EQ(get_message(1), one);  // the same text, not a fresh copy
    choose_suffix("u");
    EXPECT_EQ(catalog_reload(), 0);
    EXPECT_STREQ(get_message(1), "uno");
    // The new catalog ends at message 1; a leftover "two" would mean that the texts of both files
    // were mixed.
    EXPECT_STREQ(get_message(2), "");
}

// A catalog with double-byte texts is given up when the display turns
// English, even though it is the same file.
TEST_F(Catalog, DisplayTurningEnglishDropsDoubleByteTexts)
{
    catalog_image ja{{"", "ja one"}};
    ja.flags = 1;
    dir.write("qv-cat.ja", ja.bytes());
    dir.write("qv-cat.C", catalog_image{{"", "C one"}}.bytes());
    choose_suffix("ja");
    EXPECT_STREQ(get_message(1), "ja one");
    // Setting the field directly does not go through the variable store, so the reload has to be
    // asked for. "ja" is then refused for its flag and "C" is taken.
    config.language = 1;
    EXPECT_EQ(catalog_reload(), 0);
    EXPECT_STREQ(get_message(1), "C one");
}

// Assigning the language variables reloads through the configuration hook.
TEST_F(Catalog, AssigningTheLanguageVariablesReloads)
{
    dir.write("qv-cat.C", catalog_image{{"", "C one"}}.bytes());
    catalog_image ja{{"", "ja one"}};
    ja.flags = 1;
    dir.write("qv-cat.ja", ja.bytes());
    dir.write("qv-cat.de", catalog_image{{"", "de one"}}.bytes());
    // From here on no reload is called by the test; each change of text has to come from the
    // assignment itself.
    set_variable_value("LANG", "C.UTF-8");
    EXPECT_STREQ(get_message(1), "C one");
    set_variable_value("QV_MESSAGELANG", "de");
    EXPECT_STREQ(get_message(1), "de one");
    // Withdraws the message language, which ranks above the display language; with "de" still in
    // force the next assignment would change nothing.
    set_variable_value("QV_MESSAGELANG", nullptr);
    set_variable_value("LANGUAGE", "ja");  // the short name of QV_LANGUAGE
    EXPECT_STREQ(get_message(1), "ja one");
    set_variable_value("QV_LANGUAGE", "C");  // English display: the full name wins
    EXPECT_STREQ(get_message(1), "C one");
    // The reset in TearDown clears the variables before it clears the hook, so the hook is taken
    // off here first.
    catalog_free();
    config_reload_catalog = nullptr;
}

TEST_F(Catalog, FreeForgetsTheTexts)
{
    dir.write("qv-cat.t", catalog_image{three_texts}.bytes());
    choose_suffix("t");
    EXPECT_STREQ(get_message(1), "one");
    catalog_free();
    // With the file gone as well, a text could only come from memory that should have been
    // released.
    std::filesystem::remove(dir.host / "qv-cat.t");
    EXPECT_STREQ(get_message(1), "");
}

TEST_F(Catalog, ListsTheFurtherLanguages)
{
    // Only "de" and "FR" count as further languages: "C" and "ja" are left out, the name is
    // matched in either case, and an empty suffix or a missing dot does not qualify.
    for (const char* name : {"qv-cat.C", "qv-cat.ja", "qv-cat.de", "QV-CAT.FR", "qv-cat.", "notes.txt", "qv-cat"})
        dir.write(name, "x");
    std::vector<std::string> languages = list_catalog_languages();
    // A directory has no promised order. Sorting by bytes puts the capitals of "FR" before "de".
    std::sort(languages.begin(), languages.end());
    EXPECT_EQ(languages, (std::vector<std::string>{"FR", "de"}));
    catalog_directory = dir.dos + "\\missing";
    EXPECT_TRUE(list_catalog_languages().empty());
}

// One row of inputs for the language choice. A null text is a variable that is not set and "" one
// set to nothing; the rows expect both to be passed over.
struct choice_case {
    int message_code;
    const char* message_text;
    int display_code;
    const char* display_text;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* expected;
};

TEST(CatalogLanguage, ChoiceFollowsTheSettingsThenTheLocale)
{
    // The first source that decides wins. In the first row code 1 gives "C" although the text says
    // "de" and LANG is Japanese; an empty LC_ALL is skipped, so LC_MESSAGES "ja_JP" beats LANG
    // "C".
    const choice_case cases[] = {
        // QV_MESSAGELANG's code, then its text
        {1, "de", 0, nullptr, nullptr, nullptr, "ja_JP.UTF-8", "C"},
        {2, "de", 1, "C", nullptr, nullptr, nullptr, "ja"},
        {0, "de", 1, "C", nullptr, nullptr, nullptr, "de"},
        // QV_LANGUAGE: English display, or any other setting Japanese
        {0, "", 1, "en", nullptr, nullptr, "ja_JP.UTF-8", "C"},
        {0, "", 0, "ja", nullptr, nullptr, "en_US.UTF-8", "ja"},
        {0, nullptr, 0, "sjis", "C", nullptr, nullptr, "ja"},
        // neither given: LC_ALL, LC_MESSAGES, LANG, else English
        {0, "", 0, "", nullptr, nullptr, "ja_JP.UTF-8", "ja"},
        {0, "", 0, nullptr, nullptr, nullptr, "en_US.UTF-8", "C"},
        {0, "", 0, nullptr, "C", "ja_JP", "ja_JP.UTF-8", "C"},
        {0, "", 0, nullptr, "ja_JP.eucJP", nullptr, "C", "ja"},
        {0, "", 0, nullptr, "", "ja_JP", "C", "ja"},
        {0, "", 0, nullptr, "", "", "ja", "ja"},
        {0, "", 0, nullptr, nullptr, nullptr, "POSIX", "C"},
        {0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, "C"},
    };
    for (const choice_case& c : cases) {
        catalog_language_settings s;
        s.message_code = c.message_code;
        s.message_text = c.message_text;
        s.display_code = c.display_code;
        s.display_text = c.display_text;
        s.lc_all = c.lc_all;
        s.lc_messages = c.lc_messages;
        s.lang = c.lang;
        // A null text is printed as "-" so that a failing row can be told from one with an empty
        // text.
        EXPECT_EQ(choose_catalog_language(s), c.expected)
            << c.message_code << " " << (c.message_text ? c.message_text : "-") << " " << c.display_code << " "
            << (c.display_text ? c.display_text : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
            << (c.lc_messages ? c.lc_messages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

// Each assignment outranks the one before it, so the variables need no clearing in between. No
// catalog file is involved: "fr" is chosen although none exists.
TEST(CatalogLanguage, SettingsComeFromTheVariableStore)
{
    reset_catalog_settings("");
    set_variable_value("LANG", "ja_JP.UTF-8");
    EXPECT_EQ(choose_catalog_language(current_language_settings()), "ja");
    set_variable_value("LC_ALL", "C");
    EXPECT_EQ(choose_catalog_language(current_language_settings()), "C");
    set_variable_value("MESSAGELANG", "fr");
    EXPECT_EQ(choose_catalog_language(current_language_settings()), "fr");
    // This test has no fixture, so it has to leave the shared settings clean by itself.
    reset_catalog_settings("");
}

}  // namespace
