// Built-ins that describe, run or leave commands, and the small ones with
// their error texts: type, hash, command, builtin, enable, alias, unalias,
// trap, kill, eval, ".", exit, logout, umask, ulimit, addcr.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "builtins/cases.h"

namespace {

using shell_test::run_cases;
using shell_test::sandbox;

using shell_test::dos;

// Names are looked up one after another. A missing one is reported on standard output and turns
// the status to 1, but the names after it are still described. Rows ending in `echo $?` expect
// status 0 because that last echo succeeds.
TEST(TypeBuiltin, EveryKind)
{
    // The rows hold bare char pointers. The strings joined for c_str() are temporaries that live
    // until the whole run_cases call ends, so the joining has to stay inside that call.
    sandbox box;
    box.write("work/tool", "#!/bin/sh\n", 0755);
    std::string tool = dos(box.work()) + "\\tool";
    run_cases(box, {
        {"type echo CD", "echo is a shell builtin\nCD is a shell builtin\n", "", 0},
        {"type a:", "a: is a change drive command\n", "", 0},
        {"f() { echo x; }; type f", "f is a function\nf(){\n  echo x\n}\n", "", 0},
        {"alias ll='ls -l'; type ll", "ll is a aliased to `ls -l'\n", "", 0},
        {"type nosuch; echo $?", "nosuch not found\n1\n", "", 0},
        {"type tool", ("tool is " + tool + "\n").c_str(), "", 0},
        {"type echo nosuch tool; echo $?",
         ("echo is a shell builtin\nnosuch not found\ntool is " + tool + "\n1\n").c_str(), "", 0},
    });
}

// Rows run in separate shells, so the table starts out empty in each. `hash tool` enters the file
// with 0 hits, and running it twice gives 2. The script itself must print nothing, or its output
// would come before the table.
TEST(HashBuiltin, TableEntriesAndErrors)
{
    sandbox box;
    box.write("work/tool", "#!/bin/sh\n", 0755);
    std::string tool = dos(box.work()) + "\\tool\n";
    run_cases(box, {
        {"hash", "hits    cost    command\n", "", 0},
        // Found in the current directory: "*" after the hits, cost 0.
        {"hash tool; hash", ("hits    cost    command\n0*      0       " + tool).c_str(), "", 0},
        {"tool; tool; hash", ("hits    cost    command\n2*      0       " + tool).c_str(), "", 0},
        {"hash tool; hash -r; hash", "hits    cost    command\n", "", 0},
        {"hash nosuch; echo $?", "1\n", "vezu: 1: hash: nosuch: not found\n", 0},
    });
}

// The echo function prints with printf, since echo there would call the function again. `command
// -v nosuch` fails silently, which lets the loop go on to the next name. Without arguments command
// keeps the previous status, so after false it is still 1.
TEST(CommandBuiltin, BypassesFunctionsAndDescribes)
{
    sandbox box;
    box.write("work/tool", "#!/bin/sh\necho tool ran\n", 0755);
    std::string tool = dos(box.work()) + "\\tool\n";
    run_cases(box, {
        {"echo() { printf 'function\\n'; }; echo x; command echo y", "function\ny\n", "", 0},
        {"command -v echo tool", ("echo\n" + tool).c_str(), "", 0},
        {"command -v nosuch; echo $?", "1\n", "", 0},
        {"for p in nosuch echo; do command -v $p && break; done", "echo\n", "", 0},
        {"command -V echo", "echo is a shell builtin\n", "", 0},
        {"false; command; echo $?", "1\n", "", 0},
        {"command -p tool; echo $?", "tool ran\n0\n", "", 0},
        {"command -x echo; echo $?", "1\n", "vezu: 1: command: x: bad option(s)\n", 0},
        // The command line is traced, then the command that `command` runs.
        {"set -x; command echo a b", "a b\n", "+ command echo a b\n+ echo a b\n", 0},
    });
}

// The function body is `:`, so "direct" can only come from the builtin. The disabled names are
// listed in sorted order, cd before echo, although given the other way round. Disabling lasts for
// one shell, so later rows start with echo enabled.
TEST(BuiltinAndEnable, RunListSwitch)
{
    sandbox box;
    run_cases(box, {
        {"echo() { :; }; builtin echo direct", "direct\n", "", 0},
        {"false; builtin; echo $?", "1\n", "", 0},
        {"builtin nosuch; echo $?", "1\n", "vezu: 1: builtin: nosuch: command not found\n", 0},
        {"enable | head -3", "enable :\nenable break\nenable continue\n", "", 0},
        {"enable -n echo cd; enable -n", "enable -n cd\nenable -n echo\n", "", 0},
        // A disabled echo is the host's program; builtin refuses it too.
        {"enable -n echo; type echo | grep -c builtin; builtin echo x; echo $?", "0\n1\n",
         "vezu: 1: builtin: echo: command not found\n", 0},
        {"enable -n echo; enable echo; echo back", "back\n", "", 0},
        {"enable nosuch; echo $?", "1\n", "vezu: 1: enable: nosuch: command not found\n", 0},
    });
}

// The patterns given to unalias are quoted so that the shell does not expand them to file names
// first. Names match in either case: X removes x.
TEST(AliasBuiltin, ListingReadsBack)
{
    // A single quote in a value is printed by closing the quoting, adding the quote in double
    // quotes and opening again, so it's becomes 'it'"'"'s'. In the script, % keeps the double
    // quote after it literal. The alias call after `unalias '*'` prints nothing, so the expected
    // listing comes from the reloaded file alone.
    sandbox box;
    run_cases(box, {
        {"alias b=2 A=1; alias", "alias A='1'\nalias b='2'\n", "", 0},
        {"alias q=\"echo it's\"; alias q", "alias q='echo it'\"'\"'s'\n", "", 0},
        // What alias prints defines the same aliases again.
        {"alias q=\"it's %\"x%\"\" r='a=b'; alias > saved; unalias '*'; alias; . ./saved; alias",
         "alias q='it'\"'\"'s \"x\"'\nalias r='a=b'\n", "", 0},
        {"alias nosuch; echo $?", "1\n", "", 0},
        {"alias x=1 y=2; unalias X; alias", "alias y='2'\n", "", 0},
        {"alias ab=1 ac=2 b=3; unalias 'a*'; alias", "alias b='3'\n", "", 0},
        {"unalias nosuch; echo $?", "1\n", "", 0},
    });
}

// The listing follows signal numbers, not the order of setting: HUP comes before USR1. An unknown
// signal ends the shell with status 1, so the echo after it does not run.
TEST(TrapBuiltin, SetListResetAndErrors)
{
    // The listing of three traps is followed by "a" because the EXIT trap is still set when that
    // shell ends. In the last row the trap's own `exit 7` replaces the status 3.
    sandbox box;
    run_cases(box, {
        {"trap 'echo bye' 0; echo main", "main\nbye\n", "", 0},
        {"trap 'echo bye' EXIT; trap - EXIT; echo main", "main\n", "", 0},
        {"trap 'echo a' 0 2; trap 'echo b' 14; trap",
         "trap -- 'echo a' EXIT\ntrap -- 'echo a' INT\ntrap -- 'echo b' ALRM\na\n", "", 0},
        {"trap 'echo a' 2; trap 2; trap", "", "", 0},
        {"trap '' 2; trap", "trap -- '' INT\n", "", 0},
        // The first word is a signal only when it is a number or "-".
        {"trap exit 2; trap int 3; trap", "trap -- 'exit' INT\ntrap -- 'int' QUIT\n", "", 0},
        {"trap -- 'echo t' sigterm Usr1 HUP; trap - TERM; trap", "trap -- 'echo t' HUP\ntrap -- 'echo t' USR1\n", "", 0},
        {"trap \"echo 'q'\" INT; trap > f; trap - INT; . ./f; trap", "trap -- 'echo '\"'\"'q'\"'\"'' INT\n", "", 0},
        {"trap 'echo caught' 2; kill -INT $$; echo after", "caught\nafter\n", "", 0},
        {"trap 'echo x' 99; echo not reached", "", "vezu: 1: trap: 99: bad trap\n", 1},
        {"trap 'echo x' nope; echo not reached", "", "vezu: 1: trap: nope: bad number\n", 1},
        {"trap 'exit 7' 0; exit 3", "", "", 7},
    });
}

// Wrong usage gives status 2, a bad signal name or number 1, and the shell goes on after both. An
// untrapped ALRM ends the shell itself, with status 128 + 14 = 142.
TEST(KillBuiltin, SignalsOfTheShellItself)
{
    sandbox box;
    run_cases(box, {
        {"kill -l", "INT IOT FPE ALRM \n", "", 0},
        {"kill; echo $?", "2\n", "usage: kill [ -sig ] pid ...\nfor a list of signals: kill -l\n", 0},
        {"kill x; echo $?", "2\n", "usage: kill [ -sig ] pid ...\nfor a list of signals: kill -l\n", 0},
        {"kill -NOPE 1; echo $?", "1\n", "vezu: 1: kill: NOPE: unknown signal; kill -l lists signals\n", 0},
        {"kill -99 1; echo $?", "1\n", "vezu: 1: kill: 99: number out of range\n", 0},
        {"kill -0 $$; echo $?", "0\n", "", 0},
        {"kill $$ 0; echo $?", "0\n", "", 0},
        {"kill -INT 1", "", "kill: 1: Permission denied\n", 1},
        {"kill -ALRM $$; echo not reached", "", "Alarm call\n", 128 + 14},
    });
}

TEST(EvalAndSource, RunInTheCurrentShell)
{
    sandbox box;
    box.write("work/inc.rc", "echo in $# $1\nsourced=yes\n");
    box.write("work/bin/found.rc", "echo found in PATH\n");
    run_cases(box, {
        {"eval 'x=5; echo $x'; echo $x", "5\n5\n", "", 0},
        {"eval; echo $?", "0\n", "", 0},
        {"eval echo '$LINENO'; echo $LINENO", "1\n1\n", "", 0},
        {"for i in 1 2 3; do eval break; done; echo $i", "1\n", "", 0},
        {"eval 'if'; echo $?", "2\n", "vezu: 1: syntax error: unexpected end of file\n", 0},
        {"eval 'false'; echo $?", "1\n", "", 0},
        {". inc.rc; echo $sourced", "in 0\nyes\n", "", 0},
        {"set a; . inc.rc x y; echo $# $1", "in 2 x\n1 a\n", "", 0},
        {"source ./inc.rc", "in 0\n", "", 0},
        {"PATH=bin; . found.rc", "found in PATH\n", "", 0},
        {". nosuch.rc; echo $?", "1\n", "vezu: 1: .: nosuch.rc: not found\n", 0},
        {". /; echo $?", "1\n", "vezu: 1: .: /: not found\n", 0},
    });
}

// `(exit 3)` leaves only the subshell. In the substitution row, exit 5 comes before any output, so
// the first word vanishes, and $?, expanded after it, is already 5.
TEST(ExitAndLogout, Statuses)
{
    sandbox box;
    run_cases(box, {
        {"exit 4", "", "", 4},
        {"false; exit", "", "", 1},
        {"exit x", "", "vezu: 1: exit: x: bad number\n", 1},
        {"(exit 3); echo $?", "3\n", "", 0},
        {"echo $(exit 5; echo no) $?", "5\n", "", 0},
        {"logout 5", "", "", 5},
    });
}

// Masks are read as octal up to the first other character, so 7x gives 0007, while abc has no
// digit and leaves 0027 in place. With 077 a new file gets 0666 less the mask, 0600; the file must
// not exist beforehand, since an existing one keeps its mode.
TEST(SmallBuiltins, UmaskUlimitAddcr)
{
    // The three lines differ on purpose: a already ends in CR LF and must not get a second CR, b
    // has only LF, and c has no line end and gains both.
    sandbox box;
    box.write("work/crlf", "a\r\nb\nc");
    run_cases(box, {
        {"umask 22; umask", "0022\n", "", 0},
        {"umask 0777; umask; umask 7x; umask", "0777\n0007\n", "", 0},
        {"umask 027; umask abc; echo $?; umask", "1\n0027\n", "vezu: 1: umask: abc: bad number\n", 0},
        {"umask 077; echo x > new; ls -l new | cut -c1-10", "-rw-------\n", "", 0},
        {"ulimit; echo $?", "1\n", "vezu: 1: ulimit: bad ulimit\n", 0},
        {"addcr crlf | od -An -c", "   a  \\r  \\n   b  \\r  \\n   c  \\r  \\n\n", "", 0},
        {"addcr -1 crlf | od -An -c", "   a  \\r  \\n\n", "", 0},
        {"printf 'x\\ny\\n' | addcr | od -An -c", "   x  \\r  \\n   y  \\r  \\n\n", "", 0},
        {"addcr nosuch", "", "addcr: nosuch: No such file or directory\n", 1},
    });
}

// The second run passes its own TERM, and the expected message then no longer names the terminal.
// Both refusals give status 1 and the shell goes on to print it.
TEST(QvBuiltin, RefusedWithoutATerminalOfItsOwn)
{
    sandbox box;
    run_cases(box, {{"qv; echo $?", "1\n", "vezu: 1: qv: dumb: invalid terminal for Quvola\n", 0}});
    run_cases(box, {{"qv; echo $?", "1\n", "vezu: 1: qv: invalid terminal for Quvola\n", 0}}, {"TERM=xterm"});
}

}  // namespace
