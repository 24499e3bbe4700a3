// Option words at the shell's invocation and in `set`, "$-", and the emacs
// and vi options that live in QV_EDITMODE.
#include "shell/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/program.h"
#include "fs/paths.h"
#include "variables/variables.h"

namespace {

// Checks the option parser by feeding it argument vectors and comparing the returned index, the
// letters of "$-" and the error state. The parser works on process-wide state: variables, option
// flags, file_manager_mode and the error hook. The fixture therefore resets all of these before
// and after each test, so that no test depends on another having run. Errors passed to the hook
// are collected in `reported` as the number, a space and the argument.
class Options : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_variables();
        reset_options();
        file_manager_mode = false;
        variable_error_report = [](int error, const char* argument, int) {
            reported.push_back(std::to_string(error) + " " + argument);
        };
        // The vector is static and outlives each fixture object, so entries from an earlier test
        // must be dropped here.
        reported.clear();
    }
    void TearDown() override
    {
        variable_error_report = nullptr;
        clear_variables();
        reset_options();
        file_manager_mode = false;
    }
    static std::vector<std::string> reported;

    int parse(std::vector<const char*> words, option_context context, option_parse_result* result = nullptr)
    {
        // The vector has no null pointer at its end; the count alone bounds the words.
        return parse_option_words(static_cast<int>(words.size()), words.data(), context, result);
    }
};
std::vector<std::string> Options::reported;

TEST_F(Options, WordLists)
{
    struct {
        std::vector<const char*> words;
        option_context context;
        // Word 0 counts: "vezu -xe script a" gives 2, the index of "script". With no arguments
        // left it equals the number of words.
        int result;           // first argument, or -1
        const char* letters;  // "$-" afterwards
    } cases[] = {
        {{"vezu"}, options_invocation, 1, ""},
        {{"vezu", "script", "-x"}, options_invocation, 1, ""},
        {{"vezu", "-xe", "script", "a"}, options_invocation, 2, "xe"},
        {{"vezu", "-x", "-v", "+x"}, options_invocation, 4, "v"},
        {{"vezu", "-isrlN"}, options_invocation, 2, "sirlN"},  // every letter at invocation
        {{"vezu", "-q"}, options_invocation, -1, ""},
        {{"vezu", "+q", "-x"}, options_invocation, 3, "x"},     // unknown after "+": ignored
        {{"set", "-i"}, options_set, -1, ""},                   // no long name: not for set
        {{"set", "+i"}, options_set, 2, ""},
        {{"set", "-r"}, options_set, -1, ""},
        {{"set", "-aC", "x", "y"}, options_set, 2, "aC"},
        {{"set", "-Cxa"}, options_set, 2, "xaC"},               // "$-" in table order
        {{"set", "--", "-x"}, options_set, 2, ""},
        {{"set", "-x", "--"}, options_set, 3, "x"},
        {{"set", "-", "a"}, options_set, 1, ""},                // a lone "-" is an argument
        {{"set", "-o", "noglob", "-u"}, options_set, 4, "uf"},
        {{"set", "-xo", "nounset", "arg"}, options_set, 3, "xu"},
        {{"set", "-o", "bogus"}, options_set, -1, ""},
        {{"set", "-o", "xtrace", "+o", "xtrace"}, options_set, 5, ""},
        {{"set", "-P"}, options_set, 2, "P"},
    };
    for (const auto& c : cases) {
        // Without this, an "x" set by one row would still show in the next row's "$-".
        reset_options();
        std::string shown;
        for (const char* w : c.words)
            shown += std::string(w) + " ";
        EXPECT_EQ(parse(c.words, c.context), c.result) << shown;
        // After a refused word the letters are left unchecked, so these rows promise nothing about
        // options set before the bad one.
        if (c.result >= 0) {
            EXPECT_EQ(option_letters(), c.letters) << shown;
        }
        EXPECT_EQ(variable_error, c.result < 0 ? shell_error_bad_option : 0) << shown;
    }
}

TEST_F(Options, BadOptionNamesTheWord)
{
    EXPECT_EQ(parse({"set", "-xi"}, options_set), -1);
    EXPECT_EQ(parse({"set", "-o", "vim"}, options_set), -1);
    // A bad letter reports its whole word, "-xi", though x alone is valid; a bad long name reports
    // just the name.
    EXPECT_EQ(reported, (std::vector<std::string>{"13 -xi", "13 vim"}));
}

