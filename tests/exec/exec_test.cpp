// Running trees: operators, control structures, functions, loops left by
// levels, errexit, subshell scopes, command substitution, pipelines,
// redirections and here-documents.  Each case checks the output and the
// status, and (through the fixture) that the temporary root is empty after.
#include <algorithm>

#include "fixture.h"
#include "fs/temp.h"

namespace {

using exec_test::run_result;
using exec_test::script_case;
using exec_test::shell_fixture;

// The tests feed tables of shell texts through one loop, which gives each text a new shell, runs
// it with its output captured, and compares output and status. Captured errors are only shown when
// a comparison fails. The last two tests skip the tables and read a command's output through a
// stream, where the stream has to be read to its end before it is closed for the status.
struct Exec : shell_fixture {
    void check(const script_case* cases, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            // Resets variables, functions, options and traps, but not the files in d:\work. Rows
            // of one table therefore share that directory, and a row that needs a file to be
            // missing must use a name no earlier row creates.
            fresh_shell();
            run_result r = run(cases[i].text);
            EXPECT_EQ(r.out, cases[i].out) << cases[i].text << "\nerrors: " << r.err;
            EXPECT_EQ(r.status, cases[i].status) << cases[i].text << "\nerrors: " << r.err;
        }
    }
    template <std::size_t N>
    void check(const script_case (&cases)[N])
    {
        // The array's length is deduced, so a table can grow without a count to keep in step.
        // Passing two arguments selects the pointer overload above.
        check(cases, N);
    }
};

TEST_F(Exec, ListOperators)
{
    // && and || have equal rank and group from the left: "false || false && echo x" is (false ||
    // false) && echo x, so nothing prints and the status stays 1. The "&" row demands a before b,
    // so the two outputs may not come in either order.
    const script_case cases[] = {
        {"false && echo a || echo b", "b\n", 0},
        {"true && echo a || echo b", "a\n", 0},
        {"false || false && echo x", "", 1},
        {"! true", "", 1},
        {"! false", "", 0},
        {"true; false", "", 1},
        {"echo a & echo b", "a\nb\n", 0},
        {"false; echo $?", "1\n", 0},
        {"x=1; echo $x", "1\n", 0},
        {"x=$(false); echo $?", "1\n", 0},
    };
    check(cases);
}

TEST_F(Exec, ControlStructures)
{
    // A case that matches no pattern gives status 0, which keeps the while row looping for i = 0,
    // 1, 2 until 3 selects false. "Hello" matching h* shows that patterns ignore case, while a
    // quoted 'a*' matches only itself.
    const script_case cases[] = {
        {"if false; then echo a; elif true; then echo b; else echo c; fi", "b\n", 0},
        {"if false; then echo a; fi", "", 0},
        {"i=0; while case $i in 3) false;; esac; do echo $i; i=$((i+1)); done", "0\n1\n2\n", 0},
        {"i=0; until case $i in 2) true;; *) false;; esac; do echo $i; i=$((i+1)); done", "0\n1\n", 0},
        {"while false; do :; done", "", 0},
        {"for w in a 'b c' d; do echo $w; done", "a\nb c\nd\n", 0},
        {"set -- ; for w; do echo $w; done; echo end", "end\n", 0},
        {"case Hello in h*) echo match;; *) echo no;; esac", "match\n", 0},
        {"case x in a|b) echo ab;; x|y) echo xy;; esac", "xy\n", 0},
        {"case 'a*' in 'a*') echo lit;; esac", "lit\n", 0},
        {"{ echo a; echo b; }", "a\nb\n", 0},
        {"for 1x in a; do :; done", "", 1},
    };
    check(cases);
}

