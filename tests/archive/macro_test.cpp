// Command templates: the first pass as a table, the quoting of hostile
// names (read back by the shell and received by a real program), and the
// second pass over marked files run through the shell (lists, one run per
// file, lists spread over runs by the command-line limit), and the prompt
// sequences.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "archive/macro.h"
#include "archive/window_files.h"
#include "browser/dir_list.h"
#include "commands/main_loop.h"
#include "exec/fixture.h"
#include "fs/cdrom_names.h"
#include "lineedit/editor.h"
#include "shell/command_line.h"

namespace {

using exec_test::run_result;

// The probe by its DOS name on drive C: (the host's root).
std::string probe_command()
{
    std::string path = std::string("c:") + QV_PROBE;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path + " args";
}

struct Macro : exec_test::shell_fixture {
    void SetUp() override
    {
        shell_fixture::SetUp();
        install_macro_hooks();
        window_count = 1;
        current_window = 0;
        set_files({"a.c", "b.c", "c.c"});
        resume_index = 0;
        pending_count = 0;
        command_line_limit_override = 0;
    }
    void TearDown() override
    {
        command_line_limit_override = 0;
        windows[0] = dir_window();
        marked_count = 0;
        shell_fixture::TearDown();
    }

    // The current window lists NAMES (created in d:\work), none marked.
    void set_files(const std::vector<std::string>& names) { archive_test::list_files(names); }
    void mark(std::initializer_list<int> indexes)
    {
        for (int i : indexes) {
            windows[0].entries[static_cast<std::size_t>(i)].tflag |= entry_marked;
            ++marked_count;
        }
    }

