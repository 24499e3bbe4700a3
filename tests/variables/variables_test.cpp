// The variable store: names without regard to case, export with the
// imported spelling, read-only and unset refusals, the special names, the
// positional parameters and the defaults at start.
#include "variables/variables.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/program.h"
#include "host/drives.h"
#include "host/environment.h"
#include "host/files.h"
#include "shell/options.h"

namespace {

// One call of the error hook: the error number, the name it was given and the level, kept so that
// a test can check them after the refused call has returned.
struct refusal {
    int error;
    std::string argument;
    int level;
};
// Shared by the hooks and the test bodies, in call order. SetUp empties it, so the counts a test
// checks are its own.
std::vector<refusal> refusals;

// The argument is copied into a std::string, so the record doesn't depend on how long the caller's
// pointer stays valid. It must not be null.
void record_refusal(int error, const char* argument, int level) { refusals.push_back({error, argument, level}); }

// Names handed to the remove_function hook, in call order and in the spelling the store passes on.
std::vector<std::string> forgotten_functions;
int hash_forgets = 0;

// The store, the options and the three hooks are global, so they are reset on both sides of a
// test. The hooks are attached after the clearing in SetUp and detached before the clearing in
// TearDown; nothing that clearing does can reach the records or a hook of this fixture.
class Variables : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_variables();
        reset_options();
        refusals.clear();
        forgotten_functions.clear();
        hash_forgets = 0;
        variable_error_report = record_refusal;
        remove_function = [](const char* name) { forgotten_functions.push_back(name); };
        forget_hash_table = [] { ++hash_forgets; };
    }
    void TearDown() override
    {
        variable_error_report = nullptr;
        remove_function = nullptr;
        forget_hash_table = nullptr;
        clear_variables();
        reset_options();
    }
};

// Turns the null of an unset name into "<unset>", so that a variable set to the empty string
// compares differently from one that is not set.
std::string value_of(const char* name)
{
    const char* v = get_variable(name);
    return v ? v : "<unset>";
}

// The DOS-form environment as NAME=value strings.
std::vector<std::string> environment()
{
    // The order of export_list() is kept, so comparisons with this result check the order of the
    // exported variables as well as their text.
    std::vector<std::string> out;
    for (const auto& v : export_list())
        out.push_back(v.name + "=" + v.value);
    return out;
}

// The size export_list_size() must report: each NAME=value string plus one byte for its end.
// "X=longer value" and "Y=3" give 15 + 4 = 19.
long bytes_of(const std::vector<std::string>& strings)
{
    long total = 0;
    for (const auto& s : strings)
        total += static_cast<long>(s.size()) + 1;
    return total;
}

// Folding to upper case has to step over whole double-byte characters. Taken byte by byte, 0x83
// 0x61 would become 0x83 0x41, which is another character and so another name.
TEST_F(Variables, NamesCompareWithoutCaseAndAreStoredInUpperCase)
{
    ASSERT_EQ(set_variable("path=C:\\BIN"), 0);
    EXPECT_EQ(value_of("PATH"), "C:\\BIN");
    EXPECT_EQ(value_of("Path"), "C:\\BIN");
    ASSERT_EQ(set_variable("Path=C:\\DOS"), 0);  // the same variable
    // A double-byte character keeps its second byte even when it looks like
    // a lower-case letter (0x83 0x61).
    ASSERT_EQ(set_variable("x\x83\x61y=1"), 0);
    // Two entries, not three: "Path=" replaced the value that "path=" had made.
    EXPECT_EQ(list_variables(), (std::vector<std::string>{"PATH=C:\\DOS", "X\x83\x61Y=1"}));
    EXPECT_EQ(value_of("X\x83\x41Y"), "<unset>");
}

// How text is split into name and value, and how empty, null and malformed input differ: no "="
// fails, an empty value sets, and a null value unsets.
TEST_F(Variables, AssignmentForms)
{
    EXPECT_EQ(set_variable("A=1=2"), 0);  // the name ends at the first "="
    EXPECT_EQ(value_of("a"), "1=2");
    EXPECT_EQ(set_variable("B=x", 1), 0);
    EXPECT_EQ(value_of("B"), "x");
    EXPECT_EQ(set_variable("noequals"), -1);
    EXPECT_EQ(set_variable_value("C", ""), 0);
    EXPECT_EQ(value_of("C"), "");  // set and empty is not unset
    EXPECT_EQ(set_variable_value("C", nullptr), 0);
    EXPECT_EQ(value_of("C"), "<unset>");
    // The second argument limits the name to its first byte, so "ABC" is looked up as "A". Both
    // calls must return the same pointer, not just equal text.
    EXPECT_EQ(get_variable("ABC", 1), get_variable("A"));
}

