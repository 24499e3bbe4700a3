// The listing parser: escapes, every field letter and its costs, the
// candidate order, the fall-backs, ignore and error lines, implied
// directories and the skips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archive/launchers.h"
#include "archive/listing.h"
#include "host/clock.h"

namespace {

struct utc_zone : ::testing::Environment {
    void SetUp() override { setenv("TZ", "UTC", 1); }
};
const auto* zone = ::testing::AddGlobalTestEnvironment(new utc_zone);

int64_t utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    host::local_time t;
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
    int64_t v = -1;
    host::time_of_local(t, &v);
    return v;
}

TEST(Escapes, OctalControlAndCarets)
{
    struct row {
        const char* text;
        bool carets;
        std::string out;
    } rows[] = {
        {"a\\nb", false, "a\nb"},
        {"\\a\\b\\e\\f\\r\\t\\v", false, "\a\b\033\f\r\t\v"},
        {"\\101\\0627\\7", false, "A27\7"},  // at most three digits
        {"\\q\\\\", false, "q\\"},
        {"end\\", false, "end\\"},
        {"^A^@^?^_", true, std::string("\1\0\177\37", 4)},
        {"^A^a", false, "^A^a"},
        {"^a^", true, "^a^"},
    };
    for (const row& r : rows)
        EXPECT_EQ(process_escapes(r.text, r.carets), r.out) << r.text;
}

// One case of match_format: the line, the format, the score, and the
// fields that must come out (0/-1 and empty: not checked).
struct field_case {
    const char* text;
    const char* format;
    int score;
    const char* name = nullptr;
    unsigned mode = 0;
    int64_t size = -1;
    int64_t time = -1;
    int links = -1;
};

void check(const field_case& r)
{
    file_entry e;
    int score = match_format(r.text, r.format, 0, e);
    EXPECT_EQ(score, r.score) << r.text << " | " << r.format;
    if (score >= 256)
        return;
    if (r.name) {
        EXPECT_EQ(e.name, r.name) << r.text;
    }
    if (r.mode) {
        EXPECT_EQ(e.st_mode, r.mode) << std::oct << r.text;
    }
    if (r.size >= 0) {
        EXPECT_EQ(e.st_size, r.size) << r.text;
    }
    if (r.time >= 0) {
        EXPECT_EQ(e.st_mtim, r.time) << r.text;
    }
    if (r.links >= 0) {
        EXPECT_EQ(e.st_nlink, r.links) << r.text;
    }
}

