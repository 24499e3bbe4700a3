// The screen-test harness: the real program in a real terminal.
//
// HOW TO WRITE A SCREEN STEP.  A step sends keys and then waits for proof
// that the program has dealt with them, never for a quiet screen or a fixed
// time: a slow program under load looks "settled" before it has drawn, and a
// key that should change nothing changes nothing whether or not it was read.
// The program's key wait keeps a record of the keys it has taken (QVKEYLOG),
// so `press({...})` sends keys one at a time and returns once the program
// has read each one and waits for the next, its output drawn; `type_in(text)`
// does the same for typed text, and `taken()` after `keys()`/`type()` for keys
// sent together.  Only then look at the screen (rows_are, row, capture).  A
// key that starts work running on past the next key wait (a copy with its
// progress bar, a started program, a command line of the shell) is followed
// by a wait for the text that says the work is done (`wait_for("Copy
// completed.")`) or for the file-system state it makes (`wait_until`).  Keys
// that the program's key reader never sees (typed to a started program or to
// a line read by the terminal driver, or turned into a signal there) are sent
// with `screen::to_terminal`, so they are not counted.  `settle()` only tells
// that the screen stopped changing: it proves nothing about the program.
//
// A `screen::session` makes a temporary root (home/, work/, tmp/ below it),
// starts a private tmux server on a socket inside that root, and runs the
// command in a pane of a fixed size with a fixed environment: LANG=C.UTF-8,
// TZ=UTC, HOME=<root>/home, TMPDIR=<root>/tmp, QVDRIVES=C=/ (or as given),
// QVKEYLOG=<root>/keys, PATH with the built programs first, the working
// directory <root>/work.  Keys go in with send-keys; the screen comes out
// with capture-pane, with or without its escape sequences.  The destructor
// kills the server and removes the root, on every path.  Every session has
// its own socket, so tests run in parallel.
//
//     screen::session s({"qv-key-view"});
//     ASSERT_TRUE(s.ready());
//     ASSERT_TRUE(s.press({"Up", "F1"}));
//     EXPECT_TRUE(screen::rows_are(s, 2, {"Keys: UP F1"}));
//     s.keys({"q"});
//     int status;
//     ASSERT_TRUE(s.wait_exit(&status));
#pragma once
#include <gtest/gtest.h>

#include <functional>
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

// Who reads the keys sent: the program's key reader (counted in the key
// record), or the terminal driver (a line read in cooked mode, a started
// program's input, the interrupt key turned into a signal).
enum class reader { program, terminal };
constexpr reader to_terminal = reader::terminal;

// How long a wait for the program may take before the step fails.  Well
// inside each test's CTest limit, and long enough for a loaded machine.
constexpr int step_timeout_ms = 15000;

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

    // tmux key names ("Up", "F1", "C-a", "M-x", "Escape", "Enter", "q"),
    // sent at once; each is one key for the key record.
    void keys(std::initializer_list<std::string> names, reader by = reader::program);
    // Literal text, sent as typed; each byte of its local-code form is a key.
    void type(const std::string& text, reader by = reader::program);
    // Raw bytes, exactly as given (sequences tmux would not send by name),
    // making `keys_in_it` keys for the key record.
    void bytes(const std::string& raw, int keys_in_it = 0);

    // Sends the keys one at a time, each once the program has read the one
    // before and waits again; returns when it has read the last one and
    // waits for the next key with its screen drawn.
    ::testing::AssertionResult press(std::initializer_list<std::string> names, int timeout_ms = step_timeout_ms);
    // Types the text and waits as press does.
    ::testing::AssertionResult type_in(const std::string& text, int timeout_ms = step_timeout_ms);
    // Waits until the program has read every key sent for it and waits for
    // the next one (or has ended after the last), and the terminal shows
    // what it wrote before.  Fails when it reads more keys than were sent,
    // or ends first.
    ::testing::AssertionResult taken(int timeout_ms = step_timeout_ms);
    // Waits until the program first waits for a key (it has started and
    // drawn its screen).
    ::testing::AssertionResult ready(int timeout_ms = step_timeout_ms) { return taken(timeout_ms); }
    // The keys sent for the program, and the keys it has read by its record.
    long keys_sent() const { return sent_; }
    long keys_read(bool* waiting = nullptr, int* lines = nullptr);

    // The screen's rows, trailing blanks removed; with the escape sequences
    // of attributes and colours when asked.
    std::vector<std::string> capture(bool with_escapes = false);
    std::string row(int n, bool with_escapes = false);
    // The screen as text, for failure messages.
    std::string dump();

    // Polls the screen until it stays unchanged for quiet_ms; false when it
    // still changes after timeout_ms.  No proof that the program read a key
    // or finished anything: see the top of this file.
    bool settle(int quiet_ms = 150, int timeout_ms = 5000);
    // Polls until `text` is on the screen.
    bool wait_for(const std::string& text, int timeout_ms = step_timeout_ms);
    // Polls `condition` (a file-system state, say) until it holds.
    bool wait_until(const std::function<bool()>& condition, int timeout_ms = step_timeout_ms);
    // Waits until the command has ended; its exit status (128 + n for a
    // signal).  The screen stays as the command left it.
    bool wait_exit(int* status, int timeout_ms = step_timeout_ms);
    // Whether the command has ended.
    bool exited();
    // Whether a process of this name (as /proc names it: "sleep") runs
    // below the command: a started program is under way.
    bool running(const std::string& name);
    // Whether the terminal is in line mode (canonical, echoing): what is
    // typed now is read by the terminal driver, as a line.
    bool line_mode();
    // Resizes the window (the program gets SIGWINCH).
    void resize(int columns, int lines);
    // Resizes it and waits until the program has laid its screen out again
    // and waits for a key.
    ::testing::AssertionResult resized(int columns, int lines, int timeout_ms = step_timeout_ms);

    // Runs a tmux command on this session's server; its output.
    std::string tmux(std::vector<std::string> args);

private:
    void catch_up();
    long keys_read(bool* waiting, int* lines, long* ended);
    std::string root_;
    std::string socket_;
    bool started_ = false;
    long sent_ = 0;
};

// Rows from `first_row` on must read `expected`, line by line.
::testing::AssertionResult rows_are(session& s, int first_row, const std::vector<std::string>& expected);

// A whole file's text ("" when it cannot be read).
std::string read_file(const std::string& path);
// The standard output of a command line run by /bin/sh (a tool the test
// uses: mkfs.fat, mdir, findmnt ...).
std::string output_of(const std::string& command);

// The DOS form of a host path on drive C: (mapped to "/").
std::string dos_path(const std::string& host);

// A folder of the test's own under /tmp for scripts, logs and images,
// removed with everything in it when the test ends.
struct folder {
    std::string path;
    folder();
    ~folder();
    folder(const folder&) = delete;
    folder& operator=(const folder&) = delete;
    // An executable shell script in the folder; its path.
    std::string script(const std::string& name, const std::string& body) const;
};

}  // namespace screen
