// The terminal layer in a real terminal (through qv-key-view, which shows
// the key names and the screen size): the size query, key names as tmux
// sends the keys, a terminal that never answers the query, a change of
// window size, and the terminal state after the program ends on every path.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "screen/harness/screen.h"

extern char** environ;

namespace {

using screen::rows_are;
using screen::session;

screen::options sized(int columns, int lines)
{
    screen::options o;
    o.columns = columns;
    o.lines = lines;
    return o;
}

TEST(TerminalScreen, SizeFromTheTerminalsAnswer)
{
    struct row {
        int columns, lines;
    };
    constexpr row rows[] = {{80, 25}, {34, 8}, {132, 43}};
    for (const row& r : rows) {
        session s({"qv-key-view"}, sized(r.columns, r.lines));
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.wait_for("Press q")) << s.dump();
        std::string size = "Screen: " + std::to_string(r.columns) + "x" + std::to_string(r.lines);
        EXPECT_TRUE(rows_are(s, 0, {" qv Ver.0.1.0", size, "Keys:", "Press q to quit."}));
        // The title is in standout, across the whole width.
        EXPECT_NE(s.row(0, true).find("\x1b[7m qv Ver.0.1.0"), std::string::npos) << s.row(0, true);
    }
}

TEST(TerminalScreen, KeyNamesOfWhatTmuxSends)
{
    struct row {
        std::initializer_list<std::string> keys;
        const char* text;  // typed as it is, after the keys
        const char* shown;
    };
    const row rows[] = {
        {{"Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "IC", "DC"}, "",
         "Keys: UP DOWN LEFT RIGHT HOME END PPAGE NPAGE INS DEL"},
        {{"F1", "F5", "F12", "S-F1", "S-F3", "F10", "S-F10"}, "", "Keys: F1 F5 F12 F11 F13 F10 F20"},
        {{"BSpace", "Tab", "Enter", "C-a", "C-@", "C-s", "a", "*"}, "", "Keys: BS TAB RET ^A ^@ ^S a *"},
        {{"M-x", "Escape"}, "", "Keys: @x ESC"},
        {{}, "\xe3\x81\x82", "Keys: \\202 \\240"},  // hiragana a: its two CP932 bytes
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.shown);
        session s({"qv-key-view"});
        ASSERT_TRUE(s.wait_for("Press q")) << s.dump();
        if (r.keys.size())
            s.keys(r.keys);
        if (*r.text)
            s.type(r.text);
        ASSERT_TRUE(s.wait_for(r.shown)) << s.dump();
        EXPECT_TRUE(rows_are(s, 2, {r.shown}));
        s.keys({"q"});
        int status = -1;
        ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
        EXPECT_EQ(status, 0);
    }
}

TEST(TerminalScreen, SilentTerminalFallsBackToTheWindowSize)
{
    screen::options o = sized(100, 30);
    o.terminal_silent = true;
    session s({"qv-key-view"}, o);
    ASSERT_TRUE(s.wait_for("Press q", 4000)) << s.dump();
    EXPECT_TRUE(rows_are(s, 1, {"Screen: 100x30"}));
    s.keys({"Up"});
    ASSERT_TRUE(s.wait_for("Keys: UP")) << s.dump();
}

TEST(TerminalScreen, WindowSizeChangeIsSeen)
{
    session s({"qv-key-view"});
    ASSERT_TRUE(s.wait_for("Press q"));
    s.keys({"a"});
    ASSERT_TRUE(s.wait_for("Keys: a"));
    s.resize(100, 30);
    ASSERT_TRUE(s.wait_for("Screen: 100x30")) << s.dump();
    EXPECT_TRUE(rows_are(s, 2, {"Keys: a"}));
    s.resize(30, 30);
    ASSERT_TRUE(s.wait_for("Column size too small")) << s.dump();
}

// The terminal as it was before the program, after every way it ends.
TEST(TerminalScreen, TerminalStateRestoredOnEveryExit)
{
    struct row {
        const char* name;
        int columns, lines;
        const char* end;      // "q", "kill" or "" (ends by itself)
        const char* message;  // on the screen afterwards
        int status;
    };
    constexpr row rows[] = {
        {"quit key", 80, 25, "q", "status=0", 0},
        {"too narrow", 33, 25, "", "Column size too small", 2},
        {"too low", 80, 7, "", "Line size too small", 2},
        {"terminated", 80, 25, "kill", "status=143", 143},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        session s({"sh", "-c",
                   "stty -g > ../before; sh -c 'echo $$ > ../pid; exec qv-key-view'; echo status=$?; "
                   "stty -g > ../after; stty -a > ../settings; echo done"},
                  sized(r.columns, r.lines));
        if (*r.end) {
            ASSERT_TRUE(s.wait_for("Press q")) << s.dump();
            if (std::string(r.end) == "kill") {
                pid_t pid = std::stoi(screen::read_file(s.root() + "/pid"));
                ASSERT_EQ(kill(pid, SIGTERM), 0);
            } else {
                s.keys({r.end});
            }
        }
        ASSERT_TRUE(s.wait_for("done")) << s.dump();
        EXPECT_TRUE(s.wait_for(r.message)) << s.dump();
        EXPECT_TRUE(s.wait_for("status=" + std::to_string(r.status))) << s.dump();
        std::string before = screen::read_file(s.root() + "/before");
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(screen::read_file(s.root() + "/after"), before);
        std::istringstream settings(screen::read_file(s.root() + "/settings"));
        std::set<std::string> words{std::istream_iterator<std::string>(settings), {}};
        for (const char* flag : {"icanon", "echo", "isig", "icrnl", "ixon", "opost"})
            EXPECT_TRUE(words.count(flag)) << flag;
    }
}

// Started under the shell's names, the program is the shell and touches no
// terminal; under any other name it is the file manager.
TEST(ProgramName, ShellNamesStartTheShell)
{
    constexpr const char* names[] = {"vezu", "-vezu", "rvezu", "-Rvezu", "qvsh", "su", "-su", "rsu.exe", "VEZU.X"};
    for (const char* name : names) {
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
        posix_spawnattr_t attributes;  // a session of its own: no terminal to take over
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        std::string path = screen::program("qv");
        char* argv[] = {const_cast<char*>(name), const_cast<char*>("-c"), const_cast<char*>("echo shell-ran >&2"),
                        nullptr};
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(err[1]);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        close(err[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        bool shell = std::string(name) != "VEZU.X";
        if (shell) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": " << text;
            EXPECT_NE(text.find("shell-ran"), std::string::npos) << name << ": " << text;
        } else {
            // Any other name is the file manager, which has no -c; it says
            // so before it looks for a terminal.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << name;
            EXPECT_NE(text.find("-c: bad option(s)"), std::string::npos) << name << ": " << text;
        }
    }
}

}  // namespace