TEST(MatchFormat, Letters)
{
    const field_case rows[] = {
        // Permission strings, their types and special bits.
        {"drwxr-xr-x user/group 0 2019-07-27 12:00 dir/", "%a %u/%g %s %y-%m-%d %t %*f", 0, "dir", 040755, 0,
         utc(2019, 7, 27, 12)},
        {"-rwsr-Sr-T u/g 5 2019-07-27 12:00:30 f", "%a %u/%g %s %y-%m-%d %t %*f", 0, "f", 0106744 | 0x200, 5,
         utc(2019, 7, 27, 12, 0, 30)},
        {"lrwxrwxrwx u/g 0 2019-07-27 12:00 lnk -> a b", "%a %u/%g %s %y-%m-%d %t %*f", 0, "lnk", 0120777},
        {"hrw-r--r-- u/g 0 2019-07-27 12:00 b link to a", "%a %u/%g %s %y-%m-%d %t %*f", 0, "b", 0100644},
        {"-rw-r--r-- u/g 0 2019-07-27 12:00 x -> y", "%a %u/%g %s %y-%m-%d %t %*f", 0, "x -> y"},
        {"crw-rw-rw- u/g 1,3 2019-07-27 12:00 dev/null", "%a %u/%g %B,%b %y-%m-%d %t %*f", 0, "dev\\null",
         020666, 259},
        {"xrw-r--r-- a", "%a %f", 5, "a"},   // not a type letter before the nine
        {"?rw-r--r-- a", "%a %f", 5, "a"},
        {"Crw-r--r-- a", "%a %f", 0, "a", 0100644},
        {"-rwzr--r-- a", "%a %f", 5, "a"},
        {"-rw-r--r-t a", "%a %f", 0, "a", 0100645 | 0x200},
        // DOS attribute letters.
        {"a--w a", "%a %f", 0, "a", 0100666 | 0x200},
        {"r a", "%a %f", 0, "a", 0100444},
        {"hr a", "%a %f", 0, "a", 0100000},
        {"d a", "%a %f", 0, "a", 040777},
        {"v a", "%a %f", 0, "a", 010666},
        {"q a", "%a %f", 5, "a"},
        // Sizes.
        {"1.5K a", "%s %f", 0, "a", 0, 1536},
        {"2MB a", "%s %f", 0, "a", 0, 2097152},
        {"1g a", "%s %f", 0, "a", 0, 1073741824},
        {"- a", "%s %f", 0, "a", 0, 0},
        {"12x a", "%s %f", 1, "a", 0, 12},
        {"x12 a", "%s %f", 5, "a"},
        // Links, owners, the ignored field.
        {"3 root wheel a", "%l %u %g %f", 0, "a", 0, -1, -1, 3},
        {"x a", "%l %f", 5, "a"},
        // Years, months, days, weekdays, times and markers.
        {"19 1 2 a", "%y %m %d %f", 0, "a", 0, -1, utc(2019, 1, 2)},
        {"99 Dec 31 a", "%y %m %d %f", 0, "a", 0, -1, utc(1999, 12, 31)},
        {"2001 january 31 a", "%y %m %d %f", 0, "a", 0, -1, utc(2001, 1, 31)},
        {"1850 1 1 a", "%y %m %d %f", 0, "a", 0, -1, -1},
        {"170 1 1 a", "%y %m %d %f", 0, "a", 0, -1, utc(2070, 1, 1)},
        {"2001 13 1 a", "%y %m %d %f", 5, "a"},
        {"2001 1 32 a", "%y %m %d %f", 5, "a"},
        {"Fri 2001 1 5 a", "%w %y %m %d %f", 0, "a"},
        {"Fry 2001 1 5 a", "%w %y %m %d %f", 5, "a"},
        {"2001 1 5 3:04PM a", "%y %m %d %t %f", 0, "a", 0, -1, utc(2001, 1, 5, 15, 4)},
        {"2001 1 5 12:04a.m. a", "%y %m %d %t %f", 0, "a", 0, -1, utc(2001, 1, 5, 0, 4)},
        {"2001 1 5 12:04 p.m. a", "%y %m %d %t %p %f", 0, "a", 0, -1, utc(2001, 1, 5, 12, 4)},
        {"2001 1 5 11:7 a", "%y %m %d %t %f", 1, "a", 0, -1, utc(2001, 1, 5, 11)},
        {"2001 1 5 24:00 a", "%y %m %d %t %f", 5, "a"},
        {"2001 1 5 noon a", "%y %m %d %p %f", 5, "a"},
        // A date without month or day is 1970; with them and no year, this year.
        {"12:30 a", "%t %f", 0, "a", 0, -1, utc(1970, 1, 1, 12, 30)},
        // Groups: a year or a time in one field.
        {"Jan 2 2001 a", "%m %d %{yt} %f", 0, "a", 0, -1, utc(2001, 1, 2)},
        {"lnk", "%{fL}", 0, "lnk", 0100644},
        {"tgt", "%{L}%f", 256},  // the name field is then empty: no name
    };
    for (const field_case& r : rows)
        check(r);
}

