// Fuzz target: word expansion (parameters, arithmetic, quotes, here-document
// bodies, case patterns) behind a fake shell: a few variables, positional
// parameters, a command substitution that prints a fixed text.  The first
// line of the input is a command line whose words are expanded; the rest is
// a here-document body.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/expand/expand.h"
#include "shell/syntax.h"

namespace {

// get_variable upper-cases a name before looking it up, so the entries seeded for each input have
// upper-case keys.
std::map<std::string, std::string> variables;
std::vector<std::string> positional = {"vezu", "one", "two words", ""};

void install_fake_shell()
{
    expansion_callbacks& c = expansion_env;
    // A negative length means the name ends at its zero byte; otherwise only the first length
    // bytes count. The pointer returned belongs to the map entry, so it holds only until that
    // variable is set again or the map is refilled.
    c.get_variable = [](const char* name, int length) -> const char* {
        std::string key = length < 0 ? std::string(name) : std::string(name, static_cast<size_t>(length));
        for (char& ch : key)
            if (ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 32);
        auto it = variables.find(key);
        return it == variables.end() ? nullptr : it->second.c_str();
    };
    c.set_variable = [](const char* name, const char* value) {
        // From 64 entries on, assignments are dropped, even to names already present, but still
        // report success; this bounds the map.
        if (variables.size() < 64)
            variables[name] = value;
        return 0;
    };
    c.positional_parameters = []() -> const std::vector<std::string>* { return &positional; };
    c.last_status = [] { return 3; };
    c.process_id = []() -> long { return 4242; };
    c.background_job = []() -> long { return -1; };
    c.option_letters = [] { return std::string("fh"); };
    c.unset_parameter = [](const char*) { return 0; };
    c.noglob = [] { return true; };
    c.command_output = [](const char*, int, std::string& output) {
        output += "substituted\n";
        return 0;
    };
    // Errors are swallowed and fatal_exit returns to its caller, so a failing expansion does not
    // end the fuzzing process.
    c.report_error = [](int, const char*) {};
    c.write_error = [](const char*) {};
    c.fatal_exit = [] {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = false;
    if (!started) {
        started = true;
        install_fake_shell();
    }
    if (size > 2048)
        return 0;
    // Refilled each time because an expansion may have assigned variables; otherwise a result
    // would depend on the inputs before it.
    variables = {{"HOME", "c:\\home"}, {"IFS", " \t\n"}, {"X", "a b  c"}, {"EMPTY", ""}, {"N", "12"}};
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t cut = text.find('\n');
    // Without a newline the whole input is the line and the body is empty; "a $X\nb" gives "a $X"
    // and "b".
    std::string line = text.substr(0, cut), body = cut == std::string::npos ? "" : text.substr(cut + 1);
    bool failed = false;
    parse_state* state = new_parse_state();
    std::unique_ptr<syntax_node> tree;
    // The fixed command name turns the input's words into its arguments. After a failed line
    // parse_end is skipped and the tree stays null.
    if (parse_line(state, "echo " + line, false) != parse_failed)
        tree = parse_end(state, false, &failed);
    free_parse_state(state);
    if (tree && tree->command) {
        std::vector<std::string> arguments;
        expand_arguments(tree->command->words, arguments);
        for (const syntax_word& w : tree->command->words) {
            std::string joined;
            expand_text(w.text, 0, joined);
            compiled_pattern pattern;
            // Only a pattern that compiled, reported by 0, is matched; 13 is the length of the
            // sample name.
            if (expand_case_pattern(w.text.c_str(), static_cast<int>(w.text.size()), pattern) == 0)
                match_pattern(pattern, "Some.Name.TXT", 13);
        }
    }
    std::string expanded;
    // Runs even when the command line did not parse.
    expand_heredoc_body(body, expanded);
    return 0;
}
