// A shell ready to run command texts: drive D: is a fresh host directory
// with d:\work as the current directory and d:\tmp as QV_TMPDIR; a small
// table of built-ins of the tests' own (the real ones are tested with the
// built-in commands); the standard output and error of each run captured
// in files.  After every run nothing may be left in the temporary root.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "fs/stream.h"
#include "host/drives.h"
#include "shell/alias.h"
#include "shell/exec.h"
#include "shell/lookup.h"
#include "shell/options.h"
#include "shell/syntax.h"
#include "variables/variables.h"

namespace exec_test {

namespace stdfs = std::filesystem;

// ---- the tests' built-ins ---------------------------------------------------

inline void out(const std::string& text) { stream_write(text.data(), text.size(), stream_stdout); }

inline int fake_echo(int argc, char** argv)
{
    int i = 1;
    bool newline = true;
    if (argc > 1 && std::string(argv[1]) == "-n") {
        newline = false;
        ++i;
    }
    std::string line;
    for (; i < argc; ++i) {
        line += argv[i];
        if (i + 1 < argc)
            line += ' ';
    }
    if (newline)
        line += '\n';
    out(line);
    return 0;
}

// Copies handle 0 to the standard output.
inline int fake_cat(int, char**)
{
    char buffer[512];
    long got;
    while ((got = fs::read(0, buffer, sizeof buffer)) > 0)
        stream_write(buffer, static_cast<std::size_t>(got), stream_stdout);
    return got < 0 ? 1 : 0;
}

inline int fake_exit(int argc, char** argv)
{
    int status = argc > 1 ? std::atoi(argv[1]) : exec_state.last_status;
    shell_exit(status);
    return status;
}

// trap COMMAND N...; trap - N...
inline int fake_trap(int argc, char** argv)
{
    if (argc < 3)
        return 1;
    for (int i = 2; i < argc; ++i) {
        int n = std::atoi(argv[i]);
        if ((std::string(argv[1]) == "-" ? reset_trap(n) : set_trap(n, argv[1])) < 0)
            return 1;
    }
    return 0;
}

inline int fake_kill(int argc, char** argv) { return argc > 1 && signal_shell(std::atoi(argv[1])) == 0 ? 0 : 1; }

inline int fake_cd(int argc, char** argv)
{
    if (argc < 2 || shell_change_directory(argv[1], true, nullptr) < 0) {
        report_shell_error(argv[0], argc > 1 ? argv[1] : nullptr, shell_error_bad_directory, 2);
        return 1;
    }
    return 0;
}

// set -e / +e and the like: one letter per word.
inline int fake_set(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        for (int row = 0; row < option_count; ++row)
            if (option_table[row].letter == word[1])
                set_option(row, word[0] == '-');
    }
    return 0;
}

inline int fake_true(int, char**) { return 0; }
inline int fake_false(int, char**) { return 1; }

inline builtin_entry* test_builtins(int* count)
{
    static builtin_entry rows[] = {
        {fake_true, ":", 0},
        {fake_true, "true", 0},
        {fake_false, "false", 0},
        {fake_echo, "echo", 0},
        {fake_cat, "cat", 0},
        {fake_exit, "exit", 0},
        {builtin_break, "break", 0},
        {builtin_continue, "continue", 0},
        {builtin_return, "return", 0},
        {builtin_exec, "exec", 0},
        {fake_trap, "trap", 0},
        {fake_kill, "kill", 0},
        {fake_cd, "cd", builtin_restricted},
        {fake_set, "set", 0},
    };
    *count = static_cast<int>(sizeof rows / sizeof rows[0]);
    return rows;
}

// ---- the fixture -------------------------------------------------------------

