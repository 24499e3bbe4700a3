// The configuration variables: every value type's evaluation, the short
// names, defaults coming back on unset, and the hooks, all driven through
// the shell's variable store as the program drives them.
#include "config/config.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "base/program.h"
#include "shell/options.h"
#include "variables/variables.h"

namespace {

// The settings, options and hooks are globals shared by the whole test program, so each test
// begins with an empty variable store and a fresh config. The stores are cleared before config is
// assigned, which overwrites anything that the clearing itself writes into config.
class Config : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_variables();
        reset_options();
        config = config_settings{};
        saved_directory = program_directory;
        // A fixed directory makes the expansion of "~QV" predictable: "~QV\qv.log" must come out
        // as "c:\opt\qv\qv.log".
        program_directory = "c:\\opt\\qv";
    }
    void TearDown() override
    {
        // The hooks go first, so that clearing the variables below cannot call into a finished
        // test's lambdas, and the next test starts without them.
        config_reload_catalog = nullptr;
        config_update_header_rows = nullptr;
        config_set_sort_order = nullptr;
        program_directory = saved_directory;
        clear_variables();
    }
    std::string saved_directory;
};

// The evaluated value of a row, numbers in decimal.
std::string stored(const char* name)
{
    // Callers must name a row that holds a number or a text: a shell-only row has neither member
    // pointer, and the last line would have nothing to read.
    int row = config_lookup(name, -1);
    EXPECT_GE(row, 0) << name;
    const config_variable& v = config_table[row];
    // The row points to a member of config, not to a value, so this reads the live setting.
    // Decimal output means an octal umask of "27" is compared as "23".
    if (v.number)
        return std::to_string(config.*v.number);
    return config.*v.text;
}

// Checks the table against its own lookup, without evaluating anything, so it needs no fixture.
TEST(ConfigTable, RowsAreComplete)
{
    EXPECT_EQ(config_lookup("QV_BASICCUSTOM", -1), 0);
    EXPECT_EQ(config_lookup("QV_COMSPEC", -1), config_count - 1);
    for (int row = 0; row < config_count; ++row) {
        const config_variable& v = config_table[row];
        // The type carries other bits besides the kind, so it is masked before it is compared.
        bool shell_only = (v.type & config_type_mask) == config_shell_only;
        // Together with the next check this gives every row exactly one target, a number or a
        // text, except the shell-only rows, which have none.
        EXPECT_EQ(shell_only, !v.number && !v.text) << v.name;
        EXPECT_FALSE(v.number && v.text) << v.name;
        // Finding the same row again also shows that no other row hides it under the same name.
        EXPECT_EQ(config_lookup(v.name, -1), row) << v.name;
        // Skips the three characters of "QV_", which the last check of the loop confirms are
        // there.
        std::string lower = v.name + 3;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(config_lookup(lower.c_str(), -1), row) << lower;  // the short name, in any case
        EXPECT_EQ(std::string(v.name, 3), "QV_");
    }
}