TEST_F(Exec, LoopLevels)
{
    // A level count above the nesting depth leaves all the loops: "break 5" inside two loops goes
    // straight to "out". Outside a loop, break does nothing and the next command still runs.
    const script_case cases[] = {
        {"for i in 1 2 3; do for j in a b; do break 5; done; echo no; done; echo out", "out\n", 0},
        {"for i in 1 2; do for j in a b; do echo $i$j; continue 2; done; done", "1a\n2a\n", 0},
        {"for i in 1 2 3; do case $i in 2) break;; esac; echo $i; done", "1\n", 0},
        {"for i in 1 2 3; do case $i in 2) continue;; esac; echo $i; done", "1\n3\n", 0},
        {"break; echo after", "after\n", 0},
        {"n=0; while true; do n=$((n+1)); until false; do break 2; done; done; echo $n", "1\n", 0},
    };
    check(cases);
}

TEST_F(Exec, FunctionsAndReturn)
{
    // Functions and variables share one set of names, and the later definition wins: f=1 after f()
    // leaves no function, hence 127. A function may redefine itself while running; the old body
    // finishes ("outer") and the next call gets the new one ("inner"). An assignment before a
    // function call is not seen inside it.
    const script_case cases[] = {
        {"f() { echo $1-$2; }; f a b", "a-b\n", 0},
        {"f() { return 3; echo no; }; f; echo $?", "3\n", 0},
        {"f() { for i in 1 2; do return $i; done; }; f; echo $?", "1\n", 0},
        {"f() { echo $0; }; f", "f\n", 0},
        {"f() { :; }; g() { f a; echo $1; }; g x", "x\n", 0},
        {"F() { echo upper; }; f", "upper\n", 0},
        {"f() { echo one; }; f() { echo two; }; f", "two\n", 0},
        {"f() { f() { echo inner; }; echo outer; }; f; f", "outer\ninner\n", 0},
        {"f=1; f() { echo fn; }; f", "fn\n", 0},
        {"f() { echo fn; }; f=1; f", "", 127},
        {"x=0; f() { echo $x; }; x=5 f", "0\n", 0},
    };
    check(cases);
}

TEST_F(Exec, Errexit)
{
    // A failure that is being tested, by &&, ||, if, while or !, must not end the shell. The rows
    // that do end it sit in parentheses, so that the outer shell is still there to echo the
    // status.
    const script_case cases[] = {
        {"set -e; false && true; echo after", "after\n", 0},
        {"set -e; false || echo handled; echo after", "handled\nafter\n", 0},
        {"set -e; if false; then :; fi; echo after", "after\n", 0},
        {"set -e; ! true; echo after", "after\n", 0},
        {"set -e; while false; do :; done; echo after", "after\n", 0},
        {"(set -e; false; echo no); echo $?", "1\n", 0},
        {"(set -e; f() { false; echo no; }; f); echo $?", "1\n", 0},
    };
    check(cases);
}

