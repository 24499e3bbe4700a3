// `test` and `[`: the grammar, numbers, strings, file tests and the three
// error messages with status 255.
#include <gtest/gtest.h>

#include "builtins/cases.h"

namespace {

using shell_test::run_cases;
using shell_test::sandbox;

// Checks the results of test and [ by their printed status: `echo $?` turns it into output, so the
// last column, the status of the whole script, stays 0 even where the expression is false or in
// error. The first test covers expressions, file checks and error messages over three prepared
// files; the second covers symbolic links, which it makes itself. Files must exist before
// run_cases is called, as the scripts name them relative to work.
TEST(TestBuiltin, ExpressionsAndErrors)
{
    sandbox box;
    box.write("work/file", "data");
    // A file of no bytes exists but fails -s, while the four bytes of file pass it.
    box.write("work/empty", "");
    // The mode is given because write defaults to 0644, with which -x on file is expected to fail.
    box.write("work/script", "x", 0755);
    // Words that are not plain numbers still compare: abc counts as 0, so 10 -gt abc holds, and -5
    // is expected to equal 0. An operator word can also be an operand: a lone -q or -n is just a
    // non-empty string, and in `! = x` the "!" is the left side of a comparison.
    run_cases(box, {
        {"test; echo $?", "1\n", "", 0},
        {"test a; echo $?", "0\n", "", 0},
        {"test ''; echo $?", "1\n", "", 0},
        {"test -q; echo $?", "0\n", "", 0},
        {"test -n; echo $?", "0\n", "", 0},
        {"test -n ''; echo $?", "1\n", "", 0},
        {"test -z ''; echo $?", "0\n", "", 0},
        {"test a = a; echo $?", "0\n", "", 0},
        {"test a = b; echo $?", "1\n", "", 0},
        {"test a != b; echo $?", "0\n", "", 0},
        {"test 10 -gt abc; echo $?", "0\n", "", 0},
        {"test 2 -lt 10; echo $?", "0\n", "", 0},
        {"test 10 -le 9; echo $?", "1\n", "", 0},
        {"test -5 -eq 0; echo $?", "0\n", "", 0},
        {"test 007 -eq 7 -a 3 -ne 4; echo $?", "0\n", "", 0},
        {"test '' -o x; echo $?", "0\n", "", 0},
        {"test x -a ''; echo $?", "1\n", "", 0},
        {"test '' -o x -a ''; echo $?", "1\n", "", 0},
        {"test ! a; echo $?", "1\n", "", 0},
        {"test ! = x; echo $?", "1\n", "", 0},
        {"test '(' a = b ')' -o x; echo $?", "0\n", "", 0},
        {"test ! '(' a = a -a b = c ')'; echo $?", "0\n", "", 0},
        {"[ a = a ]; echo $?", "0\n", "", 0},
        {"[ ]; echo $?", "1\n", "", 0},
        {"[ a = a; echo $?", "255\n", "] missing\n", 0},
        {"test 1 -xx 2; echo $?", "255\n", "unknown operator -xx\n", 0},
        {"test a -o; echo $?", "255\n", "argument expected\n", 0},
        {"test '(' a; echo $?", "255\n", "argument expected\n", 0},
        {"test x y; echo $?", "255\n", "argument expected\n", 0},
        {"test '' y; echo $?", "255\n", "syntax error\n", 0},
        {"test -f file; echo $?", "0\n", "", 0},
        {"test -f .; echo $?", "1\n", "", 0},
        {"test -d . -a ! -d file; echo $?", "0\n", "", 0},
        {"test -s file; echo $?", "0\n", "", 0},
        {"test -s empty; echo $?", "1\n", "", 0},
        {"test -f nosuch; echo $?", "1\n", "", 0},
        {"test -f ''; echo $?", "1\n", "", 0},
        {"test -d ''; echo $?", "1\n", "", 0},
        {"test -e file -a -e .; echo $?", "0\n", "", 0},
        {"test -x script; echo $?", "0\n", "", 0},
        {"test -x file; echo $?", "1\n", "", 0},
        {"test -r file -a -w file; echo $?", "0\n", "", 0},
        {"test -c /dev/null -a ! -b /dev/null; echo $?", "0\n", "", 0},
        {"test -h file; echo $?", "1\n", "", 0},
        {"test -t 0; echo $?", "1\n", "", 0},
        {"TEST a; echo $?", "0\n", "", 0},
    });
}

TEST(TestBuiltin, SymbolicLinksAreSeenFromTheLinkItself)
{
    sandbox box;
    box.write("work/target", "x");
    ASSERT_EQ(symlink("target", (box.work() + "/link").c_str()), 0);
    // symlink does not check its target, so this succeeds although gone is never created.
    ASSERT_EQ(symlink("gone", (box.work() + "/dangling").c_str()), 0);
    // -h looks at the link itself, the other checks at what it leads to: link passes both -h and
    // -f, while dangling passes -h but fails -e, which the "!" turns into success.
    run_cases(box, {
        {"test -h link -a -f link; echo $?", "0\n", "", 0},
        {"test -h dangling -a ! -e dangling; echo $?", "0\n", "", 0},
    });
}

}  // namespace
