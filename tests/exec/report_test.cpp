// The shell error report: its prefixes, and the
// levels that end a non-interactive shell (outside subshells, and never for
// an external program at level 0); the shell's exit with its EXIT trap and
// clean-up.
#include "fixture.h"

namespace {

using exec_test::run_result;
using exec_test::shell_fixture;
namespace stdfs = std::filesystem;

struct Report : shell_fixture {};

TEST_F(Report, Prefixes)
{
    run_result r = run("\n\nreturn");
    EXPECT_EQ(r.err, "vezu: 3: return: cannot return when not in function\n");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    set_option(option_interactive, true);
    r = run("return");
    EXPECT_EQ(r.err, "return: cannot return when not in function\n");
    EXPECT_FALSE(r.exited);
    set_option(option_interactive, false);
    set_positional_parameters({"script.sh"});
    r = run("for i in 1; do break x; done");
    EXPECT_EQ(r.err, "script.sh: 1: break: x: bad number\n");
}

TEST_F(Report, LevelsEndOnlyWhatTheyShould)
{
    const struct {
        const char* text;
        const char* out;
        bool exited;
    } cases[] = {
        // level 0 from a built-in ends a non-interactive shell ...
        {"return; echo no", "", true},
        // ... but not inside a subshell scope
        {"(return); echo yes", "yes\n", false},
        {"echo $(return) yes", "yes\n", false},
        // level 1 (command not found) leaves the loops only
        {"for i in 1 2; do nosuch; echo $i; done; echo after", "after\n", false},
        // level 2 (a bad drive) changes nothing else
        {"for i in 1 2; do q:; echo $i; done", "1\n2\n", false},
        // a redirection failure does not end the shell
        {"cat < missing; echo after", "after\n", false},
    };
    for (const auto& c : cases) {
        fresh_shell();
        ASSERT_EQ(host::load_drive_map(("C=/;D=" + root.string()).c_str()), 0);
        change_drive('d', false);
        fs::chdir("d:\\work");
        run_result r = run(c.text);
        EXPECT_EQ(r.out, c.out) << c.text << "\nerrors: " << r.err;
        EXPECT_EQ(r.exited, c.exited) << c.text;
    }
}

// The real exit: the EXIT trap first, then the clean-up removes the files
// of the pipes still open, and the process ends with the status.
TEST_F(Report, ExitRunsTrapAndCleansUp)
{
    std::string tmp = host("tmp").string();
    EXPECT_EXIT(
        {
            subshell_exit_slot = -2;
            execute_string("trap 'echo bye >&2' 0; echo a | { exit 7; }");
        },
        ::testing::ExitedWithCode(7), "bye");
    EXPECT_TRUE(stdfs::is_empty(tmp));
    EXPECT_EXIT(
        {
            subshell_exit_slot = -2;
            execute_string("set -e; true; false; echo no");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            subshell_exit_slot = -2;
            execute_string("(exit 3); exit $?");
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
