// 8.3 aliases, case folding and wild cards of host names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "host/names.h"
#include "temp_root.h"

namespace {

using host::make_aliases;

std::map<std::string, std::string> alias_map(const std::vector<std::string>& names)
{
    std::vector<std::string> aliases = make_aliases(names);
    std::map<std::string, std::string> m;
    for (size_t i = 0; i < names.size(); ++i)
        m[names[i]] = aliases[i];
    return m;
}

// One name alone in its directory: the basis rules.
struct basis_case {
    const char* name;
    const char* alias;
};
const basis_case basis_cases[] = {
    {"longfilename.txt", "LONGFI~1.TXT"},   // base cut, tail
    {"readme.txt", "README.TXT"},           // only case lost: no tail
    {"Makefile", "MAKEFILE"},
    {"README.TXT", "README.TXT"},           // its own alias
    {"a.b.c", "AB~1.C"},                    // inner dots dropped, last dot is the extension
    {"my file.txt", "MYFILE~1.TXT"},        // spaces dropped
    {".bashrc", "BASHRC~1"},                // leading dot dropped
    {"foo+bar.c", "FOO_BA~1.C"},            // characters not allowed become "_"
    {"abcdefgh.ijkl", "ABCDEF~1.IJK"},      // extension cut
    {"name.", "NAME~1"},
    {"a\\b", "A_B~1"},
    {"\xF0\x9F\x98\x80.txt", "_~1.TXT"},    // no CP932 form
    // Double-byte characters are never split: A + three kana fill 7 of 8
    // bytes; with the tail only two fit.
    {"a\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88.txt", "A\x82\xA0\x82\xA2~1.TXT"},
    {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "\x93\xFA\x96\x7B.TXT"},  // fits: no tail
};

TEST(Aliases, BasisOfASingleName)
{
    for (const basis_case& c : basis_cases)
        EXPECT_EQ(make_aliases({c.name})[0], c.alias) << c.name;
}

TEST(Aliases, CollisionsTailsThenHashFormIndependentOfOrder)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 7; ++i)
        names.push_back("longfilename" + std::to_string(i) + ".txt");
    names.push_back("README.TXT");
    names.push_back("readme.txt");
    names.push_back("LONGFI~2.TXT");  // a real name that looks like an alias keeps it
    auto forward = alias_map(names);
    std::reverse(names.begin(), names.end());
    EXPECT_EQ(alias_map(names), forward);

    EXPECT_EQ(forward["README.TXT"], "README.TXT");
    EXPECT_EQ(forward["readme.txt"], "README~1.TXT");
    EXPECT_EQ(forward["LONGFI~2.TXT"], "LONGFI~2.TXT");
    EXPECT_EQ(forward["longfilename1.txt"], "LONGFI~1.TXT");
    EXPECT_EQ(forward["longfilename2.txt"], "LONGFI~3.TXT");
    EXPECT_EQ(forward["longfilename3.txt"], "LONGFI~4.TXT");
    // The rest in the hash form: two basis characters, four hex digits.
    std::set<std::string> seen;
    for (auto& [name, alias] : forward) {
        EXPECT_TRUE(seen.insert(alias).second) << alias;
        EXPECT_TRUE(host::is_valid_short_name(alias)) << alias;
    }
    for (int i = 4; i <= 7; ++i) {
        const std::string& a = forward["longfilename" + std::to_string(i) + ".txt"];
        ASSERT_EQ(a.size(), 12u) << a;
        EXPECT_EQ(a.substr(0, 2), "LO");
        EXPECT_EQ(a.substr(6), "~1.TXT");
        EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF", 2), 6u) << a;
    }
}

TEST(Aliases, UniqueAndStableInALargeDirectory)
{
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i)
        names.push_back("file number " + std::to_string(i) + ".data");
    std::vector<std::string> aliases = make_aliases(names);
    std::set<std::string> seen(aliases.begin(), aliases.end());
    EXPECT_EQ(seen.size(), names.size());
    for (const std::string& a : aliases)
        ASSERT_TRUE(host::is_valid_short_name(a)) << a;
    // A name of another basis leaves every alias as it was.
    names.push_back("other.txt");
    std::vector<std::string> again = make_aliases(names);
    again.pop_back();
    EXPECT_EQ(again, aliases);
}