// The order is that of the stored names, not of the NAME=value strings: "=" (0x3D) sorts after "2"
// (0x32), so comparing whole strings would put A2=4 before A=1. "_" (0x5F) follows the capitals.
TEST_F(Variables, ListIsSortedByByteOrder)
{
    for (const char* s : {"b=2", "_=u", "A=1", "B1=3", "a2=4"})
        set_variable(s);
    export_name("NOVALUE");  // a mark without a value is not listed
    EXPECT_EQ(list_variables(), (std::vector<std::string>{"A=1", "A2=4", "B=2", "B1=3", "_=u"}));
}

// Exported variables keep the order in which they were marked: LATER stays between X and Y
// although its value comes after the mark. The size is compared with a fresh count after values
// are added, lengthened and removed.
TEST_F(Variables, ExportCarriesValueAndSize)
{
    set_variable("LOCAL=1");
    set_variable("X=1");
    export_name("x");
    export_name("LATER");  // exported before it has a value
    EXPECT_EQ(environment(), (std::vector<std::string>{"X=1"}));
    set_variable("later=two");
    set_and_export("Y=3");
    EXPECT_EQ(environment(), (std::vector<std::string>{"X=1", "LATER=two", "Y=3"}));
    EXPECT_EQ(exported_names(), (std::vector<std::string>{"X", "LATER", "Y"}));
    EXPECT_EQ(export_list_size(), bytes_of(environment()));
    set_variable("X=longer value");
    // Unset takes the export mark away together with the value, so the name also leaves the
    // exported list.
    unset_variable("LATER");
    EXPECT_EQ(environment(), (std::vector<std::string>{"X=longer value", "Y=3"}));
    EXPECT_EQ(export_list_size(), bytes_of(environment()));
    EXPECT_FALSE(is_exported("LATER"));
    EXPECT_FALSE(is_exported("LOCAL"));
}

// With the option on, a plain assignment marks the name too; no export_name() call is needed.
TEST_F(Variables, AllexportExportsEveryAssignment)
{
    set_option(option_allexport, true);
    set_variable("A=1");
    EXPECT_TRUE(is_exported("A"));
}

// A variable has two names: the upper-case one used for lookup and listing, and the imported
// spelling that goes out to programs. Assigning through the upper-case name changes the value and
// leaves the outgoing spelling alone.
TEST_F(Variables, ImportedNamesKeepTheirSpellingForPrograms)
{
    import_variables({{"http_proxy", "http://p:3128"}, {"Home", "c:\\home\\u"}, {"TERM", "xterm"}});
    EXPECT_EQ(value_of("HTTP_PROXY"), "http://p:3128");
    EXPECT_EQ(exported_names(), (std::vector<std::string>{"HTTP_PROXY", "HOME", "TERM"}));
    EXPECT_EQ(list_variables().front(), "HOME=c:\\home\\u");
    set_variable("HTTP_PROXY=http://q:80");
    EXPECT_EQ(environment(),
              (std::vector<std::string>{"http_proxy=http://q:80", "Home=c:\\home\\u", "TERM=xterm"}));
    EXPECT_EQ(export_list_size(), bytes_of(environment()));
}

// The outgoing spelling is fixed by whichever call first makes the entry, be it an assignment, an
// export mark without a value, or an assignment of a variable that is exported only later.
TEST_F(Variables, NamesMadeInTheShellKeepTheirFirstSpellingForPrograms)
{
    set_and_export("http_proxy=x");
    export_name("no_proxy");  // made by the mark, the value comes later
    set_variable("NO_PROXY=z");
    set_variable("Mixed=1");
    export_name("MIXED");
    set_variable("HTTP_PROXY=y");  // a later spelling changes nothing
    EXPECT_EQ(environment(), (std::vector<std::string>{"http_proxy=y", "no_proxy=z", "Mixed=1"}));
    EXPECT_EQ(export_list_size(), bytes_of(environment()));
    // Inside the shell the names stay upper case.
    EXPECT_EQ(exported_names(), (std::vector<std::string>{"HTTP_PROXY", "NO_PROXY", "MIXED"}));
    EXPECT_EQ(list_variables(), (std::vector<std::string>{"HTTP_PROXY=y", "MIXED=1", "NO_PROXY=z"}));
    // Unset and made again: the new spelling.
    unset_variable("http_proxy");
    // The entry made anew also goes to the end of the export order, behind no_proxy and Mixed.
    set_and_export("HTTP_Proxy=w");
    EXPECT_EQ(environment(), (std::vector<std::string>{"no_proxy=z", "Mixed=1", "HTTP_Proxy=w"}));
    EXPECT_EQ(export_list_size(), bytes_of(environment()));
}