TEST(MatchFormat, WidthsLiteralsBlanksAndSpecialForms)
{
    const field_case rows[] = {
        // Widths cut fields; fewer characters at the line's end.
        {"  12abc", "%4s%f", 1, "abc", 0, 12},     // the field began with blanks
        {"1 2 name", "%3s %f", 6, "name"},           // a run of blanks inside a field, and " 2" left over
        {"ab", "%5f", 0, "ab"},
        {"x name with blanks   ", "%x %*f", 0, "name with blanks"},
        // A field runs to the character that follows its directive.
        {"my file,12", "%f,%s", 0, "my file", 0, 12},
        {"a|b", "%x|%f", 0, "b"},
        // Literals: a miss costs 10 and does not advance; %% is "%".
        {"50% a", "%s%% %f", 0, "a", 0, 50},
        {"50 a", "%s%% %f", 256},  // the size ran to the line's end looking for "%"
        {"a:b", "%x;%f", 256},  // the first field took the line: no name is left
        // A name that ends in a separator is a directory.
        {"a/b/", "%f", 0, "a\\b", 040644},
        // "%!text!" passes over equal fields, as many as there are.
        {"<> <> 12 a", "%!<>! %s %f", 0, "a", 0, 12},
        {"12 a", "%!<>! %s %f", 0, "a", 0, 12},
        // "%/text/" makes a directory when the field equals it.
        {"<dir> a", "%/<DIR>/ %f", 0, "a", 040644},
        {"123 a", "%/<DIR>/ %f", 0, "a", 0100644},
        // Two lines joined; a missing new line costs 20.
        {"n\n 12 1 1 2019-07-27 12:00 a--w", "%*f\n%s %x %x %y-%m-%d %t %a", 0, "n", 0100666 | 0x200, 12},
        {"n 12", "%f\n%s", 25, "n 12"},  // the name ran to the line's end; no size
        // No name: no match; a sum above 255 too.
        {"12", "%s", 256},
        {"a", "%f;;;;;;;;;;;;;;;;;;;;;;;;;;", 256},
        {"a", "%f;;;;;;;;;;;;;;;;;;;;;;;;;", 250, "a"},
    };
    for (const field_case& r : rows)
        check(r);
}

TEST(MatchFormat, UnusableFormatsAndLeftOutDirectives)
{
    file_entry e;
    EXPECT_LT(match_format("a", "%q", 0, e), 0);
    EXPECT_LT(match_format("a", "%{fq}", 0, e), 0);
    EXPECT_LT(match_format("a", "%{f", 0, e), 0);
    EXPECT_LT(match_format("a", "%!x", 0, e), 0);
    // With the first directive left out, "%x" reads nothing.
    EXPECT_EQ(match_format("12 a", "%x %s %f", 0, e), 256);
    EXPECT_EQ(match_format("12 a", "%x %s %f", 1, e), 0);
    EXPECT_EQ(e.name, "a");
    // Owner bits become the access flags; a directory without execute only reads.
    ASSERT_EQ(match_format("dr-------- d", "%a %f", 0, e), 0);
    EXPECT_EQ(e.flags, entry_directory | entry_readable);
    ASSERT_EQ(match_format("-rwx------ x", "%a %f", 0, e), 0);
    EXPECT_EQ(e.flags, entry_readable | entry_writable | entry_executable);
}

TEST(MatchFormat, RecentFilesWithoutYear)
{
    host::local_time now;
    ASSERT_EQ(host::local_time_of(host::time_now(), &now), 0);
    // Yesterday is this year (or last year's December 31 on January 1);
    // a date after today is last year's.
    int64_t yesterday = host::time_now() - 86400;
    host::local_time y;
    host::local_time_of(yesterday, &y);
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string line = std::string(months[y.month - 1]) + " " + std::to_string(y.day) + " 10:00 a";
    file_entry e;
    ASSERT_EQ(match_format(line.c_str(), "%m %d %{yt} %f", 0, e), 0);
    EXPECT_EQ(e.st_mtim, utc(y.year, y.month, y.day, 10));
    int64_t tomorrow = host::time_now() + 2 * 86400;
    host::local_time t;
    host::local_time_of(tomorrow, &t);
    line = std::string(months[t.month - 1]) + " " + std::to_string(t.day) + " 10:00 a";
    ASSERT_EQ(match_format(line.c_str(), "%m %d %{yt} %f", 0, e), 0);
    EXPECT_EQ(e.st_mtim, utc(t.year - 1, t.month, t.day, 10));
}