// The aliases of a FAT driver on a real volume, for the ASCII cases where
// our rule is meant to match: single names, and up to four sharing a basis.
TEST(Aliases, AgreeWithAFatVolume)
{
    // mkfs.fat lives in sbin, which an ordinary user's PATH may lack.
    const char* path = std::getenv("PATH");
    setenv("PATH", ("/usr/sbin:/sbin:" + std::string(path ? path : "/usr/bin:/bin")).c_str(), 1);
    ASSERT_EQ(std::system("command -v mkfs.fat >/dev/null && command -v mshortname >/dev/null && command -v mcopy "
                          ">/dev/null"),
              0)
        << "mtools or mkfs.fat missing: scripts/deps installs them";
    temp_root root;
    std::vector<std::string> singles = {"longfilename.txt", "readme.txt", "Makefile", "a.b.c", "my file.txt",
                                        ".bashrc", "foo+bar.c", "abcdefgh.ijkl", "a=b,c.txt"};
    std::vector<std::string> group = {"reportfile_a.doc", "reportfile_b.doc", "reportfile_c.doc", "reportfile_d.doc"};
    // The short name mdir lists for each long name: the base in the first
    // eight columns, the extension in the next three after a blank.
    auto volume_aliases = [&](const std::vector<std::string>& names, const std::string& image) {
        unlink(root.at(image).c_str());
        std::string make = "mkfs.fat -C '" + root.at(image) + "' 1440 >/dev/null";
        EXPECT_EQ(std::system(make.c_str()), 0);
        root.make("src");
        for (const std::string& n : names) {
            std::string copy = "mcopy -i '" + root.at(image) + "' '" + root.at("src") + "' '::" + n + "'";
            EXPECT_EQ(std::system(copy.c_str()), 0) << n;
        }
        std::vector<std::string> lines;
        std::string list = "mdir -i '" + root.at(image) + "' ::";
        FILE* p = popen(list.c_str(), "r");
        char line[512];
        while (p && fgets(line, sizeof line, p)) {
            std::string s = line;
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                s.pop_back();
            if (s.size() > 12 && s[0] != ' ' && s.rfind("Directory", 0) != 0)
                lines.push_back(s);
        }
        if (p)
            pclose(p);
        auto trim = [](std::string t) {
            while (!t.empty() && t.back() == ' ')
                t.pop_back();
            return t;
        };
        std::vector<std::string> out;
        for (const std::string& n : names) {
            std::string found;
            for (const std::string& s : lines) {
                if (lines.size() == 1 || (s.size() > n.size() && s.compare(s.size() - n.size(), n.size(), n) == 0)) {
                    std::string base = trim(s.substr(0, 8)), ext = trim(s.substr(9, 3));
                    found = host::fold_name(ext.empty() ? base : base + "." + ext);  // stored upper case
                }
            }
            out.push_back(found);
        }
        return out;
    };
    std::vector<std::string> fat;
    for (const std::string& n : singles)
        fat.push_back(volume_aliases({n}, "one.img")[0]);
    for (size_t i = 0; i < singles.size(); ++i)
        EXPECT_EQ(make_aliases({singles[i]})[0], fat[i]) << singles[i];
    EXPECT_EQ(make_aliases(group), volume_aliases(group, "group.img"));
}

// Names that crowd the same aliases: a basis shared by many, real names
// that look like its tails, and real names filling the hash forms of some,
// so that every step of the rules (basis, tails, hash form, the group's
// counter) is reached and changes hands as names come and go.
std::vector<std::string> crowded_names()
{
    std::vector<std::string> pool;
    for (int i = 1; i <= 8; ++i)
        pool.push_back("longfilename" + std::to_string(i) + ".txt");
    pool.insert(pool.end(), {"LONGFI~1.TXT", "LONGFI~3.TXT", "longfi~2.txt", "readme.txt", "README.TXT",
                             "Readme.txt", "read me.txt", "Makefile", "makefile", "a.b.c", ".bashrc", "bashrc",
                             "\xF0\x9F\x98\x80.txt", "a\\b", "a_b", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE"
                             "\xE5\x90\x8D\xE5\x89\x8D.txt"});
    for (int i = 1; i <= 12; ++i)
        pool.push_back("file " + std::to_string(i) + ".txt");
    for (int i = 10; i <= 19; ++i)
        pool.push_back("file " + std::to_string(i) + "0.txt");
    // The hash forms of the first four long names, given the four tails
    // taken: all nine of three of them, three of the fourth, as real names.
    std::vector<std::string> tails = {"LONGFI~1.TXT", "LONGFI~2.TXT", "LONGFI~3.TXT", "LONGFI~4.TXT"};
    for (int i = 1; i <= 4; ++i) {
        std::vector<std::string> names = tails;
        names.push_back("longfilename" + std::to_string(i) + ".txt");
        std::string hashed = make_aliases(names).back();  // "LOhhhh~1.TXT"
        EXPECT_EQ(hashed.substr(6), "~1.TXT");
        for (int k = 1; k <= (i < 4 ? 9 : 3); ++k)
            pool.push_back(hashed.substr(0, 7) + std::to_string(k) + ".TXT");
    }
    return pool;
}