TEST_F(Options, ListingAndCommandString)
{
    option_parse_result r;
    EXPECT_EQ(parse({"set", "-o"}, options_set, &r), 2);
    EXPECT_TRUE(r.list_options);

    // The result is the index of the command string itself, not of the "x" after it.
    EXPECT_EQ(parse({"vezu", "-c", "echo a", "x"}, options_invocation, &r), 2);
    EXPECT_TRUE(r.command_string);
    EXPECT_EQ(r.first_argument, 2);
    EXPECT_EQ(parse({"vezu", "-xc", "echo a"}, options_invocation, &r), 2);
    EXPECT_TRUE(r.command_string);
    EXPECT_TRUE(option_on(option_xtrace));
    // Index 2 is now the word count. The flag was true after the previous call, so this also shows
    // that a reused result is overwritten.
    EXPECT_EQ(parse({"vezu", "-c"}, options_invocation, &r), 2);  // nothing to run
    EXPECT_FALSE(r.command_string);
    EXPECT_EQ(parse({"set", "-c", "x"}, options_set, &r), -1);

    file_manager_mode = true;  // the file manager has no command string
    EXPECT_EQ(parse({"qv", "-c", "echo a"}, options_invocation, &r), -1);
}

TEST_F(Options, AssignmentWordsAreSetAsideAtInvocation)
{
    option_parse_result r;
    EXPECT_EQ(parse({"vezu", "-QV_SORTTYPE=3", "-x", "-_a1=", "script"}, options_invocation, &r), 4);
    // Indexes into the words, not copies; the "-x" between them is still parsed as an option. An
    // empty value, as in "-_a1=", is accepted.
    EXPECT_EQ(r.assignments, (std::vector<int>{1, 3}));
    EXPECT_TRUE(option_on(option_xtrace));
    EXPECT_EQ(parse({"vezu", "-1x=2"}, options_invocation, &r), -1);  // not a name: letters
    EXPECT_EQ(parse({"set", "-a=1"}, options_set, &r), -1);
}

TEST_F(Options, EditModesLiveInQvEditmode)
{
    EXPECT_EQ(parse({"set", "-o", "emacs"}, options_set), 3);
    EXPECT_STREQ(get_variable("QV_EDITMODE"), "emacs");
    EXPECT_TRUE(option_on(option_emacs));
    EXPECT_EQ(parse({"set", "+o", "vi"}, options_set), 3);  // not vi: nothing changes
    EXPECT_STREQ(get_variable("QV_EDITMODE"), "emacs");
    EXPECT_EQ(parse({"set", "-o", "vi"}, options_set), 3);
    EXPECT_STREQ(get_variable("QV_EDITMODE"), "vi");
    EXPECT_FALSE(option_on(option_emacs));
    EXPECT_TRUE(option_on(option_vi));
    EXPECT_EQ(parse({"set", "+o", "vi"}, options_set), 3);
    // Turning the active mode off leaves the variable set but empty; a null pointer would fail
    // this comparison.
    EXPECT_STREQ(get_variable("QV_EDITMODE"), "");
    EXPECT_FALSE(option_on(option_vi));

    // Set directly, the variable is read again before the next option words.
    set_variable("QV_EDITMODE=vi");
    EXPECT_EQ(parse({"set"}, options_set), 1);
    EXPECT_TRUE(option_on(option_vi));

    mark_readonly("QV_EDITMODE");
    // Choosing a mode writes the variable, so a read-only one makes the option itself fail.
    EXPECT_EQ(parse({"set", "-o", "emacs"}, options_set), -1);
    EXPECT_EQ(variable_error, shell_error_read_only);
}

TEST_F(Options, PhysicalIsTheDirectoryLayersFlag)
{
    // The long name sets the flag and the letter clears it, showing that both reach the same
    // global.
    parse({"set", "-o", "physical"}, options_set);
    EXPECT_TRUE(physical_paths);
    parse({"set", "+P"}, options_set);
    EXPECT_FALSE(physical_paths);
}

}  // namespace