    // Runs a template as a handler would, the output captured.
    run_result run_template(const std::string& text, const char* file_name, int flags)
    {
        return capture_output([&] { return run_macro_command(text.c_str(), file_name, flags); });
    }
};

// ---- the first pass -------------------------------------------------------

struct first_case {
    const char* template_text;
    const char* file;
    int flags_in;
    const char* expected;
    int flags_out;  // the flags afterwards, masked by flags_checked
    int flags_checked;
};

constexpr int W = wait_key, U = name_used, A = all_marked;

const first_case first_cases[] = {
    // The name appended: relative names with ".\", quoted as one word.
    {"less", "a b.txt", 0, "less \".\\a b.txt\"", 0, U},
    {"less", "d:\\x\\f", 0, "less d:\\x\\f", 0, U},
    {"less", "", 0, "less", 0, U},
    {"less", nullptr, 0, "less", 0, U},
    // "%N" suppresses it, "%P" does not.
    {"ls %N", "f", 0, "ls ", U, U},
    {"ls %P", "f", 0, "ls d:\\work .\\f", 0, U},
    // Modifier letters.
    {"cc %X", "prog.c", 0, "cc prog", U, U},
    {"cc %XC", "prog.c", 0, "cc progC", U, U},
    {"cc %SX", "prog.c", 0, "cc prog.cX", U, U},
    {"cc %XS", "prog.c", 0, "cc prog", U, U},
    {"cc %X", "arc.tar.gz", 0, "cc arc.tar", U, U},
    {"cc %X", ".profile", 0, "cc .profile", U, U},
    {"cc %X.o", "sub\\m.c", 0, "cc sub\\m.o", U, U},
    // Placeholders for the second pass, in canonical form.
    {"t %XST", "f", 0, "t %XST", U, U},
    {"t %SXT", "f", 0, "t fXT", U, U},
    {"t %XSTA x", "f", 0, "t %XSTA x", U, U},
    {"t %M", "f", 0, "t %M", U, U},
    {"t %T", "f", no_marked, "t ", U, U},
    // "%%" stays for the shell; "%" before anything else stays as typed.
    {"echo %%C", "f", 0, "echo %%C .\\f", 0, U},
    {"echo 100%", nullptr, 0, "echo 100%", 0, 0},
    {"echo %;", nullptr, 0, "echo %;", 0, 0},
    // Quoted text is copied as it stands.
    {"echo '%C' \"%C\"", "f", 0, "echo '%C' \"%C\" .\\f", 0, U},
    {"echo \"a%\"%C\" %C", "f", 0, "echo \"a%\"%C\" f", U, U},
    // ".\" before an absolute name goes.
    {".\\%C", "d:\\x\\f", 0, "d:\\x\\f", U, U},
    {"run .\\%C", "d:\\x\\f", 0, "run d:\\x\\f", U, U},
    {"run a.\\%C", "d:\\x\\f", 0, "run a.\\d:\\x\\f", U, U},
    {"run .\\%C", "f", 0, "run .\\f", U, U},
    // Control sequences.
    {"more%K", "f", W, "more .\\f", 0, W},
    {"more%K", "f", W | slash_separator, "more ./f", W, W},
    {"a %R b", "f", U, "a  b", U, U},
    // Separators as "/" on request; a double-byte character whose second
    // byte is 5Ch is no separator.
    {"x %C", "sub\\f", slash_separator, "x sub/f", U, U},
    {"x %C", "\x95\x5C\\\x95\x5C.c", slash_separator, "x \x95\x5C/\x95\x5C.c", U, U},
    {"x %X", "\x95\x5C.c", 0, "x \x95\x5C", U, U},
    {"x %P", nullptr, slash_separator, "x d:/work", 0, U},
};

TEST_F(Macro, FirstPass)
{
    for (const first_case& c : first_cases) {
        macro_state state;
        state.flags = c.flags_in;
        std::string out = expand_macros(c.template_text, c.file, &state);
        EXPECT_EQ(out, c.expected) << c.template_text << " for " << (c.file ? c.file : "(none)");
        EXPECT_EQ(state.flags & c.flags_checked, c.flags_out) << c.template_text;
    }
}

// Below QV_RRPATH a program is given the name the disc records.
TEST_F(Macro, CdromNamesAsTheDiscRecordsThem)
{
    std::filesystem::create_directories(host("work/cd"));
    std::ofstream(host("work/cd/TRANS.TBL")) << "F README.TXT;1\tRead Me.text\n";
    std::ofstream(host("work/cd/README.TXT")) << "x";
    config.rrpath = "d:\\work\\cd";
    forget_translation_table();
    ASSERT_EQ(fs::chdir("d:\\work\\cd"), 0);
    macro_state state;
    EXPECT_EQ(expand_macros("cat %C %X", "Read Me.text", &state), "cat README.TXT README");
    EXPECT_EQ(expand_macros("cat %C", "other.txt", &state), "cat other.txt");
    config.rrpath.clear();
    forget_translation_table();
    EXPECT_EQ(expand_macros("cat %C", "Read Me.text", &state), "cat \"Read Me.text\"");
    fs::chdir("d:\\work");
}

TEST_F(Macro, FirstPassKeepsCountsAndEditPosition)
{
    macro_state state;
    EXPECT_EQ(expand_macros("cp %T %TA %M %R", "f", &state), "cp %T %TA %M ");
    EXPECT_EQ(state.marked_list_count, 2);
    EXPECT_EQ(state.marked_each_count, 1);
    EXPECT_EQ(state.edit_position, 13);
    EXPECT_EQ(state.flags & A, 0);  // nothing pending: "%TA" is plain "%T"
    // Without any placeholder the pending bits go.
    mark({0, 2});
    for (file_entry& e : windows[0].entries)
        if (e.tflag & entry_marked)
            e.tflag |= entry_pending;
    pending_count = 2;
    macro_state keep;
    expand_macros("x %TA", "f", &keep);
    EXPECT_EQ(keep.flags & A, A);
    EXPECT_EQ(pending_count, 2);
    expand_macros("x %C", "f", nullptr);
    EXPECT_EQ(pending_count, 0);
    EXPECT_FALSE(windows[0].entries[0].tflag & entry_pending);
    EXPECT_TRUE(windows[0].entries[0].tflag & entry_marked);
}

// ---- names ------------------------------------------------------------------

const char* const hostile_names[] = {
    "-rf", "--help", "x=~", "a b", "$(id)", ";id", "it's", "~root", "a\"b", "50%", "%\"", "a`id`",
    "\x95\x5C.txt", "q*?[x]", "a|b&c", "tab\there",
};

TEST_F(Macro, QuoteName)
{
    struct { const char* name; const char* quoted; } cases[] = {
        {"plain.txt", "plain.txt"},
        {"a b", "\"a b\""},
        {"~x", "\"~x\""},
        {"x=~", "\"x=~\""},
        {"a=b", "\"a=b\""},
        {"$(id)", "\"%$(id)\""},
        {"a\"b", "\"a%\"b\""},
        {"50%", "\"50%%\""},
        {"5%x", "\"5%x\""},
        {"%$", "\"%%%$\""},
        {"\x95\x5C", "\x95\x5C"},
        {"\x95|", "\x95|"},  // "|" as a second byte is part of the character
    };
    for (const auto& c : cases)
        EXPECT_EQ(quote_name(c.name), c.quoted) << c.name;
    // Whatever the name, the shell reads it back as one word, itself.
    for (const char* name : hostile_names) {
        std::string quoted = quote_name(name);
        std::vector<syntax_word> words{{quoted, word_quoted}};
        std::vector<std::string> args;
        ASSERT_EQ(expand_arguments(words, args), 0) << quoted;
        ASSERT_EQ(args.size(), 1u) << quoted;
        EXPECT_EQ(args[0], name) << quoted;
    }
}

// Every hostile name reaches a real program as one argument that is no
// option, by "%C" and by "%T"; nothing in it runs.
TEST_F(Macro, HostileNamesReachProgramAsNames)
{
    std::vector<std::string> names(std::begin(hostile_names), std::end(hostile_names));
    set_files(names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        windows[0].cursor = static_cast<int>(i);
        run_result r = run_template(probe_command() + " %C", names[i].c_str(), wait_key);
        EXPECT_EQ(r.status, 0) << names[i] << ": " << r.err;
        std::string got = r.out;
        ASSERT_FALSE(got.empty()) << names[i];
        got.pop_back();
        EXPECT_EQ(got.find('\n'), std::string::npos) << names[i] << " became " << r.out;
        EXPECT_NE(got[0], '-') << names[i];
    }
    mark({0, 1, 2, 3, 4, 5, 6});
    run_result r = run_template(probe_command() + " %T", nullptr, wait_key);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "./-rf\n./--help\nx=~\na b\n$(id)\n;id\nit's\n");
}

