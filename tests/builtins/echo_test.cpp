// echo and the small built-ins whose output is fixed.
#include <gtest/gtest.h>

#include "builtins/shell_process.h"

namespace {

using shell_test::sandbox;

// Runs each script of a table in a new shell process and compares its standard output and exit
// status with the row. Standard error is not compared, only shown when the output differs.
struct output_case {
    const char* script;
    const char* out;
    int status;
};

TEST(SmallBuiltins, OutputAndStatus)
{
    // Of -n and -N the later letter wins: -nN ends the line with "\r\n", while -Nn ends it with
    // nothing, so the newline there comes from the second echo.
    const output_case cases[] = {
        {"echo hi", "hi\n", 0},
        {"ECHO hi; Echo ho", "hi\nho\n", 0},
        {"echo -x a", "-x a\n", 0},
        {"echo -n a; echo b", "ab\n", 0},
        {"echo -N a", "a\r\n", 0},
        {"echo -nN a", "a\r\n", 0},
        {"echo -Nn a; echo", "a\n", 0},
        {"echo -", "-\n", 0},
        {"echo - -n", "- -n\n", 0},
        {"echo -- -n", "-n\n", 0},
        {"echo 'a%nb' c\\d", "a%nb c\\d\n", 0},
        {"echo", "\n", 0},
        {"times", "0m0s 0m0s\n", 0},
        {": a b; echo $?", "0\n", 0},
        {"true; echo $?; false; echo $?", "0\n1\n", 0},
        {"rem anything at all; login; wait; newgrp; echo $?", "0\n", 0},
    };
    sandbox box;
    for (const output_case& c : cases) {
        shell_test::result r = box.script(c.script);
        EXPECT_EQ(r.out, c.out) << c.script << "\n" << r.err;
        EXPECT_EQ(r.status, c.status) << c.script;
    }
}

}  // namespace