// A listing from lines, through a launcher.
struct lines_reader {
    std::vector<std::string> lines;
    std::size_t next = 0;
    bool operator()(std::string& line)
    {
        if (next >= lines.size())
            return false;
        line = lines[next++];
        return true;
    }
};

std::vector<std::string> names_of(const std::vector<file_entry>& entries)
{
    std::vector<std::string> out;
    for (const file_entry& e : entries)
        out.push_back(e.name + (entry_is_dir(e) ? "\\" : ""));
    return out;
}

TEST(Listing, CandidatesMoveToTheFrontOfTheList)
{
    launcher_entry l;
    l.formats = {"%s %f", "%f %s", "%x %f %s"};
    listing_state s;
    listing_begin(s, l);
    lines_reader input{{"a 12", "b 13"}};
    listing_reader read = std::ref(input);
    file_entry e;
    int lines = 0;
    // "%s %f" scores 5 on "a 12"; "%f %s" 0 and goes first.
    EXPECT_EQ(listing_next(s, read, e, &lines), 1);
    EXPECT_EQ(e.name, "a");
    ASSERT_EQ(s.candidates.size(), 3u);
    EXPECT_EQ(s.candidates[0].format, "%f %s");
    EXPECT_EQ(s.candidates[1].format, "%s %f");
    EXPECT_EQ(s.candidates[2].format, "%x %f %s");
    EXPECT_EQ(listing_next(s, read, e, &lines), 1);
    EXPECT_EQ(listing_next(s, read, e, &lines), -1);
    EXPECT_EQ(lines, 2);

    // A worse second candidate moves ahead of a still worse first one;
    // an unusable one leaves the list.
    l.formats = {"%s %f;;;", "%q", "%s %f;"};
    listing_begin(s, l);
    lines_reader two{{"1 a"}};
    read = std::ref(two);
    EXPECT_EQ(listing_next(s, read, e, &lines), 1 + 10);
    ASSERT_EQ(s.candidates.size(), 2u);
    EXPECT_EQ(s.candidates[0].format, "%s %f;");
    EXPECT_EQ(s.candidates[1].format, "%s %f;;;");
    EXPECT_EQ(e.name, "a");
}

TEST(Listing, FallBacksIgnoreAndErrorLines)
{
    launcher_entry l;
    l.formats = {"%s|%f"};
    l.ignore_patterns = {"Total *", " skip*", "", "100%%"};
    l.error_patterns = {"*cannot open*"};
    lines_reader input{{
        "  2|kept",           // the first entry: it costs 1, and sets the quality
        "  Total 3 files  ",  // leading and trailing blanks left out
        " skip|1",            // the pattern begins with a blank: compared with it
        "",
        "100%",
        "-rw-r--r-- u/g 7 2019-07-27 12:00 builtin",  // no name by the launcher's: a built-in format
        "what is this",                               // no format: dropped
        "  3|worse",                                  // 2: no worse than the first
        "5|last",
    }};
    std::vector<file_entry> entries;
    listing_reader read = std::ref(input);
    ASSERT_EQ(read_listing(l, read, entries), 0);
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"..\\", "kept", "builtin", "worse", "last"}));

    lines_reader broken{{"1|a", "tar: cannot open b", "2|b"}};
    read = std::ref(broken);
    EXPECT_EQ(read_listing(l, read, entries), -3);
    EXPECT_TRUE(entries.empty());

    launcher_entry none;
    lines_reader one{{"1|a"}};
    read = std::ref(one);
    EXPECT_EQ(read_listing(none, read, entries), -3);

    // The launcher's first format without its first directive.
    launcher_entry shifted;
    shifted.formats = {"%s %f"};
    lines_reader short_lines{{"12 a", "b"}};
    read = std::ref(short_lines);
    ASSERT_EQ(read_listing(shifted, read, entries), 0);
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"..\\", "a", "b"}));
}

