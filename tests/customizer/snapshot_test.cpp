// "Cancel" puts the chosen categories back to the state on entry, "Clear"
// to the built-in defaults, leaving what cannot or must not be unset.
#include "customizer/customizer.h"

#include <gtest/gtest.h>

#include "customizer/state.h"
#include "term/keyboard.h"

namespace {

using customizer_test::fresh_state;
using customizer_test::run;

// Each test runs shell text that changes variables, key bindings and table rows, then undoes it by
// a mask of categories and reads the results back. All of this lives in global state, so
// fresh_state runs before and after each test to keep one test's rows out of the next. The cancel
// test depends on order: take_snapshot has to follow the entry state and precede the edits.
struct Snapshot : ::testing::Test {
    void SetUp() override { fresh_state(); }
    void TearDown() override { fresh_state(); }
};

TEST_F(Snapshot, CancelPutsBackOnlyTheChosenCategories)
{
    run("SORTTYPE=1; bind F2 'echo x' ':Echo'; launch .zip 'unzip -l %S'");
    take_snapshot();
    run("unset SORTTYPE; QV_SORTTYPE=2; QV_DEFCOLUMNS=5; bind F2 MARK_FILE ':Mark'; bind q; launch .zip");
    // Made after the snapshot but outside the mask below, so this row has to survive the cancel.
    run("arch .rar 'rar a %S %T'");
    cancel_changes(category_variables | category_bindings | category_launchers);
    EXPECT_STREQ(get_variable("SORTTYPE"), "1");
    EXPECT_EQ(get_variable("QV_SORTTYPE"), nullptr);
    EXPECT_EQ(get_variable("QV_DEFCOLUMNS"), nullptr);
    // Getting the variable's text back is not enough; the value in config has to follow it.
    EXPECT_EQ(config.sorttype, 1) << "the setting took effect again";
    EXPECT_EQ(binding_hooks.definition(function_key(2)), "bind F2\t\"echo x\"\t:Echo\n");
    EXPECT_NE(binding_hooks.definition('q'), "");
    EXPECT_GE(launcher_row(".zip"), 0);
    EXPECT_GE(archiver_row(".rar"), 0) << "archivers were not chosen";
}

TEST_F(Snapshot, ClearGivesTheDefaultsAndKeepsWhatIsNotTheConfigurations)
{
    run("QV_SORTTYPE=1 SORTTYPE=2 PS1='>> ' QV_PS1='% ' QV_HISTSIZE=9; readonly QV_HISTSIZE");
    run("export EDITOR=vi; bind F3 'echo x' ':Mine'; launch .zip 'unzip -l %S'; launch .lzh; arch .lzh");
    restore_defaults(category_all);
    EXPECT_EQ(get_variable("QV_SORTTYPE"), nullptr);
    EXPECT_EQ(get_variable("SORTTYPE"), nullptr);
    EXPECT_EQ(get_variable("QV_PS1"), nullptr);
    EXPECT_STREQ(get_variable("PS1"), ">> ") << "the shell's own prompt";
    EXPECT_STREQ(get_variable("QV_HISTSIZE"), "9") << "read-only";
    EXPECT_STREQ(get_variable("EDITOR"), "vi") << "given to the programs that run";
    EXPECT_EQ(binding_hooks.definition(function_key(3)), "bind F3\tCOPY_FILE\t:Copy\n");
    // The added .zip row is gone, and .lzh, named without a command above, is in row 0 again.
    EXPECT_EQ(launchers.size(), 7u);
    EXPECT_EQ(launcher_row(".zip"), -1);
    EXPECT_EQ(launcher_row(".lzh"), 0);
    EXPECT_EQ(archivers.size(), 7u);
}

}  // namespace
