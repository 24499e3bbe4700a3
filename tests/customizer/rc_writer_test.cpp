// The start-up file writer: the sections of a new file, the rules by which
// an existing file takes the current values, and the round trip: a file
// written, read back by the shell into fresh tables and written again is
// the same file.
#include "customizer/customizer.h"

#include <gtest/gtest.h>

#include "customizer/state.h"

#include "archive/launchers.h"
#include "browser/screen.h"
#include "commands/commands.h"
#include "commands/manager_builtins.h"
#include "config/config.h"
#include "shell/exec.h"
#include "shell/startup.h"
#include "variables/variables.h"

namespace {

using customizer_test::fresh_state;
using customizer_test::run;


// The state of the customizer's edge cases: a short-name count, a full-name
// column count, a key bound to a command line with its description, a new
// launcher with its formats, a deleted archiver.
void changed_state()
{
    // The state is made by running shell lines, the same way a start-up file would make it. The
    // single quotes keep $HOME and %C as typed, so the writer has to quote them again; "arch" with
    // no command deletes the archiver.
    run("SORTTYPE=1\n"
        "QV_DEFCOLUMNS=3\n"
        "QV_ANSIPALETTE='8962 4351 888'\n"
        "bind F2 'echo \"%C\" $HOME' MARK_FILE ':Say it'\n"
        "launch .zip 'unzip -l %S' -f '%a %s %f' -i 'Archive: *' -t 3 -b 2\n"
        "arch .taz\n");
}

// The tables belong to the whole program, so they are reset on both sides of each test: before it
// against leftovers, after it for the tests that follow.
class Writer : public ::testing::Test {
protected:
    void SetUp() override { fresh_state(); }
    void TearDown() override { fresh_state(); }
};

TEST_F(Writer, NewFileHasTheSectionsInOrderEachWithItsLines)
{
    changed_state();
    std::string text = rc_new_text(category_all);
    // Searching backwards from position 0 can only match at the very start, so this is a test of
    // how the text begins. Each variable keeps the name it was set by: SORTTYPE stays short,
    // QV_DEFCOLUMNS full.
    EXPECT_EQ(text.rfind("# configurations by customizer\n\n# shell variables definition\n"
                         "SORTTYPE=1\nQV_DEFCOLUMNS=3\nQV_ANSIPALETTE=\"8962 4351 888\"\n\n# key bind definition\n",
                         0),
              0u)
        << text;
    std::size_t bindings = text.find("# key bind definition\n");
    // The pattern includes the blank line before the heading, so finding it also checks how the
    // sections are separated.
    std::size_t launchers_at = text.find("\n\n# launcher definition\n");
    std::size_t archivers_at = text.find("\n\n# archiver definition\n");
    // Needed before the comparisons: npos is the largest value, so a missing section would
    // otherwise pass as coming later.
    ASSERT_NE(launchers_at, std::string::npos);
    ASSERT_NE(archivers_at, std::string::npos);
    EXPECT_LT(bindings, launchers_at);
    EXPECT_LT(launchers_at, archivers_at);
    // The command comes back in double quotes, where a percent sign escapes the inner quotes and
    // the dollar: "$HOME" is written "%$HOME", while "%C" stays as it is.
    EXPECT_NE(text.find("bind F2\t\"echo %\"%C%\" %$HOME\"\tMARK_FILE\t\":Say it\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("launch .taz"), std::string::npos);
    EXPECT_NE(text.find("\n# archiver definition\narch .taz\n"), std::string::npos) << "the built-in row is deleted first";
    EXPECT_EQ(text.find("PS1"), std::string::npos) << "the shell's prompts at their defaults are not written";
}

TEST_F(Writer, OnlyTheChosenCategoriesAndNoEmptySection)
{
    // In a fresh state no variable needs a line, so the section's heading is left out as well.
    EXPECT_EQ(rc_new_text(category_variables), "# configurations by customizer\n");
    changed_state();
    // The categories are bits and combine freely.
    std::string text = rc_new_text(category_variables | category_archivers);
    EXPECT_NE(text.find("# shell variables definition"), std::string::npos);
    EXPECT_NE(text.find("# archiver definition"), std::string::npos);
    // Searches for the bare word, so a stray "# key bind definition" heading would fail as well as
    // a binding line; the same goes for "launch" below.
    EXPECT_EQ(text.find("bind"), std::string::npos);
    EXPECT_EQ(text.find("launch"), std::string::npos);
}

TEST_F(Writer, BothNamesOfARowGiveTwoLinesAndAShortDefaultTextNone)
{
    run("QV_SORTTYPE=2 SORTTYPE=1 QV_PS1='> ' ANSIPALETTE=");
    std::string text = rc_new_text(category_variables);
    // Both assignments must be written: the full name decides the setting, but the short one takes
    // over if the full name is later unset.
    EXPECT_NE(text.find("QV_SORTTYPE=2\nSORTTYPE=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("QV_PS1=\"> \"\n"), std::string::npos) << text;
    // An empty palette set by the short name equals the default and needs no line.
    EXPECT_EQ(text.find("ANSIPALETTE"), std::string::npos) << text;
}

TEST_F(Writer, WrittenReadBackAndWrittenAgainIsTheSameFile)
{
    changed_state();
    // Adds values that are hard to carry through quoting: percent and dollar signs in a prompt, a
    // space in PAGER, an octal mask with its leading zero, a key with an empty first command, and
    // a deleted binding.
    run("QV_PS1='%$ $PWD> ' PAGER='less -R' QV_HISTUMASK=027\n"
        "bind ^X '' 'ls -l'\n"
        "bind q\n");
    std::string first = rc_new_text(category_all);
    // Without this reset the second text would show the old state again and prove nothing about
    // reading the file.
    fresh_state();
    // Stops the test on failure, since comparing tables that were only partly read would mislead.
    ASSERT_EQ(execute_string(first.c_str()), 0) << first;
    EXPECT_EQ(rc_new_text(category_all), first);
    // Merging into the file it wrote changes nothing either.
    EXPECT_EQ(rc_merge_text(first, category_all), first);
}

// The merge rules, each on a small file.
TEST_F(Writer, MergeTakesTheCurrentValuesInPlace)
{
    // Each case sets a state, merges the old text and compares. In the second one nothing is set,
    // so from "QV_SORTTYPE=3 QV_PS2='+ ' FOO=x" only FOO=x stays on its line; the sort type moves
    // to an unset line and the prompt to a comment.
    struct row {
        const char* what;
        const char* state;  // run before the merge
        const char* old;
        unsigned categories;
        const char* merged;  // the whole text, or how it begins when the tables' other rows follow
        // Cases that leave this out compare the entire text. It is false where the lines of the
        // default tables follow, of which only the beginning is checked.
        bool whole = true;
    } rows[] = {
        {"an assignment takes the new value, the others stay", "QV_DEFCOLUMNS=2", "QV_DEFCOLUMNS=3 FOO=x\n",
         category_variables, "QV_DEFCOLUMNS=2 FOO=x\n"},
        {"an unset variable goes to an unset line; a prompt to the comment", "",
         "QV_SORTTYPE=3 QV_PS2='+ ' FOO=x\n", category_variables, "FOO=x\nunset QV_SORTTYPE\n# QV_PS2='+ '\n"},
        {"a second assignment of the same name is set aside", "QV_SORTTYPE=1", "QV_SORTTYPE=3\nQV_SORTTYPE=4\n",
         category_variables, "QV_SORTTYPE=1\n# QV_SORTTYPE=4\n"},
        {"an unset of a variable now set becomes its assignment", "SORTTYPE=1", "unset SORTTYPE FOO\n",
         category_variables, "SORTTYPE=1\nunset FOO\n"},
        {"a category not chosen is copied", "QV_DEFCOLUMNS=2", "QV_DEFCOLUMNS=3\nlaunch .gz 'x %S'\n",
         category_bindings, "QV_DEFCOLUMNS=3\nlaunch .gz 'x %S'\n\n# additional", false},
        {"the line of a deleted launcher is commented out, continued lines together", "",
         "launch .gz 'zcat %S' %\n\t-f '%f'\n", category_launchers, "# launch .gz 'zcat %S' %\n\t-f '%f'\n\n# additional", false},
        {"a launcher's line is replaced by its current one", "launch .tgz 'tar tzvf %S' -f '%a %f'",
         "# mine\nlaunch .TGZ 'old %S'   # the old one\n", category_launchers,
         "# mine\nlaunch .tgz\t\"tar tzvf %S\"\t-f \"%a %f\"\n\n# additional", false},
        {"a deletion of what is gone stays", "bind q", "bind q\n", category_bindings, "bind q\n\n# additional", false},
        {"other commands are copied as read", "QV_SORTTYPE=1", "if true; then\n  QV_SORTTYPE=5\nfi\necho hi >x\n",
         category_variables, "if true; then\n  QV_SORTTYPE=5\nfi\necho hi >x\n\n"
                             "# additional configurations by customizer\n\n# shell variables definition\nQV_SORTTYPE=1\n"},
        {"bindings absent from the file are appended", "", "FOO=x\n", category_bindings,
         "FOO=x\n\n# additional configurations by customizer\n\n# key bind definition\nbind ", false},
        {"an empty file gets the heading of a new one", "QV_SORTTYPE=1", "", category_variables,
         "# configurations by customizer\n\n# shell variables definition\nQV_SORTTYPE=1\n"},
    };
    for (const row& r : rows) {
        // Every case starts from the defaults, so one case's variables or deletions cannot leak
        // into the next.
        fresh_state();
        if (*r.state)
            run(r.state);
        std::string merged = rc_merge_text(r.old, r.categories);
        if (r.whole)
            EXPECT_EQ(merged, r.merged) << r.what;
        else
            EXPECT_EQ(merged.substr(0, std::string(r.merged).size()), r.merged) << r.what << "\n" << merged;
    }
    // A binding added and absent from the file comes last among them.
    run("bind ^X 'echo x'; bind q");
    std::string merged = rc_merge_text("bind k CUR_UP\n", category_bindings);
    // The deletion of q stands directly under the section's heading, ahead of the bindings that
    // are defined.
    EXPECT_NE(merged.find("\n# key bind definition\nbind q\n"), std::string::npos) << merged;
    // The line is 17 characters long, counting its tab and newline, so a match at size - 17 means
    // that nothing follows it.
    EXPECT_EQ(merged.rfind("bind ^X\t\"echo x\"\n"), merged.size() - 17) << merged;
    // The file's own line keeps its place at the top but is rewritten from the table, which shows
    // in the tab that replaces the space after the key.
    EXPECT_EQ(merged.rfind("bind k\t"), 0u) << merged;
}

}  // namespace