// Names added and removed one at a time in a random order: after every
// change the aliases are those of a fresh reading, and the changes
// reported are exactly the aliases that moved.
TEST(Aliases, KeptInStepWithNamesComingAndGoing)
{
    std::vector<std::string> pool = crowded_names();
    std::mt19937 random(20240611);
    host::alias_set set;
    std::vector<bool> present(pool.size());
    std::map<uint32_t, std::string> reported;  // what the changes told so far
    int counter_shared = 0;  // steps with two names on the group's counter
    for (int step = 0; step < 4000; ++step) {
        uint32_t id = static_cast<uint32_t>(random() % pool.size());
        if (present[id] && random() % 8 != 0)
            continue;  // mostly full: the crowded steps are reached
        if (present[id]) {
            set.remove(id);
            reported.erase(id);
        } else {
            set.add(id, pool[id]);
        }
        present[id] = !present[id];
        for (uint32_t changed : set.take_changes())
            reported[changed] = set.alias(changed);
        std::vector<std::string> names;
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < pool.size(); ++i) {
            if (present[i]) {
                names.push_back(pool[i]);
                ids.push_back(i);
            }
        }
        std::vector<std::string> fresh = make_aliases(names);
        for (size_t k = 0; k < ids.size(); ++k) {
            ASSERT_EQ(set.alias(ids[k]), fresh[k]) << "step " << step << ": " << names[k];
            ASSERT_EQ(reported[ids[k]], fresh[k]) << "step " << step << ": " << names[k];
        }
        counter_shared += std::count(fresh.begin(), fresh.end(), "LONGFI~6.TXT") > 0;
        ASSERT_EQ(reported.size(), ids.size());
    }
    EXPECT_GT(counter_shared, 10);
}

// In a large directory a new name moves no alias but those the rules move
// with it, and taking it away gives every alias back.
TEST(Aliases, OneNameMovesOnlyItsNeighbours)
{
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i)
        names.push_back("file number " + std::to_string(i) + ".data");
    std::vector<uint32_t> order(names.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    host::alias_set set;
    for (uint32_t i : order)
        set.add(i, names[i]);
    std::vector<std::string> fresh = make_aliases(names);
    for (uint32_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(set.alias(i), fresh[i]) << names[i];
    set.take_changes();

    const uint32_t added = static_cast<uint32_t>(names.size());
    set.add(added, "file number 1.dat");  // sorts before the names sharing its tails
    std::vector<uint32_t> moved = set.take_changes();
    EXPECT_LE(moved.size(), 6u);
    names.push_back("file number 1.dat");
    fresh = make_aliases(names);
    for (uint32_t i : moved)
        EXPECT_EQ(set.alias(i), fresh[i]) << names[i];
    set.remove(added);
    set.take_changes();
    names.pop_back();
    fresh = make_aliases(names);
    for (uint32_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(set.alias(i), fresh[i]) << names[i];
}

TEST(Names, FoldingLeavesTheSecondByteAlone)
{
    struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"abc.txt", "ABC.TXT", true},
        {"\x83\x41", "\x83\x61", false},        // second bytes "A" and "a" of two katakana
        {"x\x83\x41y", "X\x83\x41Y", true},
        {"\x95\x5C" "a", "\x95\x5C" "A", true},  // a trail byte 5Ch is not a separator or letter
        {"ab", "abc", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(host::same_name_folded(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(host::fold_name("a\x83\x61z"), "A\x83\x61Z");
}

TEST(Names, WildCards)
{
    struct {
        const char* pattern;
        const char* name;
        bool long_match;
        bool short_match;
    } cases[] = {
        {"*.*", "README.TXT", true, true},
        {"*.*", "MAKEFILE", true, true},
        {"*", "README.TXT", true, false},        // the plain service: "*" has no extension
        {"*", "MAKEFILE", true, true},
        {"*.TXT", "readme.txt", true, true},
        {"READ*.T?T", "README.TXT", true, true},
        {"a?c", "A\x82\xA0" "C", true, false},   // "?" takes a whole double-byte character
        {"*.c", "FOO.CC", false, false},
        {"f*o", "FOO", true, true},              // the plain service ignores what follows "*"
        {"????????.???", "A", false, true},     // long form: "?" is exactly one character
    };
    for (auto& c : cases) {
        EXPECT_EQ(host::match_long_pattern(c.pattern, c.name), c.long_match) << c.pattern << " " << c.name;
        EXPECT_EQ(host::match_short_pattern(c.pattern, c.name), c.short_match) << c.pattern << " " << c.name;
    }
}

TEST(Names, NewNamesInTheShortForm)
{
    EXPECT_EQ(host::short_form_of_new_name("readme.txt"), "README.TXT");
    EXPECT_EQ(host::short_form_of_new_name("longfilename.html"), "LONGFILE.HTM");
    EXPECT_EQ(host::short_form_of_new_name("\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8"), "\x82\xA0\x82\xA2\x82\xA4\x82\xA6");
}

}  // namespace
