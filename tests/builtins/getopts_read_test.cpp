// getopts over the positional parameters and over given words; read from
// standard input, with field splitting on IFS.
#include <gtest/gtest.h>

#include "builtins/cases.h"

namespace {

using shell_test::run_cases;
using shell_test::sandbox;

// Each option as "name/OPTARG/OPTIND", then the end.
constexpr const char* loop = "while getopts $letters o \"$@\"; do echo \"$o/${OPTARG-unset}/$OPTIND\"; done;"
                             " echo \"end $o $OPTIND $?\"";

TEST(Getopts, ScansOptions)
{
    sandbox box;
    std::string l = loop;
    run_cases(box, {
        {("letters=ab:c; set -- -a -bfoo -b bar -ca x; " + l).c_str(),
         "a/unset/2\nb/foo/3\nb/bar/5\nc/unset/5\na/unset/6\nend ? 6 0\n", "", 0},
        {("letters=a; set -- -a -- -a; " + l).c_str(), "a/unset/2\nend ? 3 0\n", "", 0},
        {("letters=a; set -- -a - -a; " + l).c_str(), "a/unset/2\nend ? 2 0\n", "", 0},
        {("letters=a; set -- x -a; " + l).c_str(), "end ? 1 0\n", "", 0},
        {("letters=a; set --; " + l).c_str(), "end ? 1 0\n", "", 0},
        // Not silent: the letter is reported, OPTARG unset.
        {("letters=a; set -- -x -a; " + l).c_str(), "?/unset/2\na/unset/3\nend ? 3 0\n",
         "vezu: 1: getopts: x: bad option(s)\n", 0},
        {("letters=a:; set -- -a; " + l).c_str(), "?/unset/2\nend ? 2 0\n", "vezu: 1: getopts: a: missing argument\n",
         0},
        // Silent: OPTARG holds the letter; a missing argument gives ":".
        {("letters=:a; set -- -x; " + l).c_str(), "?/x/2\nend ? 2 0\n", "", 0},
        {("letters=:a:; set -- -a; " + l).c_str(), ":/a/2\nend ? 2 0\n", "", 0},
        // ":" itself is never an option letter.
        {("letters=:a; set -- -:; " + l).c_str(), "?/:/2\nend ? 2 0\n", "", 0},
    });
}

TEST(Getopts, WordsPositionAndErrors)
{
    sandbox box;
    run_cases(box, {
        // Words after the name are scanned instead of the parameters.
        {"set -- -z; getopts ab: o -b val; echo $o $OPTARG $OPTIND", "b val 3\n", "", 0},
        // OPTIND=1 starts again; a second scan of the same words sees them anew.
        {"getopts a o -a; OPTIND=1; getopts a o -a; echo $o $OPTIND", "a 2\n", "", 0},
        // Letters of one word are taken one after the other.
        {"getopts ab o -ab; echo $o $OPTIND; getopts ab o -ab; echo $o $OPTIND", "a 1\nb 2\n", "", 0},
        {"getopts a; echo $?", "1\n", "vezu: 1: getopts: missing argument\n", 0},
        {"getopts a 1x; echo not reached", "", "vezu: 1: getopts: 1x: is not an identifier\n", 1},
    });
}

TEST(Read, SplitsTheLine)
{
    sandbox box;
    box.write("work/in", "a b  c d\n  lead  trail  \nx:y::z\nlast");
    box.write("work/crlf", "dos line\r\n");
    run_cases(box, {
        {"read x y < in; echo \"[$x][$y]\"", "[a][b  c d]\n", "", 0},
        {"read x < in; echo \"[$x]\"", "[a b  c d]\n", "", 0},
        {"{ read x; read x y z; } < in; echo \"[$x][$y][$z]\"", "[lead][trail][]\n", "", 0},
        {"{ read x; read x; IFS=:; read a b c d; } < in; echo \"[$a][$b][$c][$d]\"", "[x][y][][z]\n", "", 0},
        // The last line without its newline is read, the status 1.
        {"{ read x; read x; read x; read x; echo $? \"$x\"; read x; echo $? \"[$x]\"; } < in",
         "1 last\n1 []\n", "", 0},
        {"read x < crlf; echo \"[$x]\"", "[dos line]\n", "", 0},
        {"read -N x < crlf; echo \"$x\"", "dos line\n", "", 0},
        {"read -q x < crlf; echo $?", "1\n", "vezu: 1: read: q: bad option(s)\n", 0},
        {"read 2x < crlf; echo $?", "1\n", "vezu: 1: read: 2x: is not an identifier\n", 0},
        // A refused assignment is an error of level 0: the script ends.
        {"readonly R; read R < crlf; echo $?", "", "vezu: 1: read: R: is read only\n", 1},
    });
}

TEST(Read, LeavesTheRestOfTheInputToWhatFollows)
{
    sandbox box;
    shell_test::result r = box.run("vezu", {}, "read x\nline two\necho \"got $x\"\ncat\nfor cat\n");
    EXPECT_EQ(r.out, "got line two\nfor cat\n");
    EXPECT_EQ(r.status, 0);
    box.write("work/in", "one\ntwo\nthree\n");
    r = box.script("while read line; do echo \"<$line>\"; done < in");
    EXPECT_EQ(r.out, "<one>\n<two>\n<three>\n");
}

}  // namespace