TEST_F(Config, EveryTypeEvaluates)
{
    set_variable("HOME=c:\\home\\u");
    struct {
        const char* name;
        // Unset and empty are different inputs: QV_PS1 unset gives the default "$ ", while an
        // empty QV_PS1 stays empty.
        const char* text;  // nullptr: unset
        // Always the form stored() returns. For the octal umasks, "27" is 23 and "1777" (1023)
        // keeps its low nine bits, 511; "8" is no octal digit and falls back to 18. For
        // QV_DOSDRIVE the flag adds 1 and ",BIOS" adds 2, so "1,BIOS" is 3.
        const char* expected;
    } cases[] = {
        // flag
        {"QV_SORTTREE", nullptr, "0"}, {"QV_SORTTREE", "", "0"}, {"QV_SORTTREE", "0", "0"},
        {"QV_SORTTREE", "00", "0"},    {"QV_SORTTREE", "1", "1"}, {"QV_SORTTREE", "7", "1"},
        {"QV_SORTTREE", "yes", "1"},   {"QV_SORTTREE", "0x", "1"},
        // count
        {"QV_HISTSIZE", "0", "0"},     {"QV_HISTSIZE", "120", "120"}, {"QV_HISTSIZE", "-1", "50"},
        {"QV_HISTSIZE", "12 ", "50"},  {"QV_HISTSIZE", "abc", "50"},  {"QV_HISTSIZE", "", "50"},
        {"QV_MINFILENAME", nullptr, "12"}, {"QV_LOGSIZE", "4096", "4096"},
        {"QV_LOGSIZE", "99999999999", "1024"},
        // sort_type
        {"QV_SORTTYPE", "108", "108"}, {"QV_SORTTYPE", "6", "0"},   {"QV_SORTTYPE", "300", "0"},
        {"QV_SORTTYPE", "213", "213"}, {"QV_SORTTYPE", "14", "0"},  {"QV_SORTTYPE", "16", "0"},
        {"QV_SORTTYPE", "5", "5"},
        // display_mode, write_mode, color_mode
        {"QV_DISPLAYMODE", "7", "7"},  {"QV_DISPLAYMODE", "8", "0"},
        {"QV_WRITEFS", "2", "2"},      {"QV_WRITEFS", "3", "0"},
        {"QV_ANSICOLOR", "3", "3"},    {"QV_ANSICOLOR", "4", "0"},
        // columns
        {"QV_DEFCOLUMNS", "4", "2"},   {"QV_DEFCOLUMNS", "5", "5"}, {"QV_DEFCOLUMNS", "1", "1"},
        {"QV_DEFCOLUMNS", "0", "2"},
        // dos_drive
        {"QV_DOSDRIVE", "1,BIOS", "3"}, {"QV_DOSDRIVE", "0,BIOS", "2"}, {"QV_DOSDRIVE", "yes", "1"},
        {"QV_DOSDRIVE", "0", "0"},      {"QV_DOSDRIVE", "", "0"},       {"QV_DOSDRIVE", ",BIOS", "2"},
        {"QV_DOSDRIVE", "1,bios", "1"}, {"QV_DOSDRIVE", "1,BIOS,x", "1"}, {"QV_DOSDRIVE", "00,", "0"},
        // text
        {"QV_PS1", nullptr, "$ "},     {"QV_PS1", "%d> ", "%d> "},  {"QV_PS1", "", ""},
        {"QV_ANSIPALETTE", "1234", "1234"},
        // path
        {"QV_HISTFILE", nullptr, "c:\\home\\u\\qv.hst"}, {"QV_HISTFILE", "~", "c:\\home\\u"},
        {"QV_LOGFILE", "~QV\\qv.log", "c:\\opt\\qv\\qv.log"}, {"QV_LOGFILE", "~qv", "c:\\opt\\qv"},
        {"QV_LOGFILE", "~user\\x", "~user\\x"}, {"QV_LOGFILE", "d:\\~\\x", "d:\\~\\x"},
        {"QV_LOGFILE", "~/x", "c:\\home\\u/x"}, {"QV_DIRHISTFILE", nullptr, ""},
        // path_list
        {"QV_RRPATH", nullptr, ""},
        {"QV_RRPATH", "Q:\\:R:\\CD", "Q:\\:R:\\CD"},
        {"QV_RRPATH", "c:/cd//x/:d:\\y\\\\", "c:\\cd\\x:d:\\y"},
        {"QV_PRECEDEPATH", "\\net:rel", "\\net:rel"},
        // edit_mode
        {"QV_EDITMODE", nullptr, "emacs"}, {"QV_EDITMODE", "vi", "vi"}, {"QV_EDITMODE", "wordstar", "wordstar"},
        {"QV_EDITMODE", "Vi", ""},         {"QV_EDITMODE", "", ""},
        // code sets
        {"QV_LANGUAGE", "en_US", "1"}, {"QV_LANGUAGE", "C", "1"},  {"QV_LANGUAGE", "ja", "0"},
        {"QV_LANGUAGE", nullptr, "0"}, {"QV_MESSAGELANG", "POSIX", "1"},
        // umask
        {"QV_HISTUMASK", "27", "23"},  {"QV_HISTUMASK", "8", "18"}, {"QV_HISTUMASK", "1777", "511"},
        {"QV_TMPUMASK", "0", "0"},     {"QV_DIRHISTUMASK", "", "18"},
        // key_layout
        {"QV_FUNCLAYOUT", "1005", "1005"}, {"QV_FUNCLAYOUT", "2010", "2010"},
        {"QV_FUNCLAYOUT", "506", "1005"},  {"QV_FUNCLAYOUT", "2101", "1005"},
        {"QV_FUNCLAYOUT", "2020", "2020"}, {"QV_FUNCLAYOUT", "x", "1005"},
    };
    for (const auto& c : cases) {
        // Gives the variable another text first, so the result must come from the case's own text
        // and not from the case before it, and a nullptr case has something to unset.
        set_variable_value(c.name, "garbage that no row takes");
        set_variable_value(c.name, c.text);
        EXPECT_EQ(stored(c.name), c.expected) << c.name << "=" << (c.text ? c.text : "<unset>");
    }
}

