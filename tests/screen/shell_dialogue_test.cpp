// The shell's dialogue in a real terminal: the prompts PS1 and PS2 (one
// setting with QV_PS1), editing with the line editor, the interrupt key at
// the prompt, in a loop of the shell and in a running host program, the end
// of input with and without ignoreeof.
//
// The shell runs behind qv-foreground, which gives it a foreground process
// group of its own, as an interactive login would: the interrupt key then
// reaches the shell and its programs only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <csignal>
#include <unistd.h>

#include "screen/harness/screen.h"

namespace {

using screen::rows_are;
using screen::session;

std::string tool(const std::string& name)
{
    return std::string(QV_TEST_TOOL_DIR) + "/" + name;
}

// The shell under NAME (the test tools are built with the screen tests).
std::vector<std::string> shell_command(const std::string& name = "vezu", const std::string& option = "")
{
    std::vector<std::string> command = {tool("qv-foreground"), tool("qv-shell-driver"), name};
    if (!option.empty())
        command.push_back(option);
    return command;
}

// Waits until row N reads TEXT.
::testing::AssertionResult row_becomes(session& s, int n, const std::string& text)
{
    if (s.wait_until([&] { return s.row(n) == text; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << n << " is not \"" << text << "\"\n" << s.dump();
}

screen::options terminal(const char* term = "tmux-256color")
{
    screen::options o;
    o.columns = 60;
    o.lines = 12;
    o.term = term;
    return o;
}

// The shell's test tools are part of the build; without them the test fails.
#define NEED_SHELL(cmd)                                                                 \
    ASSERT_TRUE(std::filesystem::exists((cmd)[0]) && std::filesystem::exists((cmd)[1])) \
        << "the shell's test tools are not built"

// A command line typed at the prompt and entered: the line editor reads it
// (press waits for the keys), then the command runs with the terminal in
// line mode until the next prompt.
::testing::AssertionResult enter_line(session& s, const std::string& line)
{
    auto typed = s.type_in(line);
    if (!typed)
        return typed;
    s.keys({"Enter"});
    return ::testing::AssertionSuccess();
}

// Waits until a command started at the prompt has the terminal in line mode
// (the line editor has given it up), so that what is typed next goes to the
// terminal driver.
::testing::AssertionResult command_runs(session& s)
{
    if (s.wait_until([&] { return s.line_mode(); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the terminal never left the line editor's mode\n" << s.dump();
}

TEST(ShellDialogue, PromptsAndEditing)
{
    auto cmd = shell_command();
    NEED_SHELL(cmd);
    session s(cmd, terminal());
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.type_in("echo hello"));
    // Enter: the command runs and the next prompt waits for keys.
    ASSERT_TRUE(s.press({"Enter"}));
    EXPECT_TRUE(rows_are(s, 2, {"$"}));
    // An open statement prompts with PS2.
    ASSERT_TRUE(s.type_in("if true"));
    ASSERT_TRUE(s.press({"Enter"}));
    EXPECT_TRUE(rows_are(s, 3, {">"}));
    ASSERT_TRUE(s.type_in("then echo yes; fi"));
    ASSERT_TRUE(s.press({"Enter"}));
    // Editing in the middle of the line.  The line editor drops type-ahead
    // before an editing command, so the keys go one at a time.
    ASSERT_TRUE(s.type_in("echo abc"));
    ASSERT_TRUE(s.press({"Left", "BSpace", "X", "Home", "Right", "Right", "Right", "Right", "Right", "DC", "Enter"}));
    EXPECT_TRUE(rows_are(s, 0, {"$ echo hello", "hello", "$ if true", "> then echo yes; fi", "yes", "$ echo Xc", "Xc",
                                "$"}));
    ASSERT_TRUE(s.type_in("exit 3"));
    s.keys({"Enter"});
    int status = -1;
    ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
    EXPECT_EQ(status, 3);
}

// The typed line wraps at the terminal's own width, whatever it is: one
// column short of the row, as the editor keeps the last column free.
TEST(ShellDialogue, TheLineWrapsAtTheTerminalsWidth)
{
    auto cmd = shell_command();
    NEED_SHELL(cmd);
    const std::string word(85, 'x');
    const std::string line = "$ echo " + word;
    for (int columns : {40, 100}) {
        screen::options o = terminal();
        o.columns = columns;
        session s(cmd, o);
        ASSERT_TRUE(s.ready());
        ASSERT_TRUE(s.type_in("echo " + word));
        std::vector<std::string> rows;
        for (std::size_t at = 0; at < line.size(); at += static_cast<std::size_t>(columns - 1))
            rows.push_back(line.substr(at, static_cast<std::size_t>(columns - 1)));
        EXPECT_TRUE(rows_are(s, 0, rows)) << columns << " columns\n" << s.dump();
    }
}

TEST(ShellDialogue, PromptsFromTheStartupFile)
{
    auto cmd = shell_command();
    NEED_SHELL(cmd);
    struct row {
        const char* rc;
        const char* first;   // the first prompt
        const char* second;  // after the command below
    } rows[] = {
        {"PS1='rc> '\nPS2='more> '\n", "rc>", "more>"},
        // QV_PS1 is the full name of the same setting and wins over PS1.
        {"PS1='short> '\nQV_PS1='full> '\n", "full>", ">"},
        {"QV_PS2='cont: '\n", "$", "cont:"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.rc);
        // The first shell reads no start-up file; the file is written, then
        // a second shell takes its place and reads it.
        session s(shell_command("vezu", "-N"), terminal());
        ASSERT_TRUE(s.ready());
        std::ofstream(s.home() + "/qv2.rc") << r.rc;
        ASSERT_TRUE(s.type_in("exec " + tool("qv-shell-driver")));
        ASSERT_TRUE(s.press({"Enter"}));
        EXPECT_TRUE(rows_are(s, 1, {r.first}));
        ASSERT_TRUE(s.type_in("for i in 1"));
        ASSERT_TRUE(s.press({"Enter"}));
        EXPECT_TRUE(rows_are(s, 2, {r.second}));
    }
}

TEST(ShellDialogue, InterruptKey)
{
    auto cmd = shell_command();
    NEED_SHELL(cmd);
    session s(cmd, terminal());
    ASSERT_TRUE(s.ready());
    // At the prompt: the line editor reads the key and drops the line.
    ASSERT_TRUE(s.type_in("echo never"));
    ASSERT_TRUE(s.press({"C-c"}));
    // In a host program and in a loop of the shell: status 130, the shell
    // stays.  There the terminal driver turns the key into the signal.
    ASSERT_TRUE(enter_line(s, "sleep 30; echo not after sleep"));
    ASSERT_TRUE(s.wait_until([&] { return s.running("sleep"); })) << s.dump();
    s.keys({"C-c"}, screen::to_terminal);
    ASSERT_TRUE(s.taken());
    ASSERT_TRUE(s.type_in("echo $?"));
    ASSERT_TRUE(s.press({"Enter"}));
    EXPECT_TRUE(rows_are(s, 4, {"130"}));
    ASSERT_TRUE(enter_line(s, "while :; do : >looping; done; echo not after loop"));
    ASSERT_TRUE(s.wait_until([&] { return std::filesystem::exists(s.work() + "/looping"); })) << s.dump();
    s.keys({"C-c"}, screen::to_terminal);
    ASSERT_TRUE(s.taken());
    ASSERT_TRUE(s.type_in("echo status $?"));
    ASSERT_TRUE(s.press({"Enter"}));
    // Nothing after the interrupted commands ran.
    EXPECT_TRUE(rows_are(s, 0, {"$ echo never^C", "$ sleep 30; echo not after sleep", "^C", "$ echo $?", "130",
                                "$ while :; do : >looping; done; echo not after loop", "^C", "$ echo status $?",
                                "status 130", "$"}));
}

// The line editor at the prompt: the end-of-file key deletes under the
// cursor on a line with text, and ends the input on an empty one, at either
// prompt; ignoreeof keeps the shell reading.
TEST(ShellDialogue, EndOfFileKeyAtTheLineEditor)
{
    auto cmd = shell_command();
    NEED_SHELL(cmd);
    session s(cmd, terminal());
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.type_in("echo Xabc"));
    ASSERT_TRUE(s.press({"Left", "Left", "Left", "Left", "C-d", "Enter"}));
    EXPECT_TRUE(rows_are(s, 1, {"abc"}));
    ASSERT_TRUE(s.type_in("set -o ignoreeof"));
    ASSERT_TRUE(s.press({"Enter"}));
    EXPECT_TRUE(rows_are(s, 3, {"$"}));
    ASSERT_TRUE(s.press({"C-d"}));
    EXPECT_TRUE(rows_are(s, 4, {"Use \"exit\" to leave to the shell.", "$"}));
    ASSERT_TRUE(s.type_in("if true"));
    ASSERT_TRUE(s.press({"Enter"}));
    EXPECT_TRUE(rows_are(s, 6, {">"}));
    ASSERT_TRUE(s.press({"C-d"}));
    EXPECT_TRUE(rows_are(s, 8, {"$"}));
    ASSERT_TRUE(s.type_in("set +o ignoreeof; false"));
    ASSERT_TRUE(s.press({"Enter"}));
    EXPECT_TRUE(rows_are(s, 0, {"$ echo abc", "abc", "$ set -o ignoreeof", "$", "Use \"exit\" to leave to the shell.",
                                "$ if true", ">", "syntax error: unexpected end of file", "$ set +o ignoreeof; false",
                                "$"}));
    // Without ignoreeof the shell ends with the last status.
    s.keys({"C-d"});
    int status = -1;
    ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
    EXPECT_EQ(status, 1);
}

// The interrupt key ends `read` waiting at the terminal at once, with
// nothing after it on the line run; the next `read` reads as before.  What
// `read` takes comes through the terminal driver, as a line.
TEST(ShellDialogue, InterruptKeyEndsRead)
{
    auto cmd = shell_command();
    NEED_SHELL(cmd);
    session s(cmd, terminal());
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(enter_line(s, "read x; echo not after read"));
    ASSERT_TRUE(command_runs(s));
    s.type("typed", screen::to_terminal);
    ASSERT_TRUE(s.wait_for("typed")) << s.dump();  // echoed by the terminal driver
    s.keys({"C-c"}, screen::to_terminal);
    ASSERT_TRUE(s.taken());
    EXPECT_TRUE(rows_are(s, 2, {"$"}));
    ASSERT_TRUE(s.type_in("echo status $? ${x-unset}"));
    ASSERT_TRUE(s.press({"Enter"}));
    EXPECT_TRUE(rows_are(s, 3, {"status 130 unset"}));
    ASSERT_TRUE(enter_line(s, "read y; echo got $y"));
    ASSERT_TRUE(command_runs(s));
    s.type("hello", screen::to_terminal);
    s.keys({"Enter"}, screen::to_terminal);
    ASSERT_TRUE(s.taken());
    EXPECT_TRUE(rows_are(s, 0, {"$ read x; echo not after read", "typed^C", "$ echo status $? ${x-unset}",
                                "status 130 unset", "$ read y; echo got $y", "hello", "got hello", "$"}));
}

// On a dumb terminal the shell reads its lines through the terminal driver:
// every key goes to it, and the rows show when a line was taken.
// Japanese text through the terminal both ways: the built-ins write it as
// the screen shows it, and `read` takes typed characters into the shell's
// own code (the file written holds Shift JIS).
TEST(ShellDialogue, JapaneseTextThroughTheTerminal)
{
    auto cmd = shell_command();
    NEED_SHELL(cmd);
    session s(cmd, terminal());
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(enter_line(s, "echo \u65e5\u672c\u8a9e; read x; echo \"[$x]\" >&2; echo $x > out"));
    ASSERT_TRUE(command_runs(s));
    s.type("\u6f22\u5b57ab", screen::to_terminal);
    s.keys({"Enter"}, screen::to_terminal);
    ASSERT_TRUE(s.taken());
    EXPECT_TRUE(rows_are(s, 1, {"\u65e5\u672c\u8a9e", "\u6f22\u5b57ab", "[\u6f22\u5b57ab]", "$"}));
    EXPECT_EQ(screen::read_file(s.work() + "/out"), "\x8a\xbf\x8e\x9a" "ab\n");
}

TEST(ShellDialogue, EndOfInputOnADumbTerminal)
{
    auto cmd = shell_command();
    NEED_SHELL(cmd);
    {
        session s(cmd, terminal("dumb"));
        ASSERT_TRUE(s.wait_for("$")) << s.dump();
        // The terminal drops the line typed before the interrupt key; what
        // is typed after it runs.
        s.type("echo partial", screen::to_terminal);
        ASSERT_TRUE(s.wait_for("echo partial")) << s.dump();
        s.keys({"C-c"}, screen::to_terminal);
        ASSERT_TRUE(s.wait_for("^C")) << s.dump();
        s.type("echo ok", screen::to_terminal);
        s.keys({"Enter"}, screen::to_terminal);
        ASSERT_TRUE(row_becomes(s, 1, "ok"));
        ASSERT_TRUE(row_becomes(s, 2, "$"));
        s.type("set -o ignoreeof", screen::to_terminal);
        s.keys({"Enter"}, screen::to_terminal);
        ASSERT_TRUE(row_becomes(s, 3, "$"));
        s.keys({"C-d"}, screen::to_terminal);
        ASSERT_TRUE(s.wait_for("Use \"exit\" to leave to the shell.")) << s.dump();
        ASSERT_TRUE(row_becomes(s, 4, "$"));
        s.type("echo still here", screen::to_terminal);
        s.keys({"Enter"}, screen::to_terminal);
        ASSERT_TRUE(row_becomes(s, 5, "still here"));
        ASSERT_TRUE(row_becomes(s, 6, "$"));
        s.type("false", screen::to_terminal);
        s.keys({"Enter"}, screen::to_terminal);
        ASSERT_TRUE(row_becomes(s, 7, "$"));
        s.type("set +o ignoreeof", screen::to_terminal);
        s.keys({"Enter"}, screen::to_terminal);
        ASSERT_TRUE(row_becomes(s, 8, "$"));
        s.keys({"C-d"}, screen::to_terminal);
        int status = -1;
        ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
        EXPECT_EQ(status, 0);
    }
    {
        // A login shell names logout in the message.
        session s({tool("qv-foreground"), tool("qv-shell-driver"), "-vezu"}, terminal("dumb"));
        ASSERT_TRUE(s.wait_for("$")) << s.dump();
        s.type("set -o ignoreeof", screen::to_terminal);
        s.keys({"Enter"}, screen::to_terminal);
        ASSERT_TRUE(row_becomes(s, 1, "$"));
        s.keys({"C-d"}, screen::to_terminal);
        ASSERT_TRUE(s.wait_for("Use \"logout\" to leave to the shell.")) << s.dump();
        s.type("logout 4", screen::to_terminal);
        s.keys({"Enter"}, screen::to_terminal);
        int status = -1;
        ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
        EXPECT_EQ(status, 4);
    }
}

// A hang-up or termination while the shell waits at its prompt (the
// terminal closed, the session ended) ends it at once with the signal's
// status, and the temporary directory its pipelines made is removed.
TEST(ShellDialogue, EndingSignalAtThePromptRemovesTemporaryFiles)
{
    auto cmd = shell_command();
    NEED_SHELL(cmd);
    for (int number : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(number);
        session s(cmd, terminal());
        ASSERT_TRUE(s.ready());
        ASSERT_TRUE(s.type_in("echo a | read x; echo $$ >pid"));
        ASSERT_TRUE(s.press({"Enter"}));
        std::string tmp = s.root() + "/tmp";
        ASSERT_FALSE(std::filesystem::is_empty(tmp));  // the directory of the file between two stages in the shell lives with the shell
        pid_t shell = static_cast<pid_t>(std::stol(screen::read_file(s.work() + "/pid")));
        ASSERT_GT(shell, 0);
        ASSERT_EQ(kill(shell, number), 0);
        int status = -1;
        ASSERT_TRUE(s.wait_exit(&status, 4000)) << s.dump();
        EXPECT_EQ(status, 128 + number);
        EXPECT_TRUE(std::filesystem::is_empty(tmp));
    }
}

}  // namespace
