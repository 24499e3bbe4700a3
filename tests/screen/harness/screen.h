// The screen-test harness: the real program in a real terminal.
//
// A `screen::session` makes a temporary root (home/, work/, tmp/ below it),
// starts a private tmux server on a socket inside that root, and runs the
// command in a pane of a fixed size with a fixed environment: LANG=C.UTF-8,
// TZ=UTC, HOME=<root>/home, TMPDIR=<root>/tmp, QVDRIVES=C=/ (or as given),
// PATH with the built programs first, the working directory <root>/work.
// Keys go in with send-keys; the screen comes out with capture-pane, with or
// without its escape sequences.  The destructor kills the server and removes
// the root, on every path.  Every session has its own socket, so tests run
// in parallel.
//
//     screen::session s({"qv"});
//     ASSERT_TRUE(s.wait_for("Press q"));
//     s.keys({"Up", "F1"});
//     ASSERT_TRUE(s.settle());
//     EXPECT_TRUE(screen::rows_are(s, 2, {"Keys: UP F1"}));
//     s.keys({"q"});
//     int status;
//     ASSERT_TRUE(s.wait_exit(&status));
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace screen {

struct options {
    int columns = 80;
    int lines = 25;
    std::string term = "tmux-256color";
    std::string drives = "C=/";             // QVDRIVES
    std::vector<std::string> environment;   // further NAME=VALUE
    long long clock = 0;                    // when set: the program's clock starts at this time (seconds since 1970)
    // Run the command behind a relay that keeps the cursor-position query
    // from the terminal: a terminal that never answers it.
    bool terminal_silent = false;
};

// The path of a built program ("qv", "vezu") or test tool.
std::string program(const std::string& name);

class session {
public:
    // argv[0] names a built program ("qv", "vezu") or any command on PATH.
    explicit session(std::vector<std::string> command, const options& opt = options());
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    const std::string& root() const { return root_; }
    std::string home() const { return root_ + "/home"; }
    std::string work() const { return root_ + "/work"; }
    bool started() const { return started_; }

    // tmux key names ("Up", "F1", "C-a", "M-x", "Escape", "Enter", "q").
    void keys(std::initializer_list<std::string> names);
    // Literal text, sent as typed.
    void type(const std::string& text);
    // Raw bytes, exactly as given (sequences tmux would not send by name).
    void bytes(const std::string& raw);

    // The screen's rows, trailing blanks removed; with the escape sequences
    // of attributes and colours when asked.
    std::vector<std::string> capture(bool with_escapes = false);
    std::string row(int n, bool with_escapes = false);
    // The screen as text, for failure messages.
    std::string dump();

    // Polls the screen until it stays unchanged for quiet_ms; false when it
    // still changes after timeout_ms.
    bool settle(int quiet_ms = 150, int timeout_ms = 5000);
    // Polls until `text` is on the screen.
    bool wait_for(const std::string& text, int timeout_ms = 5000);
    // Waits until the command has ended; its exit status (128 + n for a
    // signal).  The screen stays as the command left it.
    bool wait_exit(int* status, int timeout_ms = 5000);
    // Resizes the window (the program gets SIGWINCH).
    void resize(int columns, int lines);

    // Runs a tmux command on this session's server; its output.
    std::string tmux(std::vector<std::string> args);

private:
    std::string root_;
    std::string socket_;
    bool started_ = false;
};

// Rows from `first_row` on must read `expected`, line by line.
::testing::AssertionResult rows_are(session& s, int first_row, const std::vector<std::string>& expected);

// A whole file's text ("" when it cannot be read).
std::string read_file(const std::string& path);

}  // namespace screen
