// The stand-alone shell's start: its names, options, start-up files, -c
// strings, scripts and standard input, and the dialogue without a terminal.
#include <gtest/gtest.h>

#include "builtins/shell_process.h"

namespace {

using shell_test::result;
using shell_test::sandbox;

using shell_test::dos;

TEST(StartupFiles, OrderAndWhoReadsWhich)
{
    sandbox box;
    box.write("home/qv2.rc", "echo qv2.rc\n");
    box.write("home/vezu.rc", "echo vezu.rc\n");
    box.write("home/env.rc", "echo env.rc\n");
    std::string env = "ENV=" + dos(box.home()) + "\\env.rc";
    struct row {
        const char* name;
        std::vector<std::string> args;
        bool with_env;
        const char* out;
    } rows[] = {
        {"vezu", {"-c", "echo main"}, false, "qv2.rc\nmain\n"},
        {"vezu", {"-c", "echo main"}, true, "env.rc\nqv2.rc\nmain\n"},
        {"-vezu", {"-c", "echo main"}, true, "env.rc\nvezu.rc\nmain\n"},
        {"vezu", {"-l", "-c", "echo main"}, false, "vezu.rc\nmain\n"},
        {"vezu", {"-N", "-c", "echo main"}, true, "main\n"},
        {"qvsh", {}, false, "qv2.rc\nmain\n"},
        {"-rvezu", {}, true, "env.rc\nvezu.rc\nmain\n"},
    };
    for (const row& r : rows) {
        std::vector<std::string> e;
        if (r.with_env)
            e.push_back(env);
        result got = box.run(r.name, r.args, "echo main\n", e);
        EXPECT_EQ(got.out, r.out) << r.name << " " << (r.args.empty() ? "" : r.args[0]);
        EXPECT_EQ(got.status, 0);
    }
    // An ENV that is not an absolute path, or names no file, is skipped.
    for (const char* value : {"ENV=env.rc", "ENV=c:\\nosuch\\file.rc"}) {
        result got = box.script("echo main", {value});
        EXPECT_EQ(got.out, "qv2.rc\nmain\n") << value;
        EXPECT_EQ(got.err, "") << value;
    }
}

TEST(StartupFiles, AFailingFileStopsAloneAndIsEchoed)
{
    sandbox box;
    box.write("home/env.rc", "echo env one\nunset PATH\necho env not reached\n");
    box.write("home/qv2.rc", "echo rc $0 $#\nA=1\nif then\necho rc not reached\n");
    std::string env = "ENV=" + dos(box.home()) + "\\env.rc";
    std::string rc = dos(box.home()) + "\\qv2.rc";
    std::string envrc = dos(box.home()) + "\\env.rc";

    // Standard input of a shell that is not a login shell: errors are echoed
    // with the file name and line.
    result r = box.run("vezu", {"-s", "x", "y"}, "echo main $A $0 $#\n", {env});
    // A start-up file's parameters are just its name.
    EXPECT_EQ(r.out, "env one\nrc " + rc + " 0\nmain 1 vezu 2\n");
    EXPECT_EQ(r.err, envrc + ": 2: unset: PATH: cannot unset\n" + envrc + ":2: unset PATH\n" + rc +
                         ": 3: then: unexpected token\n" + rc + ":3: if then\n");
    EXPECT_EQ(r.status, 0);

    // -c: the same files, without the echo.
    r = box.script("echo main $A", {env});
    EXPECT_EQ(r.out, "env one\nrc " + rc + " 0\nmain 1\n");
    EXPECT_EQ(r.err, envrc + ": 2: unset: PATH: cannot unset\n" + rc + ": 3: then: unexpected token\n");
}

TEST(StartupFiles, RestrictionWaitsUntilTheyAreRead)
{
    sandbox box;
    box.write("home/qv2.rc", "cd ..\nPATH=/bin\n");
    result r = box.run("rvezu", {"-c", "pwd; cd work"});
    EXPECT_EQ(r.out, dos(box.root()) + "\n");
    EXPECT_EQ(r.err, "rvezu: 1: cd: restricted\n");
    EXPECT_EQ(r.status, 1);
}

TEST(CommandLine, AssignmentsAndParameters)
{
    sandbox box;
    box.write("home/qv2.rc", "echo rc sees ${X-nothing}\n");
    result r = box.run("vezu", {"-X=1", "-QV_SORTTYPE=3", "-c", "echo $X $QV_SORTTYPE $0 $1 $2; env | grep -c '^X='", "a",
                                "b"});
    EXPECT_EQ(r.out, "rc sees nothing\n1 3 vezu a b\n0\n");
    EXPECT_EQ(r.status, 1);  // grep found nothing: X is not exported

    box.write("work/s.sh", "echo $0 $1 $2 $#\nexit 6\n");
    r = box.run("vezu", {"s.sh", "x", "y"});
    EXPECT_EQ(r.out, "rc sees nothing\ns.sh x y 2\n");
    EXPECT_EQ(r.status, 6);

    r = box.run("vezu", {"nosuch.sh"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "nosuch.sh: cannot open\n");
    EXPECT_EQ(r.status, 1);

    r = box.run("vezu", {"-Z", "-c", "echo x"});
    EXPECT_EQ(r.err, "vezu: -Z: bad option(s)\n");
    EXPECT_EQ(r.status, 1);
}

TEST(ScriptsAndInput, SyntaxErrorsAndLevels)
{
    sandbox box;
    struct row {
        const char* input;
        const char* out;
        const char* err;
        int status;
    } rows[] = {
        // Lines run as they are read; a syntax error ends the shell with 2.
        {"echo a\nif then\necho b\n", "a\n", "vezu: 2: then: unexpected token\n", 2},
        {"echo a\nif true; then\necho b\n", "a\n", "vezu: 3: syntax error: unexpected end of file\n", 2},
        // Errors of level 0 in a built-in end a shell that is not interactive.
        {"echo a\nshift 5\necho b\n", "a\n", "vezu: 2: shift: 5: cannot shift\n", 1},
        {"return\necho b\n", "", "vezu: 1: return: cannot return when not in function\n", 1},
        // Level 2 does not.
        {"cd nosuch\necho b\n", "b\n", "vezu: 1: cd: nosuch: bad directory\n", 0},
        {"set -o ignoreeof\necho a\n", "a\n", "", 0},
        {"echo a\r\necho b", "a\nb\n", "", 0},
        {"set -v\necho a\n", "a\n", "echo a\n", 0},
    };
    for (const row& r : rows) {
        result got = box.run("vezu", {}, r.input);
        EXPECT_EQ(got.out, r.out) << r.input;
        EXPECT_EQ(got.err, r.err) << r.input;
        EXPECT_EQ(got.status, r.status) << r.input;
    }
}

TEST(Dialogue, InteractiveNeedsTheConsole)
{
    sandbox box;
    // Started without a controlling terminal, -i cannot open the console.
    result r = box.run("vezu", {"-i"}, "echo hi\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vezu: opentty(): No such device or address\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