// One variable can stand for several outgoing strings. They keep their own imported values until
// the first assignment, which writes the new value to both; the third spelling used there adds no
// third string.
TEST_F(Variables, ANameImportedUnderTwoSpellingsReachesProgramsUnderBoth)
{
    import_variables({{"http_proxy", "a"}, {"HTTP_PROXY", "b"}});
    EXPECT_EQ(value_of("http_proxy"), "b");  // the later one is the shell's value
    EXPECT_EQ(environment(), (std::vector<std::string>{"http_proxy=a", "HTTP_PROXY=b"}));
    EXPECT_EQ(export_list_size(), bytes_of(environment()));
    set_variable("Http_Proxy=c");
    EXPECT_EQ(environment(), (std::vector<std::string>{"http_proxy=c", "HTTP_PROXY=c"}));
    // Removing the variable under one spelling removes both outgoing strings, and the size must
    // fall by both.
    unset_variable("HTTP_PROXY");
    EXPECT_TRUE(environment().empty());
    EXPECT_EQ(export_list_size(), 0);
}

// The list separator is ":" inside the shell and ";" in the DOS-form environment, so the
// conversion must tell a separator from the colon of a drive letter.
TEST_F(Variables, PathUsesColonsInsideAndSemicolonsForPrograms)
{
    import_variables({{"PATH", "c:\\dos;c:\\bin"}, {"CDPATH", "d:\\src;."}});
    set_variable_defaults("vezu");
    EXPECT_EQ(value_of("PATH"), "c:\\dos:c:\\bin");
    EXPECT_EQ(value_of("CDPATH"), "d:\\src:.");
    EXPECT_EQ(environment(), (std::vector<std::string>{"PATH=c:\\dos;c:\\bin", "CDPATH=d:\\src;."}));

    // A single letter at the start of an element takes the colon after it as a drive. In
    // "a:b:c:\d" the first colon belongs to drive a, the second separates and becomes ";", and the
    // third belongs to drive c.
    struct {
        const char* inside;
        const char* program;
    } cases[] = {
        {"c:\\x:d:\\y:rel", "c:\\x;d:\\y;rel"},
        {":", ";"},
        {"c:", "c:"},
        {"a:b:c:\\d", "a:b;c:\\d"},         // "a:" is a drive, so is "c:"
        {"c:\\x;d:\\y", "c:\\x;d:\\y"},      // already in program form
        {"bin::c:\\z", "bin;;c:\\z"},        // an empty element stays
    };
    for (const auto& c : cases) {
        // The value is stored as given and read back unchanged; only the exported string is
        // converted. PATH was imported first, so it is the front of the list.
        set_variable_value("PATH", c.inside);
        EXPECT_EQ(value_of("PATH"), c.inside);
        EXPECT_EQ(environment().front(), std::string("PATH=") + c.program) << c.inside;
    }
}

TEST_F(Variables, ProgramsReceiveTheHostForm)
{
    host::load_drive_map("C=/");
    import_variables({{"PATH", "c:\\usr\\bin;c:\\bin"}, {"http_proxy", "x"}});
    set_variable_defaults("vezu");
    // The two directories are swapped against the import, so the expected result can come only
    // from the new value.
    set_variable("PATH=c:\\bin:c:\\usr\\bin");
    set_and_export("Mine=1");
    std::vector<std::string> env = program_environment();
    // Sorted because the order is not checked here; in byte order capitals come before
    // "http_proxy".
    std::sort(env.begin(), env.end());
    EXPECT_EQ(env, (std::vector<std::string>{"Mine=1", "PATH=/bin:/usr/bin", "http_proxy=x"}));
}