TEST_F(Exec, SubshellScope)
{
    // Written for its side effect: it creates the directory work\sub that the cd below enters.
    write_file("work/sub/.keep", "");
    // A trap on 0 belongs to the shell that set it: the subshell prints "bye" at its own end, but
    // does not run the outer trap. In "echo $(exit 3; echo no) $?" words expand from left to
    // right, so $? already sees the 3.
    const script_case cases[] = {
        {"x=1; (x=2; echo $x); echo $x", "2\n1\n", 0},
        {"(f() { echo inside; }); f", "", 127},
        {"(exit 4); echo $?", "4\n", 0},
        {"(exit 4; echo no)", "", 4},
        {"(set -e); false; echo $?", "1\n", 0},
        {"(set -- a b); echo $#", "0\n", 0},
        {"(trap 'echo bye' 0; echo in); echo out", "in\nbye\nout\n", 0},
        {"trap 'echo top' 0; (echo in); echo out", "in\nout\n", 0},
        {"for i in 1 2; do (break); echo $i; done", "1\n2\n", 0},
        {"echo $(exit 3; echo no) $?", "3\n", 0},
        {"echo $(x=5; echo $x) ${x-unset}", "5 unset\n", 0},
    };
    check(cases);
    run_result r = run("(cd sub); echo done");
    EXPECT_EQ(r.out, "done\n");
    char buffer[512];
    // Asks the file layer, not the shell's own current_dir, so a directory left changed by the
    // subshell would show here.
    ASSERT_TRUE(fs::getcwd(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "d:\\work");
}

TEST_F(Exec, CommandSubstitution)
{
    // Just one trailing newline is dropped: two empty lines leave one newline between the
    // brackets.
    const script_case cases[] = {
        {"echo \"$(echo a; echo b)\"", "a\nb\n", 0},
        {"echo $(echo $(echo nested))", "nested\n", 0},
        {"echo `echo back`", "back\n", 0},
        {"x=$(echo; echo); echo \"[$x]\"", "[\n]\n", 0},
        {"echo $(false)$?", "1\n", 0},
    };
    check(cases);
}

TEST_F(Exec, Pipelines)
{
    // The status is the last stage's, so "false | echo b" gives 0, and a leading ! inverts the
    // whole pipeline. In the while row the unknown command ends the loop with its input unread,
    // and the shell must still go on.
    const script_case cases[] = {
        {"echo hi | cat", "hi\n", 0},
        {"echo a | cat | cat | cat", "a\n", 0},
        {"echo a | false", "", 1},
        {"false | echo b", "b\n", 0},
        {"! echo a | cat", "a\n", 1},
        {"echo x | while nosuch; do :; done; echo after", "after\n", 0},
        {"f() { cat; echo end; }; echo in | f", "in\nend\n", 0},
        {"echo one | (cat; echo two) | cat", "one\ntwo\n", 0},
        {"echo $(echo in | cat)", "in\n", 0},
    };
    check(cases);
}

TEST_F(Exec, Redirections)
{
    // Redirections apply from left to right: "2>e 1>&2" points 2 at the file first, so 1 follows
    // it there. With set -C the second write to h is refused and >| overrides that, leaving "c".
    // An exec with only redirections keeps handle 3 open for later commands.
    const script_case cases[] = {
        {"echo a > f; echo b >> f; cat < f", "a\nb\n", 0},
        {"echo err 2>e 1>&2; cat <e", "err\n", 0},
        {"{ echo one; echo two; } > g; cat < g", "one\ntwo\n", 0},
        {"echo x >&-; echo y", "y\n", 0},
        {"cat < missing; echo $?", "1\n", 0},
        {"set -C; echo a > h; echo b > h; echo $?; echo c >| h; cat < h", "1\nc\n", 0},
        {"echo both &> k; cat < k", "both\n", 0},
        {"echo a >&x", "", 1},
        {"for i in 1 2; do echo $i; done > l; cat < l", "1\n2\n", 0},
        {"exec 3> m; echo kept >&3; exec 3>&-; cat < m", "kept\n", 0},
        {"cat 0<&-; echo $?", "1\n", 0},
    };
    check(cases);
}

TEST_F(Exec, HereDocuments)
{
    // Here % is the escape character: %$x gives a literal $x and %% a single %, while %a stays as
    // it is. For x=banana, # removes the shortest match of *n ("ban", leaving "ana") and ## the
    // longest ("banan", leaving "a").
    const script_case cases[] = {
        {"x=val\ncat <<END\n$x %$x\nEND\n", "val $x\n", 0},
        {"x=val\ncat <<'END'\n$x\nEND\n", "$x\n", 0},
        {"cat <<-END\n\tindented\n\tEND\n", "indented\n", 0},
        {"cat <<A; cat <<B\none\nA\ntwo\nB\n", "one\ntwo\n", 0},
        {"f() { cat <<E\nin $1\nE\n}; f fn", "in fn\n", 0},
        {"cat <<E | cat\npiped\nE\n", "piped\n", 0},
        {"cat <<E\n$(echo sub)\nE\n", "sub\n", 0},
        // Nothing to expand, or only "%": quotes, tildes and patterns stay.
        {"cat <<E\n'q' \"d\" ~ *\nE\n", "'q' \"d\" ~ *\n", 0},
        {"cat <<E\n100%% %a ~\nE\n", "100% %a ~\n", 0},
        {"x=banana\ncat <<E\n${x#*n} ${x##*n} \"$x\"\nE\n", "ana a \"banana\"\n", 0},
    };
    check(cases);
}

// A failure while a pipe's stage or a substitution runs still removes the
// temporary files (the fixture checks the temporary root after each run).
TEST_F(Exec, TemporaryFilesGoOnErrorPaths)
{
    // The break and return rows jump out from the last stage of a pipe, and they act on the
    // surrounding loop or function: "no" is not printed, and f returns 5.
    const script_case cases[] = {
        {"echo a | nosuch | cat", "", 0},
        {"x=$(nosuch); echo \"[$x]\"", "[]\n", 0},
        {"for i in 1; do echo a | { break; cat; }; echo no; done", "", 0},
        {"cat <<E > /nonexistent/dir/file\nx\nE\necho $?", "1\n", 0},
        {"f() { echo a | return 5; }; f; echo $?", "5\n", 0},
    };
    check(cases);
}

TEST_F(Exec, TrapsRunAtSafePoints)
{
    // A trap runs before the next command starts, so "caught" precedes "after". Without one,
    // signal 2 ends the run with 128 + 2 = 130. The trap's own status is discarded: after 'false'
    // has run, $? is still kill's 0.
    const script_case cases[] = {
        {"trap 'echo caught' 14; kill 14; echo after", "caught\nafter\n", 0},
        {"trap 'echo int' 2; kill 2; echo after", "int\nafter\n", 0},
        {"kill 2; echo no", "", 130},
        {"trap '' 14; kill 14; echo ignored", "ignored\n", 0},
        {"trap 'echo a' 14; trap - 14; trap '' 14; kill 14; echo b", "b\n", 0},
        {"trap 'false' 14; kill 14; echo $?", "0\n", 0},
    };
    check(cases);
    EXPECT_LT(set_trap(16, "x"), 0);  // no row
    EXPECT_LT(set_trap(trap_count, "x"), 0);
}

// The file manager's reader: a stream on what the command wrote, through a
// pipe (no temporary file), and its status when closed; `exit` ends only
// the command.
TEST_F(Exec, CommandOutputStream)
{
    text_stream* stream = shell_open_command_output("echo one; echo two; exit 3");
    ASSERT_NE(stream, nullptr);
    std::string line, all;
    while (stream_read_line(stream, line))
        all += line + "|";
    EXPECT_EQ(all, "one|two|");
    // Checked while the stream is still open, since a temporary file might be gone once it is
    // closed.
    EXPECT_TRUE(no_temp_files());
    EXPECT_EQ(shell_close_command_output(stream), 3);
    EXPECT_TRUE(no_temp_files());
    // The command's exit 3 must arrive as a status only; a pending exit left here would end the
    // calling shell.
    EXPECT_FALSE(exec_state.exit_pending);
    // An unclosed quote yields no stream, so there is nothing to close.
    EXPECT_EQ(shell_open_command_output("echo 'open"), nullptr);
    EXPECT_TRUE(no_temp_files());
    EXPECT_TRUE(temp_root_empty());
}

// The reader's command runs in a child process: its own pipeline, and an
// exec that replaces it, leave what the shell has open in temporary files
// alone.
TEST_F(Exec, CommandOutputChildLeavesTheParentsFilesAlone)
{
    std::string kept;
    ASSERT_EQ(make_temp_file(kept), 0);
    // The fixture maps C: to the host's root, so "c:" before the host path, with its slashes
    // turned, names the same program.
    std::string probe = std::string("c:") + QV_PROBE;
    std::replace(probe.begin(), probe.end(), '/', '\\');
    // The pipeline comes first because exec does not return; the program it starts supplies the
    // second line.
    text_stream* stream = shell_open_command_output(("echo one | cat; exec " + probe + " args two").c_str());
    ASSERT_NE(stream, nullptr);
    std::string line, all;
    while (stream_read_line(stream, line))
        all += line + "|";
    EXPECT_EQ(shell_close_command_output(stream), 0);
    EXPECT_EQ(all, "one|two|");
    fs::file_status status;
    EXPECT_EQ(fs::stat(kept.c_str(), &status), 0);
    // TearDown expects an empty temporary root, so the test removes its own file once it has been
    // seen to survive.
    EXPECT_EQ(remove_temp_file(kept.c_str()), 0);
}

}  // namespace