TEST(Listing, TwoLineFormatOfTheDefaultLzhLauncher)
{
    copy_launcher_defaults();
    const launcher_entry& lzh = launchers[static_cast<std::size_t>(find_launcher("a.lzh"))];
    lines_reader input{{
        "Listing of archive : a.lzh",
        "  Name          Original    Packed  Ratio   Date     Time   Attr Type  CRC",
        "--------------  --------  -------- ------ -------- -------- ---- ----- ----",
        "dir/x.txt",
        "                      12        12 100.0% 19-07-27 12:00:00 a--w -lh0- 1234",
        "--------------  --------  -------- ------ -------- -------- ---- ----- ----",
        "     1 files          12        12 100.0% 19-07-27 12:00:00",
        "",
    }};
    std::vector<file_entry> entries;
    listing_reader read = std::ref(input);
    ASSERT_EQ(read_listing(lzh, read, entries), 0);
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"..\\", "dir\\", "dir\\x.txt"}));
    EXPECT_EQ(entries[2].st_size, 12);
    EXPECT_EQ(entries[2].st_mtim, utc(2019, 7, 27, 12));
}

TEST(Listing, ImpliedDirectoriesQualityAndSkips)
{
    launcher_entry l;
    l.formats = {"%a %f"};
    lines_reader input{{
        "-rw-r--r-- a/b/c.txt",
        "drwx------ a/b/",    // replaces the implied "a\b"
        "drwx------ a/b/",    // a second time: dropped
        "-rw-r--r-- ./d.txt", // "./" dropped
        "-rw-r--r-- ./",
        "-rw-r--r-- a/e",
        "-rw-r--r-- ../../up",
        "-rw-r--r-- /a//f",
    }};
    std::vector<file_entry> entries;
    std::vector<std::string> listed;
    listing_reader read = std::ref(input);
    ASSERT_EQ(read_listing(l, read, entries, &listed), 0);
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"..\\", "a\\", "a\\b\\", "a\\b\\c.txt", "d.txt", "a\\e",
                                                           "up", "a\\f"}));
    EXPECT_EQ(entries[2].st_mode, 040700u);
    EXPECT_EQ(listed, (std::vector<std::string>{"", "", "a/b", "a/b/c.txt", "./d.txt", "a/e", "../../up", "/a//f"}));
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].ent, static_cast<int>(i));

    // The first entry sets the quality: worse lines after it are dropped.
    l.formats = {"%a %f"};
    lines_reader mixed{{"-rw-r--r-- good", "-rw-r--r--  worse", "zz bad"}};
    read = std::ref(mixed);
    ASSERT_EQ(read_listing(l, read, entries), 0);
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"..\\", "good", "worse"}));

    // Two lines skipped at the top, the entries of the last line dropped.
    l.top_skip = 2;
    l.bottom_skip = 1;
    lines_reader skips{{"-rw-r--r-- t1", "-rw-r--r-- t2", "-rw-r--r-- x/keep", "-rw-r--r-- y/summary"}};
    read = std::ref(skips);
    ASSERT_EQ(read_listing(l, read, entries), 0);
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"..\\", "x\\", "x\\keep"}));
}

TEST(Listing, ManyMembersStayLinear)
{
    launcher_entry l;
    l.formats = {"%a %f"};
    int n = 0;
    listing_reader read = [&](std::string& line) {
        if (n >= 100000)
            return false;
        line = "-rw-r--r-- d" + std::to_string(n % 1000) + "/f" + std::to_string(n);
        ++n;
        return true;
    };
    std::vector<file_entry> entries;
    ASSERT_EQ(read_listing(l, read, entries), 0);
    EXPECT_EQ(entries.size(), 1u + 1000u + 100000u);
}

}  // namespace