// ---- the second pass -----------------------------------------------------

TEST_F(Macro, MarkedFilesThroughTheShell)
{
    mark({0, 2});
    // "%T": all marked files as words of their own, in list order; the
    // marks stay.
    EXPECT_EQ(run_template("echo [%T]", "b.c", 0).out, "[a.c c.c]\n");
    EXPECT_EQ(marked_count, 2);
    EXPECT_TRUE(windows[0].entries[0].tflag & entry_marked);
    // Forms, and a placeholder inside a word.
    EXPECT_EQ(run_template("echo %XT.o", "b.c", 0).out, "a c.o\n");
    // "%M": the command once per marked file.
    EXPECT_EQ(run_template("echo [%M]", nullptr, 0).out, "[a.c]\n[c.c]\n");
    // In a pipeline: a program with the files streams (an endless producer
    // ends with its reader), a command run once per file feeds the next.
    EXPECT_EQ(run_template("c:\\usr\\bin\\yes %T | c:\\usr\\bin\\head -2", nullptr, 0).out, "a.c c.c\na.c c.c\n");
    EXPECT_EQ(run_template("echo [%M] | c:\\usr\\bin\\cat", nullptr, 0).out, "[a.c]\n[c.c]\n");
    // The words of a loop take them too, "%M" as "%T".
    EXPECT_EQ(run_template("for f in %M; do echo +$f; done", nullptr, 0).out, "+a.c\n+c.c\n");
    // A "%M" in a redirection's target runs the command with its
    // redirections once per file; "%T" and "%M" in the words go with it.
    EXPECT_EQ(run_template("echo [%M] [%T] > %XM.out", nullptr, 0).status, 0);
    EXPECT_EQ(read_file("work/a.out"), "[a.c] [a.c c.c]\n");
    EXPECT_EQ(read_file("work/c.out"), "[c.c] [a.c c.c]\n");
    EXPECT_FALSE(exec_test::stdfs::exists(host("work/b.out")));
    // A quoted one is the file's name as it stands.
    EXPECT_EQ(run_template("echo x >> \"%M.log\"", nullptr, 0).status, 0);
    EXPECT_EQ(read_file("work/%M.log"), "x\n");
    // Without "%M" in a target, the runs of the words share its redirection.
    EXPECT_EQ(run_template("echo %M > all.out", nullptr, 0).status, 0);
    EXPECT_EQ(read_file("work/all.out"), "a.c\nc.c\n");
    // Escaped or quoted, a placeholder is text.
    EXPECT_EQ(run_template("echo %%T \"%T\" '%T'", nullptr, 0).out, "%T %T %T\n");
    // Nothing marked: the file under the cursor stands in.
    set_files({"a.c", "b.c"});
    windows[0].cursor = 1;
    EXPECT_EQ(run_template("echo %T %M", "b.c", 0).out, "b.c b.c\n");
    // With no_marked the placeholders give nothing.
    mark({0});
    EXPECT_EQ(run_template("echo x%Ty", "b.c", no_marked).out, "xy\n");
    EXPECT_EQ(marked_count, 1);
}