// Starting from an empty store, the defaults must make PATH themselves and mark it for export.
TEST_F(Variables, PathDefaultsToTheCurrentDirectoryExported)
{
    set_variable_defaults("vezu");
    EXPECT_EQ(value_of("PATH"), ":");
    EXPECT_TRUE(is_exported("PATH"));
}

// Read-only blocks both changing and removing. Each blocked call returns -1, sets variable_error
// and reports once, which gives the two refusals counted below.
TEST_F(Variables, ReadOnlyRefusesAssignmentAndUnset)
{
    set_variable("X=1");
    mark_readonly("x");
    mark_readonly("X");  // once in the list
    EXPECT_EQ(set_variable("x=2"), -1);
    EXPECT_EQ(variable_error, shell_error_read_only);
    EXPECT_EQ(unset_variable("X"), -1);
    EXPECT_EQ(value_of("X"), "1");
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0].error, 11);
    EXPECT_EQ(refusals[0].argument, "x");  // the name as it was written
    EXPECT_EQ(refusals[0].level, 0);
    EXPECT_EQ(readonly_names(), (std::vector<std::string>{"X"}));
    // The mark works on a name that has no value yet, and then blocks its first assignment.
    mark_readonly("UNSETNAME");
    EXPECT_EQ(set_variable("UNSETNAME=1"), -1);
    EXPECT_EQ(set_variable("OTHER=1"), 0);
    // A successful assignment resets variable_error, so the code of the refusal just before does
    // not linger.
    EXPECT_EQ(variable_error, 0);
}

// Which error wins when two rules apply: PATH gives 10 even in a restricted shell, where ENV gives
// 15. Unsetting a name that was never set succeeds.
TEST_F(Variables, UnsetRefusals)
{
    struct {
        const char* name;
        bool restricted;
        int error;  // 0: unset succeeds
    } cases[] = {
        {"PATH", false, 10}, {"path", false, 10}, {"IFS", false, 10},
        {"PS1", false, 10},  {"PS2", false, 10},  {"ENV", false, 0},
        {"ENV", true, 15},   {"SHELL", true, 15}, {"QV_SHELL", true, 15},
        {"PATH", true, 10},  {"HOME", true, 0},   {"NEVERSET", false, 0},
    };
    for (const auto& c : cases) {
        set_option(option_restricted, c.restricted);
        set_variable_value("ENV", "x");
        set_variable_value("SHELL", "x");
        set_variable_value("QV_SHELL", "x");
        // A value no case expects, so a successful unset passes only if it writes 0 itself.
        variable_error = -1;
        int result = unset_variable(c.name);
        EXPECT_EQ(result, c.error ? -1 : 0) << c.name;
        EXPECT_EQ(variable_error, c.error) << c.name;
    }
}

// The refusal to unset prompts depends on how the defaults were set: after a non-interactive start
// PS1 may go, while IFS stays protected in either mode.
TEST_F(Variables, PromptsMayBeUnsetInANonInteractiveShell)
{
    set_variable_defaults("vezu");
    EXPECT_EQ(value_of("PS1"), "<unset>");
    set_variable("PS1=x");
    EXPECT_EQ(unset_variable("PS1"), 0);
    EXPECT_EQ(unset_variable("IFS"), -1);

    // The option has to be set before the defaults are applied again, since that call makes the
    // prompts and settles whether they may be unset.
    set_option(option_interactive, true);
    set_variable_defaults("vezu");
    EXPECT_EQ(value_of("PS1"), "$ ");
    EXPECT_EQ(value_of("PS2"), "> ");
    EXPECT_FALSE(is_exported("PS1"));
    EXPECT_EQ(unset_variable("PS1"), -1);
    EXPECT_EQ(variable_error, shell_error_cannot_unset);
}

// The check is made on the name without regard to case, so "path=x" is refused like "PATH=x".
TEST_F(Variables, RestrictedShellRefusesItsNames)
{
    set_option(option_restricted, true);
    for (const char* text : {"PATH=x", "path=x", "ENV=x", "QV_SHELL=x", "SHELL=x"}) {
        EXPECT_EQ(set_variable(text), -1) << text;
        EXPECT_EQ(variable_error, shell_error_restricted) << text;
    }
    EXPECT_EQ(set_variable("QV_ENV=x"), 0);  // only QV_ entries have a short form
    EXPECT_EQ(set_variable("HOME=x"), 0);
    // One report for each of the five refused assignments; the two that succeed add none.
    EXPECT_EQ(refusals.size(), 5u);
    EXPECT_EQ(refusals.back().error, 15);
}