TEST_F(Config, TheMessageLanguageKeepsItsText)
{
    set_variable("QV_MESSAGELANG=ja_JP");
    EXPECT_EQ(config.messagelang, 0);
    // The number alone loses the spelling of the locale, so the text is kept beside it and must be
    // emptied when the variable goes.
    EXPECT_EQ(config.messagelang_text, "ja_JP");
    unset_variable("QV_MESSAGELANG");
    EXPECT_EQ(config.messagelang_text, "");
}

TEST_F(Config, HomeEndingInASeparatorIsJoinedOnce)
{
    struct {
        const char* home;
        const char* expected;
    } cases[] = {
        {"c:\\", "c:\\qv.hst"},
        {"\\", "\\qv.hst"},
        // The second byte of this double-byte character is 5Ch, not a separator.
        {"c:\\\x95\x5C", "c:\\\x95\x5C\\qv.hst"},
    };
    for (const auto& c : cases) {
        set_variable_value("HOME", c.home);
        // Evaluates again explicitly, so the result does not depend on whether a change of HOME
        // alone refreshes the path.
        config_evaluate_all();
        EXPECT_EQ(config.histfile, c.expected) << c.home;
    }
    unset_variable("HOME");
    config_evaluate_all();
    EXPECT_EQ(config.histfile, "~\\qv.hst");  // nothing to expand with
}

TEST_F(Config, UnsetBringsTheDefaultBack)
{
    set_variable("QV_PS1=# ");
    EXPECT_EQ(config.ps1, "# ");
    unset_variable("QV_PS1");
    EXPECT_EQ(config.ps1, "$ ");
    set_variable("QV_DEFCOLUMNS=3");
    // The lower-case name must remove the variable set in upper case; otherwise the value would
    // stay 3.
    unset_variable("qv_defcolumns");
    EXPECT_EQ(config.defcolumns, 2);
}

