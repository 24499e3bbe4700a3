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

// The shell under NAME, or an empty command when the test tools are not built.
std::vector<std::string> shell_command(const std::string& name = "vezu", const std::string& option = "")
{
    if (!std::filesystem::exists(tool("qv-foreground")) || !std::filesystem::exists(tool("qv-shell-driver")))
        return {};
    std::vector<std::string> command = {tool("qv-foreground"), tool("qv-shell-driver"), name};
    if (!option.empty())
        command.push_back(option);
    return command;
}

// Waits until row N reads TEXT.
::testing::AssertionResult row_becomes(session& s, int n, const std::string& text)
{
    for (int i = 0; i < 250; ++i) {
        if (s.row(n) == text)
            return ::testing::AssertionSuccess();
        usleep(20000);
    }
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

// Sends keys one at a time: the line editor drops type-ahead before an
// editing command, as it should for keys typed ahead of a slow screen.
void keys_slowly(session& s, std::initializer_list<std::string> names)
{
    for (const std::string& k : names) {
        s.keys({k});
        ASSERT_TRUE(s.settle(80));
    }
}

#define NEED_SHELL(cmd)                                 \
    if ((cmd).empty())                                  \
        GTEST_SKIP() << "the shell's test tools are not built"

TEST(ShellDialogue, PromptsAndEditing)
{
    auto cmd = shell_command();
    NEED_SHELL(cmd);
    session s(cmd, terminal());
    ASSERT_TRUE(s.wait_for("$")) << s.dump();
    s.type("echo hello");
    s.keys({"Enter"});
    ASSERT_TRUE(row_becomes(s, 2, "$"));
    // An open statement prompts with PS2.
    s.type("if true");
    s.keys({"Enter"});
    ASSERT_TRUE(s.settle());
    s.type("then echo yes; fi");
    s.keys({"Enter"});
    ASSERT_TRUE(s.settle());
    // Editing in the middle of the line.
    s.type("echo abc");
    ASSERT_TRUE(s.settle(80));
    keys_slowly(s, {"Left", "BSpace", "X", "Home", "Right", "Right", "Right", "Right", "Right", "DC", "Enter"});
    EXPECT_TRUE(rows_are(s, 0, {"$ echo hello", "hello", "$ if true", "> then echo yes; fi", "yes", "$ echo Xc", "Xc",
                                "$"}));
    s.type("exit 3");
    s.keys({"Enter"});
    int status = -1;
    ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
    EXPECT_EQ(status, 3);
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
        // The first shell reads no start-up file; the file is written, then
        // a second shell takes its place and reads it.
        session s(shell_command("vezu", "-N"), terminal());
        ASSERT_TRUE(s.wait_for("$")) << s.dump();
        std::ofstream(s.home() + "/qv2.rc") << r.rc;
        s.type("exec " + tool("qv-shell-driver"));
        s.keys({"Enter"});
        ASSERT_TRUE(row_becomes(s, 1, r.first));
        s.type("for i in 1");
        s.keys({"Enter"});
        ASSERT_TRUE(row_becomes(s, 2, r.second));
    }
}