// The hook receives the stored upper-case name, and unsetting "g" calls it although no such
// variable exists.
TEST_F(Variables, AssignmentAndUnsetRemoveAFunctionOfTheSameName)
{
    set_variable("f=1");
    unset_variable("g");
    mark_readonly("R");
    set_variable("r=1");  // refused: the function stays
    EXPECT_EQ(forgotten_functions, (std::vector<std::string>{"F", "G"}));
}

// Only the exact name counts, in any case: neither PATHX, which begins with PATH, nor MYPATH,
// which ends with it, may trigger the hook.
TEST_F(Variables, PathAssignmentForgetsTheHashTable)
{
    set_variable("PATHX=1");
    set_variable("MYPATH=1");
    EXPECT_EQ(hash_forgets, 0);
    set_variable("Path=c:\\bin");
    EXPECT_EQ(hash_forgets, 1);
}

// Assigning OPTIND restarts getopts at that word. Zero and text that is no number give word 1,
// unset gives word 0, and the offset inside the word is cleared every time.
TEST_F(Variables, OptindMovesTheGetoptsPosition)
{
    struct {
        const char* value;  // nullptr: unset
        int word;
    } cases[] = {{"3", 3}, {"1", 1}, {"0", 1}, {"x", 1}, {"12", 12}, {nullptr, 0}};
    for (const auto& c : cases) {
        // Neither 7 nor 4 is an expected result, so a case passes only if the assignment really
        // changed both fields.
        getopts_state = {7, 4};
        set_variable_value("OPTIND", c.value);
        EXPECT_EQ(getopts_state.word, c.word) << (c.value ? c.value : "unset");
        EXPECT_EQ(getopts_state.offset, 0);
    }
}

// set_line_number() writes LINENO only while the shell owns it. An assignment or an unset by the
// user ends that, and later calls neither overwrite the value nor bring the variable back;
// set_variable_defaults() starts it again.
TEST_F(Variables, LinenoIsKeptUntilTheUserTakesItOver)
{
    set_variable_defaults("vezu");
    EXPECT_EQ(value_of("LINENO"), "1");
    set_line_number(42);
    EXPECT_EQ(value_of("LINENO"), "42");
    EXPECT_FALSE(is_exported("LINENO"));
    set_variable("LINENO=7");
    set_line_number(50);
    EXPECT_EQ(value_of("LINENO"), "7");

    set_variable_defaults("vezu");  // a fresh start keeps it again
    set_line_number(3);
    EXPECT_EQ(value_of("LINENO"), "3");
    unset_variable("LINENO");
    set_line_number(4);
    EXPECT_EQ(value_of("LINENO"), "<unset>");
}

// Restoring a scope or importing changes LINENO without the user taking it over. The next
// set_line_number() must write even when its number equals the one from the call before, as 9 does
// here; skipping equal numbers would leave the old 5 in place.
TEST_F(Variables, LinenoIsWrittenAgainAfterTheStoreChangedUnderIt)
{
    set_variable_defaults("vezu");
    set_line_number(5);
    variable_scope* scope = save_variable_scope();
    set_line_number(9);
    restore_variable_scope(scope);
    EXPECT_EQ(value_of("LINENO"), "5");
    set_line_number(9);
    EXPECT_EQ(value_of("LINENO"), "9");

    // An imported LINENO does not count as the user's own, so the next line number replaces 77.
    import_variables({{"LINENO", "77"}});
    set_line_number(9);
    EXPECT_EQ(value_of("LINENO"), "9");
}