TEST_F(Macro, LongListsKeepToTheLimit)
{
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back("file-" + std::to_string(1000 + i) + ".txt");
    set_files(names);
    for (int i = 0; i < 300; ++i)
        mark({i});
    // Without a limit in sight one run takes them all.
    run_result all = run_template(probe_command() + " RUN %TA", nullptr, wait_key);
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 301);
    // "%TA" is spread over as many runs as the limit needs, every file once,
    // in order.
    command_line_limit_override = 2000;
    run_result spread = run_template(probe_command() + " RUN %TA", nullptr, wait_key);
    EXPECT_EQ(spread.status, 0);
    std::string names_only;
    int runs = 0;
    std::istringstream lines(spread.out);
    for (std::string line; std::getline(lines, line);)
        line == "RUN" ? (void)++runs : (void)(names_only += line + "\n");
    EXPECT_GT(runs, 1);
    EXPECT_EQ("RUN\n" + names_only, all.out);
    // A plain "%T" that does not fit is refused: nothing runs.
    run_result refused = run_template(probe_command() + " %T", nullptr, wait_key);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("Arg list too long"), std::string::npos) << refused.err;
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(resume_index, 0);
}

// ---- running -----------------------------------------------------------------

TEST_F(Macro, RunResultsAndCommandResult)
{
    EXPECT_EQ(run_template("false", nullptr, 0).status, 1);
    last_command_result = -2;
    EXPECT_EQ(run_template("true", nullptr, 0).status, 0);
    EXPECT_EQ(last_command_result, 4);
    // "%R" with no_edit runs the line at once.
    EXPECT_EQ(run_template("echo a%Rb", nullptr, no_edit).out, "ab\n");
    EXPECT_EQ(run_command_line("", 0), 0);
    EXPECT_EQ(run_command_line(nullptr, wait_key), 0);
}

TEST_F(Macro, ConfigValueFallsBack)
{
    set_variable_value("EDITOR", "ed");
    EXPECT_STREQ(config_value("QV_EDITOR"), "ed");
    set_variable_value("QV_EDITOR", "vi");
    EXPECT_STREQ(config_value("QV_EDITOR"), "vi");
    EXPECT_EQ(config_value("QV_NOSUCHTHING"), nullptr);
    EXPECT_EQ(config_value("NOSUCHTHING"), nullptr);
}

// ---- prompts -----------------------------------------------------------------

TEST_F(Macro, PromptSequences)
{
    set_variable_value("HOME", "d:\\work");
    set_variable_value("NAME", "me");
    struct row { const char* prompt; std::string expected; int width; };
    const row rows[] = {
        {"\\w$ ", "d:\\work$ ", 9},
        {"[\\W]", "[work]", 6},
        {"\\~>", "~>", 2},
        {"$NAME:", "me:", 3},
        {"\\[\\e[7m\\]x\\[\\e[m\\]", "\033[7mx\033[m", 1},
        {"\\101\\60z", "A0z", 3},
        {"\\q\\", "q\\", 2},
        {"\x95\x5C>", "\x95\x5C>", 3},
        {"\\!", "1", 1},
    };
    for (const row& r : rows) {
        int width = -1;
        EXPECT_EQ(expand_prompt(r.prompt, &width), r.expected) << r.prompt;
        EXPECT_EQ(width, r.width) << r.prompt;
    }
    std::strcpy(current_dir, "d:\\");
    EXPECT_EQ(expand_prompt("\\W", nullptr), "d:\\");
    std::strcpy(current_dir, "d:\\work\\sub");
    EXPECT_EQ(expand_prompt("\\~", nullptr), "~\\sub");
    std::strcpy(current_dir, "d:\\workshop");
    EXPECT_EQ(expand_prompt("\\~", nullptr), "d:\\workshop");
    // A home whose last character has "\" as its second byte (ソ).
    set_variable_value("HOME", "d:\\work\\\x83\x5C");
    std::strcpy(current_dir, "d:\\work\\\x83\x5C\\sub");
    EXPECT_EQ(expand_prompt("\\~", nullptr), "~\\sub");
    std::strcpy(current_dir, "d:\\work\\\x83\x5C");
    EXPECT_EQ(expand_prompt("\\~", nullptr), "~");
}

}  // namespace
