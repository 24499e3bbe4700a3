// set, unset, export, readonly, shift: listings, option words, the
// positional parameters, and the refusals with their levels.
#include <gtest/gtest.h>

#include "builtins/cases.h"

namespace {

using shell_test::run_cases;
using shell_test::sandbox;

// Each row is a script, its expected standard output, its expected error output and its exit
// status. The "not reached" rows end with an echo that prints nothing, which proves that the
// refusal ends the script instead of only failing the command.
TEST(SetBuiltin, OptionsAndParameters)
{
    sandbox box;
    // The count of 15 covers the whole `set -o` listing, so adding or removing an option changes
    // that row. Option words alone leave the positional parameters as they were: after `set a b;
    // set -e` there are still two. A bare `--` clears them, and `-- -x` stores -x as a parameter.
    // An unknown letter is refused after a minus but ignored after a plus.
    run_cases(box, {
        {"set -o | head -2", "xtrace          off\nnoexec          off\n", "", 0},
        {"set -o noglob; set -o | grep noglob; set +o noglob; set -o | grep noglob",
         "noglob          on\nnoglob          off\n", "", 0},
        {"set -o | wc -l", "15\n", "", 0},
        {"set -fu; echo $-; set +f; echo $-", "uf\nu\n", "", 0},
        {"set a b 'c d'; echo $# $3; set --; echo $#", "3 c d\n0\n", "", 0},
        {"set a b; set -e; echo $# $1", "2 a\n", "", 0},
        {"set a; set -- -x; echo $1", "-x\n", "", 0},
        {"set -i; echo not reached", "", "vezu: 1: set: -i: bad option(s)\n", 1},
        {"set -o nosuch; echo not reached", "", "vezu: 1: set: nosuch: bad option(s)\n", 1},
        {"set +Q; echo ignored", "ignored\n", "", 0},
    });
}

TEST(SetBuiltin, ListsVariablesThenFunctions)
{
    sandbox box;
    // zf is defined before af, and ZZ_LAST is assigned after both, so a listing in order of
    // definition would fail the comparisons below.
    shell_test::result r = box.script("zf() { echo z; }; af() { echo a; }; ZZ_LAST='a b'; set");
    ASSERT_EQ(r.status, 0);
    // Sorted by name, NAME=value as it stands; then the functions by name.
    std::size_t home = r.out.rfind("HOME=", 0) == 0 ? 0 : r.out.find("\nHOME=");
    // The leading newline ties the match to the start of a line, and the trailing one shows that
    // the value is listed without the quotes it was assigned with.
    std::size_t last = r.out.find("\nZZ_LAST=a b\n");
    // A function is printed from its parsed form, not its source text: the one-line `{ echo a; }`
    // comes back as three lines with an indented body.
    std::size_t af = r.out.find("af(){\n  echo a\n}\n");
    std::size_t zf = r.out.find("zf(){\n  echo z\n}\n");
    EXPECT_NE(home, std::string::npos) << r.out;
    EXPECT_NE(last, std::string::npos) << r.out;
    EXPECT_LT(home, last);
    EXPECT_LT(last, af);
    EXPECT_LT(af, zf);
}

TEST(VariableBuiltins, ExportReadonlyUnsetShift)
{
    sandbox box;
    // Variables do not carry over between rows: were R still read-only from the row before,
    // `readonly R=5; R=6` would fail in `readonly` and the message would name it. Names match
    // regardless of case, so in `f() { echo f; }; F=1` the assignment removes the function, and
    // `unset -f f` then leaves the variable alone. Shifting by exactly the number of parameters is
    // allowed, by one more is refused.
    run_cases(box, {
        {"export NEW1=x NEW2; export | grep NEW", "export NEW1\nexport NEW2\n", "", 0},
        {"export EXPORTED=yes; env | grep ^EXPORTED=", "EXPORTED=yes\n", "", 0},
        {"export LATE; LATE=v; env | grep ^LATE=", "LATE=v\n", "", 0},
        // A child sees a name made in the shell as it was first written.
        {"export http_proxy=x; HTTP_PROXY=y; env | grep -i ^http_proxy=", "http_proxy=y\n", "", 0},
        {"lower_case=1 env | grep -i ^lower_case=", "lower_case=1\n", "", 0},
        {"readonly R=5 S; readonly | grep -e R -e S; echo $R", "readonly R\nreadonly S\n5\n", "", 0},
        {"readonly R=5; R=6; echo not reached", "", "vezu: 1: R: is read only\n", 1},
        {"readonly R=5; readonly R=6; echo not reached", "", "vezu: 1: readonly: R: is read only\n", 1},
        {"export 1a=x; echo not reached", "", "vezu: 1: export: 1a=x: is not an identifier\n", 1},
        {"readonly =x; echo not reached", "", "vezu: 1: readonly: =x: is not an identifier\n", 1},
        {"X=1; unset X; echo ${X-gone}", "gone\n", "", 0},
        {"f() { echo f; }; unset f; f", "", "vezu: 1: f: command not found\n", 127},
        // Assigning a variable removes the function of the same name.
        {"f() { echo f; }; f=1; unset f; f; echo $?", "127\n", "vezu: 1: f: command not found\n", 0},
        {"f() { echo f; }; F=1; unset -f f; echo $F", "1\n", "", 0},
        {"unset NEVER_SET; echo $?", "0\n", "", 0},
        {"unset PATH; echo not reached", "", "vezu: 1: unset: PATH: cannot unset\n", 1},
        {"readonly R; unset R; echo not reached", "", "vezu: 1: unset: R: is read only\n", 1},
        {"unset PS1; echo ok", "ok\n", "", 0},
        {"set a b c; shift; echo $*; shift 2; echo $#", "b c\n0\n", "", 0},
        {"set a b c; shift 0; echo $*", "a b c\n", "", 0},
        {"set a b; shift 3; echo not reached", "", "vezu: 1: shift: 3: cannot shift\n", 1},
        {"set a b; shift x; echo not reached", "", "vezu: 1: shift: x: bad number\n", 1},
    });
}

// A refusal of the store names the built-in that asked for it; a plain
// assignment, a prefix assignment, a loop variable and what a built-in runs
// in turn name none.
TEST(VariableBuiltins, RefusalsNameTheBuiltinThatAsked)
{
    sandbox box;
    // `command` and `eval` pass the naming on: with `eval 'unset R'` the message names unset,
    // while `eval 'R=6'` names nothing, not even eval.
    run_cases(box, {
        {"readonly R=5; export R=6; echo not reached", "", "vezu: 1: export: R: is read only\n", 1},
        {"readonly R; getopts a R -a; echo not reached", "", "vezu: 1: getopts: R: is read only\n", 1},
        {"readonly R; command unset R; echo not reached", "", "vezu: 1: unset: R: is read only\n", 1},
        {"readonly R; eval 'unset R'; echo not reached", "", "vezu: 1: unset: R: is read only\n", 1},
        {"readonly R; eval 'R=6'; echo not reached", "", "vezu: 1: R: is read only\n", 1},
        {"readonly R; R=6 true; echo not reached", "", "vezu: 1: R: is read only\n", 1},
        {"readonly R; for R in 1; do :; done; echo not reached", "", "vezu: 1: R: is read only\n", 1},
    });
}

}  // namespace
