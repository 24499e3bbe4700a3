// The entries the file manager uses, in its own process: its start-up files
// through run_startup_file (a failing file stops alone), and its command
// lines through run_manager_command_line (an empty one is the interactive
// sub-shell, left with `exit`, where `logout` and `qv` are refused).
#include <gtest/gtest.h>

#include "exec/fixture.h"
#include "shell/builtin_common.h"
#include "shell/startup.h"

namespace {

struct captured {
    std::string out, err;
    int result = 0;
};

struct manager_entry : exec_test::shell_fixture {
    void SetUp() override
    {
        exec_test::shell_fixture::SetUp();
        install_shell_builtins();
    }

    // Runs F with handle 0 reading INPUT and handles 1 and 2 captured.
    template <typename F>
    captured capture(F f, const std::string& input = "")
    {
        captured c;
        stream_flush(stream_stdout);
        auto in_path = root / "in.txt", out_path = root / "out.txt", err_path = root / "err.txt";
        std::ofstream(in_path) << input;
        int saved[3];
        for (int h = 0; h < 3; ++h)
            saved[h] = ::fcntl(h, F_DUPFD_CLOEXEC, 100);
        int in_fd = ::open(in_path.c_str(), O_RDONLY);
        int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in_fd, 0);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        ::close(in_fd);
        ::close(out_fd);
        ::close(err_fd);
        c.result = f();
        stream_flush(stream_stdout);
        stream_flush(stream_stderr);
        for (int h = 0; h < 3; ++h) {
            ::dup2(saved[h], h);
            ::close(saved[h]);
        }
        c.out = read_host(out_path);
        c.err = read_host(err_path);
        return c;
    }

    void write(const char* name, const std::string& text) { std::ofstream(root / "work" / name) << text; }
};

TEST_F(manager_entry, StartupFileStopsAloneAndReportsItsLines)
{
    write("one.rc", "A=1\necho one $0 $#\nunset PATH\nB=not_reached\n");
    write("two.rc", "C=3\nif then\nD=not_reached\n");
    write("three.rc", "E=5\n");
    set_positional_parameters({"qv", "x"});
    captured c = capture([] {
        return run_startup_file("d:\\work\\one.rc") * 100 + run_startup_file("d:\\work\\two.rc") * 10 +
               run_startup_file("d:\\work\\three.rc");
    });
    EXPECT_EQ(c.result, 110);
    EXPECT_EQ(c.out, "one d:\\work\\one.rc 0\n");
    EXPECT_EQ(c.err,
              "d:\\work\\one.rc: 3: unset: PATH: cannot unset\n"
              "d:\\work\\one.rc:3: unset PATH\n"
              "d:\\work\\two.rc: 2: then: unexpected token\n"
              "d:\\work\\two.rc:2: if then\n");
    EXPECT_STREQ(get_variable("A"), "1");
    EXPECT_EQ(get_variable("B"), nullptr);
    EXPECT_STREQ(get_variable("C"), "3");
    EXPECT_EQ(get_variable("D"), nullptr);
    EXPECT_STREQ(get_variable("E"), "5");
    // The caller's parameters come back; nothing is pending.
    EXPECT_EQ(positional_count(), 1);
    EXPECT_FALSE(exec_state.exit_pending);
    EXPECT_EQ(exec_state.error_boundary, 0);
}

// errexit in a start-up file stops that file, never the program; the next
// file still runs and errexit stays on for it.
TEST_F(manager_entry, ErrexitStopsOnlyTheStartupFile)
{
    write("one.rc", "set -e\nA=1\nfalse\nB=not_reached\n");
    write("two.rc", "C=3\n");
    captured c = capture([] {
        return run_startup_file("d:\\work\\one.rc") * 10 + run_startup_file("d:\\work\\two.rc");
    });
    EXPECT_EQ(c.result, 10);
    EXPECT_STREQ(get_variable("A"), "1");
    EXPECT_EQ(get_variable("B"), nullptr);
    EXPECT_STREQ(get_variable("C"), "3");
    EXPECT_FALSE(exec_state.exit_pending);
    set_option(option_errexit, false);
}

TEST_F(manager_entry, StartupFilesThatAreSkipped)
{
    write("rel.rc", "X=1\n");
    captured c = capture([] {
        return run_startup_file("rel.rc") + run_startup_file("d:\\work\\nosuch.rc") +
               run_startup_file("$NOT_SET\\x.rc");
    });
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.out + c.err, "");
    EXPECT_EQ(get_variable("X"), nullptr);
    // A name with a variable is expanded first.
    set_variable_value("RCDIR", "d:\\work");
    write("var.rc", "Y=2\n");
    c = capture([] { return run_startup_file("$RCDIR\\var.rc"); });
    EXPECT_EQ(c.result, 0);
    EXPECT_STREQ(get_variable("Y"), "2");
}

TEST_F(manager_entry, EmptyCommandLineIsTheSubShell)
{
    captured c = capture([] { return run_manager_command_line(""); },
                         "echo in sub\nlogout\nqv\nV=kept\nexit 3\necho not reached\n");
    EXPECT_EQ(c.result, 3);
    EXPECT_EQ(c.out, "in sub\n");
    EXPECT_EQ(c.err,
              "vezu: 2: logout: not login shell\n"
              "vezu: 3: qv: recursive call for Quvola\n");
    EXPECT_STREQ(get_variable("V"), "kept");
    EXPECT_EQ(subshell_exit_slot, -2);
    EXPECT_FALSE(exec_state.exit_pending);

    // Another command line runs as it is; the shell is still there.
    c = capture([] { return run_manager_command_line("echo again $V; false"); });
    EXPECT_EQ(c.out, "again kept\n");
    EXPECT_EQ(c.result, 1);
}

TEST_F(manager_entry, InteractiveShellsReportMissingAliases)
{
    set_option(option_interactive, true);
    captured c = capture([] { return run_manager_command_line("alias nosuch; unalias nosuch; echo $?"); });
    set_option(option_interactive, false);
    EXPECT_EQ(c.out, "1\n");
    EXPECT_EQ(c.err, "alias: nosuch: not found\nalias: nosuch: is not an alias\n");
}

}  // namespace