inline stdfs::path make_root()
{
    static int counter = 0;
    stdfs::path base = stdfs::temp_directory_path();
    for (;;) {
        stdfs::path root = base / ("qv-exec-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::error_code error;
        if (stdfs::create_directory(root, error))
            return stdfs::canonical(root);
    }
}

struct run_result {
    std::string out;
    std::string err;
    int status = 0;
    bool exited = false;
};

struct shell_fixture : ::testing::Test {
    stdfs::path root;

    void SetUp() override
    {
        root = make_root();
        stdfs::create_directories(root / "tmp");
        stdfs::create_directories(root / "work");
        std::string map = "C=/;D=" + root.string();
        ASSERT_EQ(host::load_drive_map(map.c_str()), 0);
        config = config_settings{};
        config.tmpdir = "d:\\tmp";
        current_dir[0] = '\0';
        previous_directory.clear();
        short_name_mode = false;
        ASSERT_EQ(change_drive('d', false), 0);
        ASSERT_EQ(fs::chdir("d:\\work"), 0);
        std::strcpy(current_dir, "d:\\work");
        fresh_shell();
    }

    // A shell as it starts: no variables but PATH and IFS, options off, no
    // functions, aliases, traps or hashed programs.
    void fresh_shell()
    {
        clear_variables();
        reset_options();
        clear_aliases();
        reset_execution();
        install_execution_hooks();
        int count = 0;
        builtin_entry* rows = test_builtins(&count);
        install_builtin_table(rows, count);
        set_positional_parameters({"vezu"});
        set_variable_value("PATH", "");
        set_variable_value("IFS", " \t\n");
        parser_env = parser_environment{};
        parser_env.shell_name = "vezu";
    }

    void TearDown() override
    {
        EXPECT_TRUE(temp_root_empty());
        reset_execution();
        install_builtin_table(nullptr, 0);
        change_drive('c', true);
        fs::chdir("c:\\");
        clear_variables();
        reset_options();
        std::error_code error;
        stdfs::remove_all(root, error);
    }

    // Runs BODY with the standard output and error going to files; its
    // result is the status.
    run_result capture_output(const std::function<int()>& body)
    {
        stream_flush(stream_stdout);
        stdfs::path out_path = root / "out.txt", err_path = root / "err.txt";
        int saved_out = ::fcntl(1, F_DUPFD_CLOEXEC, 100), saved_err = ::fcntl(2, F_DUPFD_CLOEXEC, 100);
        int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        ::close(out_fd);
        ::close(err_fd);
        run_result result;
        result.status = body();
        stream_flush(stream_stdout);
        stream_flush(stream_stderr);
        ::dup2(saved_out, 1);
        ::dup2(saved_err, 2);
        ::close(saved_out);
        ::close(saved_err);
        result.out = read_host(out_path);
        result.err = read_host(err_path);
        return result;
    }

    // Runs TEXT with the standard output and error going to files; the
    // temporary root must be empty afterwards.
    run_result run(const std::string& text)
    {
        bool exited = false;
        run_result result = capture_output([&] {
            // As in the file manager's sub-shell, an exit ends the run, not
            // the test program; `exited` tells it happened.
            subshell_exit_slot = -1;
            enter_signal_context();
            int status = execute_string(text.c_str());
            leave_signal_context();
            if (exec_state.exit_pending) {
                status = subshell_exit_slot;
                exited = true;
            }
            exec_state.exit_pending = false;
            subshell_exit_slot = -2;
            return status;
        });
        result.exited = exited;
        EXPECT_TRUE(no_temp_files()) << "left in the temporary root after: " << text;
        return result;
    }

    // No file is left under the temporary root (the shell's own directory
    // may stay until its clean-up).
    bool no_temp_files() const
    {
        for (const auto& entry : stdfs::recursive_directory_iterator(root / "tmp"))
            if (!entry.is_directory())
                return false;
        return true;
    }
    // Nothing at all after the shell's clean-up.
    bool temp_root_empty() const
    {
        shell_cleanup();
        return stdfs::is_empty(root / "tmp");
    }

    stdfs::path host(const std::string& relative) const { return root / relative; }

    void write_file(const std::string& relative, const std::string& text, bool executable = false) const
    {
        stdfs::create_directories(host(relative).parent_path());
        std::ofstream(host(relative), std::ios::binary) << text;
        if (executable)
            stdfs::permissions(host(relative), stdfs::perms::owner_all, stdfs::perm_options::add);
    }

    static std::string read_host(const stdfs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string read_file(const std::string& relative) const { return read_host(host(relative)); }
};

// One case of a table: the text, the standard output, the status.
struct script_case {
    const char* text;
    const char* out;
    int status;
};

}  // namespace exec_test