// Parameter 0 is the shell or function name: it is not counted and a shift never moves it. Four
// strings therefore give a count of 3, and an index past the end gives null.
TEST_F(Variables, PositionalParametersAndShift)
{
    set_positional_parameters({"vezu", "a", "b", "c"});
    EXPECT_EQ(positional_count(), 3);
    EXPECT_STREQ(positional_parameter(0), "vezu");
    EXPECT_EQ(positional_parameter(4), nullptr);
    EXPECT_EQ(shift_positional(2), 0);
    EXPECT_STREQ(positional_parameter(1), "c");
    EXPECT_EQ(shift_positional(0), 0);
    EXPECT_EQ(positional_count(), 1);
    EXPECT_EQ(shift_positional(2), -1);  // fewer than asked: all go, and it fails
    EXPECT_EQ(positional_count(), 0);
    EXPECT_STREQ(positional_parameter(0), "vezu");

    // Replaces parameters 1 and up only, and keeps "vezu" as parameter 0.
    set_arguments({"x", "y"});
    EXPECT_EQ(positional_parameters(), (std::vector<std::string>{"vezu", "x", "y"}));
    // Swaps the whole list, parameter 0 included, and returns the old one; handing that back in a
    // second call restores it.
    auto saved = exchange_positional_parameters({"f", "1"});
    EXPECT_STREQ(positional_parameter(0), "f");
    EXPECT_EQ(positional_count(), 1);
    exchange_positional_parameters(std::move(saved));
    EXPECT_EQ(positional_parameters(), (std::vector<std::string>{"vezu", "x", "y"}));
}

TEST_F(Variables, FieldSeparators)
{
    // The store is empty and no defaults have been applied, so this is the fallback for an IFS
    // that is not set.
    EXPECT_STREQ(field_separators(), " \t\n");
    set_variable("IFS=:");
    EXPECT_STREQ(field_separators(), ":");
    set_variable_defaults("vezu");  // IFS is always reset at start
    EXPECT_STREQ(field_separators(), " \t\n");
}

// SHELL is put together from the program's directory and its name without the leading "-" of a
// login shell. HOME gets a default only when it has no value yet.
TEST_F(Variables, DefaultsOfALoginShell)
{
    // The fixture does not reset these two globals, so the test puts them back itself. A failed
    // EXPECT_ does not leave the test, so the lines that restore them are still reached.
    std::string saved_directory = program_directory, saved_name = program_name;
    program_directory = "c:\\opt\\qv";
    program_name = "-vezu";
    set_option(option_login, true);
    set_variable_defaults("-vezu");
    EXPECT_EQ(value_of("HOME"), "\\");
    EXPECT_EQ(value_of("SHELL"), "c:\\opt\\qv\\vezu");
    EXPECT_TRUE(is_exported("HOME"));
    EXPECT_TRUE(is_exported("SHELL"));
    EXPECT_EQ(value_of("PS4"), "+ ");
    EXPECT_EQ(value_of("OPTIND"), "1");
    EXPECT_FALSE(option_on(option_restricted));
    program_directory = saved_directory;
    program_name = saved_name;

    clear_variables();
    set_variable("HOME=c:\\home");
    set_variable_defaults("-vezu");
    EXPECT_EQ(value_of("HOME"), "c:\\home");
}

// The last part of the path decides: one leading "-" is skipped, then "r" or "R" means restricted.
// "--rvezu" still starts with "-" after that step and "c:\rbin\sh" ends in "sh", so neither
// counts. The shell's own name and the variable can each turn the mode on.
TEST_F(Variables, RestrictedModeFromTheNames)
{
    struct {
        const char* shell_name;
        const char* shell_variable;  // QV_SHELL
        const char* short_variable;  // SHELL
        bool restricted;
    } cases[] = {
        {"vezu", nullptr, nullptr, false},
        {"rvezu", nullptr, nullptr, true},
        {"-Rvezu", nullptr, nullptr, true},
        {"c:\\bin\\rvezu", nullptr, nullptr, true},
        {"--rvezu", nullptr, nullptr, false},
        {"vezu", nullptr, "c:\\bin\\rsh", true},
        {"vezu", "c:\\bin\\vezu", "c:\\bin\\rsh", false},  // QV_SHELL comes first
        {"vezu", "c:\\bin\\-rvezu", nullptr, true},
        {"vezu", nullptr, "c:\\rbin\\sh", false},
    };
    for (const auto& c : cases) {
        clear_variables();
        // Must come before the assignments below: with restricted mode left on by an earlier case,
        // setting QV_SHELL or SHELL would be refused.
        reset_options();
        if (c.shell_variable)
            set_variable_value("QV_SHELL", c.shell_variable);
        if (c.short_variable)
            set_variable_value("SHELL", c.short_variable);
        set_variable_defaults(c.shell_name);
        EXPECT_EQ(option_on(option_restricted), c.restricted) << c.shell_name;
    }
}

}  // namespace

