// A fake shell behind the expansion callbacks: variables in a map, a list of
// positional parameters, canned outputs of command substitutions, and a
// record of what expansion reported.  Words are written as command lines
// and cut by the real parser, so the tests see words exactly as the shell
// will hand them over.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/program.h"
#include "shell/expand/expand.h"
#include "shell/syntax.h"

namespace expand_test {

inline std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

struct fake_shell {
    std::map<std::string, std::string> variables;  // names upper-cased
    std::vector<std::string> readonly;
    std::vector<std::string> positional{"qvsh"};
    bool has_positional = true;
    int status = 0;
    std::string options = "fh";
    bool nounset = false;
    bool noglob = false;
    std::map<std::string, std::string> outputs;  // command text -> what it prints
    std::vector<std::string> ran;                 // command texts, in order
    std::vector<std::string> reports;             // "number:argument"
    std::string error_text;
    int fatal_exits = 0;

    static fake_shell*& current()
    {
        static fake_shell* shell = nullptr;
        return shell;
    }

    void install()
    {
        current() = this;
        expansion_callbacks& c = expansion_env;
        c.get_variable = [](const char* name, int length) -> const char* {
            std::string key = upper(length < 0 ? std::string(name) : std::string(name, static_cast<std::size_t>(length)));
            auto it = current()->variables.find(key);
            return it == current()->variables.end() ? nullptr : it->second.c_str();
        };
        c.set_variable = [](const char* name, const char* value) {
            std::string key = upper(name);
            for (const std::string& r : current()->readonly)
                if (r == key) {
                    current()->reports.push_back("11:" + key);
                    return -1;
                }
            current()->variables[key] = value;
            return 0;
        };
        c.positional_parameters = []() -> const std::vector<std::string>* {
            return current()->has_positional ? &current()->positional : nullptr;
        };
        c.last_status = [] { return current()->status; };
        c.process_id = []() -> long { return 4242; };
        c.background_job = []() -> long { return -1; };
        c.option_letters = [] { return current()->options; };
        c.unset_parameter = [](const char* name) {
            if (!current()->nounset)
                return 0;
            current()->reports.push_back(std::string("14:") + name);
            return -1;
        };
        c.noglob = [] { return current()->noglob; };
        c.command_output = [](const char* text, int length, std::string& output) {
            std::string command(text, static_cast<std::size_t>(length));
            current()->ran.push_back(command);
            auto it = current()->outputs.find(command);
            if (it == current()->outputs.end()) {
                current()->reports.push_back("syntax:" + command);
                return -1;
            }
            output += it->second;
            return 0;
        };
        c.report_error = [](int error, const char* argument) {
            current()->reports.push_back(std::to_string(error) + ":" + argument);
        };
        c.write_error = [](const char* text) { current()->error_text += text; };
        c.fatal_exit = [] { ++current()->fatal_exits; };
    }

    ~fake_shell()
    {
        expansion_env = expansion_callbacks{};
        current() = nullptr;
    }
};

// The words of the first command of a line, as the parser stores them.
inline std::vector<syntax_word> words_of(const std::string& line)
{
    bool failed = false;
    std::unique_ptr<syntax_node> tree = parse_string(line.c_str(), &failed);
    EXPECT_FALSE(failed) << line;
    if (!tree || !tree->command)
        return {};
    return std::move(tree->command->words);
}

struct fixture : ::testing::Test {
    fake_shell shell;
    std::string saved_program_directory;

    void SetUp() override
    {
        shell.install();
        saved_program_directory = program_directory;
        program_directory = "c:\\qv";
    }
    void TearDown() override { program_directory = saved_program_directory; }

    // The arguments that the words of "echo WORDS" become, "echo" left out;
    // {"<failed>"} when expansion failed.
    std::vector<std::string> arguments(const std::string& words)
    {
        std::vector<std::string> result;
        if (expand_arguments(words_of("echo " + words), result) < 0)
            return {"<failed>"};
        if (!result.empty())
            result.erase(result.begin());
        return result;
    }

    // One word expanded into one string (expand_text), or "<failed>".
    std::string text(const std::string& word)
    {
        std::vector<syntax_word> w = words_of("echo " + word);
        std::string result;
        if (w.size() != 2 || expand_text(w[1].text, 0, result) < 0)
            return "<failed>";
        return result;
    }
};

}  // namespace expand_test