TEST(ShellDialogue, InterruptKey)
{
    auto cmd = shell_command();
    NEED_SHELL(cmd);
    session s(cmd, terminal());
    ASSERT_TRUE(s.wait_for("$")) << s.dump();
    // At the prompt: the line is dropped.
    s.type("echo never");
    ASSERT_TRUE(s.settle(80));
    s.keys({"C-c"});
    ASSERT_TRUE(s.settle());
    // In a host program and in a loop of the shell: status 130, the shell stays.
    s.type("sleep 30; echo not after sleep");
    s.keys({"Enter"});
    ASSERT_TRUE(s.settle(300));
    s.keys({"C-c"});
    ASSERT_TRUE(s.settle());
    s.type("echo $?");
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("130")) << s.dump();
    s.type("while :; do :; done; echo not after loop");
    s.keys({"Enter"});
    ASSERT_TRUE(s.settle(300));
    s.keys({"C-c"});
    ASSERT_TRUE(s.settle());
    s.type("echo status $?");
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("status 130")) << s.dump();
    // Nothing after the interrupted commands ran.
    EXPECT_TRUE(rows_are(s, 0, {"$ echo never^C", "$ sleep 30; echo not after sleep", "^C", "$ echo $?", "130",
                                "$ while :; do :; done; echo not after loop", "^C", "$ echo status $?",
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
    ASSERT_TRUE(s.wait_for("$")) << s.dump();
    s.type("echo Xabc");
    ASSERT_TRUE(s.settle(80));
    keys_slowly(s, {"Left", "Left", "Left", "Left", "C-d", "Enter"});
    ASSERT_TRUE(row_becomes(s, 1, "abc"));
    s.type("set -o ignoreeof");
    s.keys({"Enter"});
    ASSERT_TRUE(row_becomes(s, 3, "$"));
    s.keys({"C-d"});
    ASSERT_TRUE(s.wait_for("Use \"exit\" to leave to the shell.")) << s.dump();
    ASSERT_TRUE(row_becomes(s, 5, "$"));
    s.type("if true");
    s.keys({"Enter"});
    ASSERT_TRUE(row_becomes(s, 6, ">"));
    s.keys({"C-d"});
    ASSERT_TRUE(row_becomes(s, 8, "$"));
    s.type("set +o ignoreeof; false");
    s.keys({"Enter"});
    ASSERT_TRUE(s.settle());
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
// nothing after it on the line run; the next `read` reads as before.
TEST(ShellDialogue, InterruptKeyEndsRead)
{
    auto cmd = shell_command();
    NEED_SHELL(cmd);
    session s(cmd, terminal());
    ASSERT_TRUE(s.wait_for("$")) << s.dump();
    s.type("read x; echo not after read");
    s.keys({"Enter"});
    ASSERT_TRUE(s.settle(300));
    s.type("typed");
    ASSERT_TRUE(s.settle(80));
    s.keys({"C-c"});
    ASSERT_TRUE(row_becomes(s, 2, "$"));
    s.type("echo status $? ${x-unset}");
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("status 130 unset")) << s.dump();
    s.type("read y; echo got $y");
    s.keys({"Enter"});
    ASSERT_TRUE(s.settle(300));
    s.type("hello");
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for("got hello")) << s.dump();
    EXPECT_TRUE(rows_are(s, 0, {"$ read x; echo not after read", "typed^C", "$ echo status $? ${x-unset}",
                                "status 130 unset", "$ read y; echo got $y", "hello", "got hello", "$"}));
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
        s.type("echo partial");
        ASSERT_TRUE(s.settle(80));
        s.keys({"C-c"});
        ASSERT_TRUE(s.settle(80));
        s.type("echo ok");
        s.keys({"Enter"});
        ASSERT_TRUE(row_becomes(s, 1, "ok"));
        s.type("set -o ignoreeof");
        s.keys({"Enter"});
        ASSERT_TRUE(s.settle());
        s.keys({"C-d"});
        ASSERT_TRUE(s.wait_for("Use \"exit\" to leave to the shell.")) << s.dump();
        s.type("echo still here");
        s.keys({"Enter"});
        ASSERT_TRUE(row_becomes(s, 6, "$"));
        s.type("false");
        s.keys({"Enter"});
        s.type("set +o ignoreeof");
        s.keys({"Enter"});
        ASSERT_TRUE(s.settle());
        s.keys({"C-d"});
        int status = -1;
        ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
        EXPECT_EQ(status, 0);
    }
    {
        // A login shell names logout in the message.
        session s({tool("qv-foreground"), tool("qv-shell-driver"), "-vezu"}, terminal("dumb"));
        ASSERT_TRUE(s.wait_for("$")) << s.dump();
        s.type("set -o ignoreeof");
        s.keys({"Enter"});
        ASSERT_TRUE(s.settle());
        s.keys({"C-d"});
        ASSERT_TRUE(s.wait_for("Use \"logout\" to leave to the shell.")) << s.dump();
        s.type("logout 4");
        s.keys({"Enter"});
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
        ASSERT_TRUE(s.wait_for("$")) << s.dump();
        s.type("echo a | read x; echo $$ >pid");
        s.keys({"Enter"});
        ASSERT_TRUE(row_becomes(s, 1, "$"));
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