TEST_F(Config, TheFullNameWinsOverTheShortName)
{
    set_variable("SORTTYPE=1");
    EXPECT_EQ(config.sorttype, 1);
    set_variable("QV_SORTTYPE=2");
    EXPECT_EQ(config.sorttype, 2);
    // The short name is stored though it has no effect yet: once the full name is unset, the
    // setting becomes 3, the latest short value, not the earlier 1.
    set_variable("SORTTYPE=3");
    EXPECT_EQ(config.sorttype, 2);
    unset_variable("QV_SORTTYPE");
    EXPECT_EQ(config.sorttype, 3);
    // The prompt rows are shared with the shell's own PS1.
    set_variable("PS1=> ");
    EXPECT_EQ(config.ps1, "> ");

    bool short_form = false;
    EXPECT_EQ(config_lookup("sorttype", -1, &short_form), 1);
    EXPECT_TRUE(short_form);
    // The flag is still true from the call before, so false here shows that the lookup writes it
    // for a full name too.
    EXPECT_EQ(config_lookup("qv_sorttype", -1, &short_form), 1);
    EXPECT_FALSE(short_form);
    // With a length of 8 only "SORTTYPE" is compared and the trailing X is ignored; -1 takes the
    // whole string.
    EXPECT_EQ(config_lookup("SORTTYPEX", 8, &short_form), 1);
    // A bare prefix, a mere beginning of a name, an empty name and a prefix without its underscore
    // must all miss.
    for (const char* name : {"QV_", "QV_NOPE", "SORT", "", "QVSORTTYPE"})
        EXPECT_EQ(config_lookup(name, -1), -1) << name;
}

TEST_F(Config, EvaluateAllReadsTheEnvironmentAndDefaults)
{
    // Mixes a full name with a lower-case short one, since both forms may arrive from the
    // environment. QV_PS2 is left out, so its default shows below.
    import_variables({{"QV_SORTTYPE", "108"}, {"defcolumns", "3"}, {"QV_EDITMODE", "vi"}});
    config_evaluate_all();
    EXPECT_EQ(config.sorttype, 108);
    EXPECT_EQ(config.defcolumns, 3);
    EXPECT_EQ(config.editmode, "vi");
    EXPECT_EQ(config.ps2, "> ");
    // The temporary directory is the host's, never the current directory.
    EXPECT_FALSE(config.tmpdir.empty());
    EXPECT_NE(config.tmpdir, ".");
    // HOME is not set yet at this point, so the "~" can only be resolved by the evaluation that
    // follows both assignments.
    set_variable("QV_TMPDIR=~\\tmp");
    set_variable("HOME=d:\\u");
    config_evaluate_all();
    EXPECT_EQ(config.tmpdir, "d:\\u\\tmp");
}

// Kept at namespace scope so that the hooks' lambdas can reach them without a capture.
int sort_order = -1, catalog_reloads = 0, header_updates = 0;

TEST_F(Config, ChangesReachTheirHooks)
{
    sort_order = -1;
    catalog_reloads = 0;
    header_updates = 0;
    config_set_sort_order = [](int order) { sort_order = order; };
    config_reload_catalog = [] { ++catalog_reloads; };
    config_update_header_rows = [] { ++header_updates; };

    set_variable("QV_SORTTYPE=213");
    // The hook gets the order without its hundreds digit: 213 arrives as 13.
    EXPECT_EQ(sort_order, 13);
    EXPECT_EQ(catalog_reloads, 0);
    EXPECT_EQ(header_updates, 1);
    set_variable("QV_SORTTYPE=6");  // falls back: the window gets the default
    EXPECT_EQ(sort_order, 0);
    set_variable("LANGUAGE=en");
    set_variable("QV_MESSAGELANG=C");
    unset_variable("QV_LANGUAGE");
    // One reload for each of the three calls: a short name counts like a full one, and so does an
    // unset.
    EXPECT_EQ(catalog_reloads, 3);
    set_variable("QV_SIZEINFO=1");
    EXPECT_EQ(config.sizeinfo, 1);
    // Six so far: two sort types, three language changes and this one, each updating the header
    // rows once.
    EXPECT_EQ(header_updates, 6);
    set_variable("UNRELATED=1");  // not a setting: nothing to do
    EXPECT_EQ(header_updates, 6);
    set_variable("lang=ja_JP");  // a locale variable chooses the catalog too
    EXPECT_EQ(catalog_reloads, 4);
    EXPECT_EQ(header_updates, 6);
    // With no name, the change is treated as touching everything: both hooks run once.
    config_changed(nullptr, 0);
    EXPECT_EQ(catalog_reloads, 5);
    EXPECT_EQ(header_updates, 7);
}

}  // namespace