// The programs' environment is kept between starts.  A random run of
// changes to the variables (assignments, exports, removals, scopes, a new
// import) and to the directories that exported paths name (made, renamed
// and removed through the host layer and behind its back, as another
// process would) must leave it what a fresh conversion gives after every
// step.
TEST_F(Variables, KeptEnvironmentIsAFreshConversion)
{
    // A writable array, because mkdtemp() replaces the X's in place.
    char pattern[] = "/tmp/qv-kept-env-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    // Drive C is the scratch directory, so the DOS paths below and the host paths built from root
    // name the same places.
    host::load_drive_map(("C=" + root).c_str());
    // Imported from the process's environment, so that a value still as
    // imported goes out as it was found.
    std::string saved[2];
    const char* imported[2] = {"PATH", "HOME"};
    for (int i = 0; i < 2; ++i)
        saved[i] = std::getenv(imported[i]) ? std::getenv(imported[i]) : "";
    ::setenv("PATH", (root + "/bin:" + root + "/usr/bin").c_str(), 1);
    ::setenv("HOME", (root + "/home").c_str(), 1);
    // Reads the process's environment now, so the real PATH and HOME can be put back straight
    // afterwards.
    import_environment();
    for (int i = 0; i < 2; ++i)
        ::setenv(imported[i], saved[i].c_str(), 1);
    import_variables({{"http_proxy", "p"}});
    const std::vector<std::string> names = {"PATH", "HOME", "CDPATH", "TMPDIR", "Plain", "http_proxy", "LINENO"};
    // Some names differ only in case, and the values below use yet other spellings. Which
    // directory exists at a given step can therefore matter to how a path is converted.
    const std::vector<std::string> directories = {"bin", "BIN", "home", "Home", "usr", "usr\\bin", "New Dir", "x"};
    const std::vector<std::string> values = {"c:\\bin", "c:\\HOME", "c:\\usr\\BIN;c:\\new dir", "c:\\X\\y", "text",
                                             "c:\\bin;c:\\usr\\bin", "c:\\home", "p", "..\\rel"};
    // A fixed seed, with plain remainders instead of a library distribution, repeats the same
    // steps on every run, so a reported step number can be reproduced.
    std::mt19937 random(190019);
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    // Used as a stack: the scope saved last is restored first, and at most three are open at a
    // time.
    std::vector<variable_scope*> scopes;
    for (int step = 0; step < 600; ++step) {
        std::string name = pick(names), value = pick(values);
        // Two separate picks, so the DOS path and the host path usually name different
        // directories.
        std::string dos = "c:\\" + pick(directories), host = root + "/" + pick(directories);
        std::replace(host.begin(), host.end(), '\\', '/');
        // Results are not checked: many of these calls fail, for instance on a directory that is
        // missing, already there or not empty. The comparison below has to hold after a failed
        // step just as after a successful one.
        switch (random() % 12) {
        case 0: set_variable_value(name.c_str(), value.c_str()); break;
        case 1: set_variable_value(name.c_str(), value.c_str(), true); break;
        case 2: export_name(name.c_str()); break;
        case 3: unset_variable(name.c_str()); break;
        case 4: set_line_number(step); break;
        case 5: host::make_directory(dos.c_str()); break;
        case 6: host::remove_directory(dos.c_str()); break;
        case 7: host::rename_path(dos.c_str(), ("c:\\" + pick(directories)).c_str(), false); break;
        case 8: ::mkdir(host.c_str(), 0755); break;
        case 9: ::rmdir(host.c_str()); break;
        case 10:
            if (scopes.size() < 3 && random() % 2)
                scopes.push_back(save_variable_scope());
            else if (!scopes.empty()) {
                restore_variable_scope(scopes.back());
                scopes.pop_back();
            }
            break;
        default:
            // One time in eight a new import of a single variable, otherwise a rename directly on
            // the host, past the host layer.
            if (random() % 8 == 0)
                import_variables({{pick(names), pick(values)}});
            else
                ::rename(host.c_str(), (root + "/" + pick(directories)).c_str());
            break;
        }
        // The right side converts the current export list anew, the left side may reuse earlier
        // work. Both content and order must match, and the first difference ends the run with its
        // step number.
        ASSERT_EQ(program_environment(), host::export_environment(export_list())) << "step " << step;
    }
    // Scopes still open at the end are restored too, newest first, before the fixture clears the
    // store.
    while (!scopes.empty()) {
        restore_variable_scope(scopes.back());
        scopes.pop_back();
    }
    // Recursive, since the run leaves a changing set of directories behind, some of them nested.
    std::filesystem::remove_all(root);
}
