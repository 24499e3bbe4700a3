// The tree walker: lists and their operators, simple commands with their
// assignments, expansion, lookup and dispatch, the control structures,
// functions, subshell scopes, and the control built-ins.
#include "shell/exec.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "base/program.h"
#include "format/format.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "host/process.h"
#include "host/sjis.h"
#include "shell/exec_internal.h"
#include "shell/expand/expand.h"
#include "shell/options.h"
#include "variables/variables.h"

// Jumps out of commands travel through this state: break, continue, return and a pending exit set
// a field and return normally. The walker then stops starting commands until the loop, function or
// subshell that owns the request clears it.
execution_state exec_state;
// A request to let the redirections of the running command outlive it. run_command reads it after
// the command and resets it, so it serves one command.
bool keep_redirections = false;

namespace {

// IN_CONDITION goes down through nested lists and groups and keeps errexit from acting on a status
// that is merely being tested.
int execute_list(const syntax_node* list, bool in_condition);
int execute_node(const syntax_node* node, bool in_condition);

// ---------------------------------------------------------------------------
// Functions: one table keyed by the upper-case name.

std::unordered_map<std::string, std::unique_ptr<function_entry>> functions;

std::string upper(const char* name)
{
    // The key is folded, so "Foo" and "FOO" are one function; the spelling of the definition is
    // kept in the entry's name.
    std::string text = name;
    upper_case(text.data());
    return text;
}

// Nonzero while command substitutions ran in the command being expanded:
// the status of an assignment-only command is then theirs.
int substitutions_run = 0;

}  // namespace

function_entry* find_function(const char* name)
{
    if (functions.empty())
        return nullptr;
    // The table keeps ownership. The pointer dies when the function is removed and when a subshell
    // scope ends, since leaving a scope replaces the whole table.
    auto it = functions.find(upper(name));
    return it == functions.end() ? nullptr : it->second.get();
}

void define_function(const char* name, std::shared_ptr<const syntax_node> body)
{
    // A second definition replaces the body but keeps the spelling of the first name. A call in
    // progress holds its own reference to the old body and finishes with it.
    auto& slot = functions[upper(name)];
    if (!slot) {
        slot = std::make_unique<function_entry>();
        slot->name = name;
    }
    slot->body = std::move(body);
}

int remove_function_named(const char* name)
{
    if (functions.empty())
        return -1;
    return functions.erase(upper(name)) ? 0 : -1;
}

std::vector<function_entry*> sorted_functions()
{
    std::vector<std::pair<std::string, function_entry*>> all;
    for (auto& item : functions)
        all.emplace_back(item.first, item.second.get());
    // The pairs sort by the folded name. Keys are unique, so the pointers beside them never decide
    // the order.
    std::sort(all.begin(), all.end());
    std::vector<function_entry*> result;
    for (auto& item : all)
        result.push_back(item.second);
    return result;
}

void clear_functions() { functions.clear(); }

// ---------------------------------------------------------------------------
// Helpers.

std::vector<char*> argument_vector(std::vector<std::string>& words)
{
    // The pointers lead into the strings of WORDS, which must stay alive and unchanged while the
    // vector is used. The final nullptr is the argv[argc] that built-ins are promised.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

bool valid_name(const char* text, int length)
{
    // A negative length means a zero-terminated text. The ranges are plain ASCII, so the result
    // does not depend on the locale: "a1" passes, "1a" and the empty name do not.
    std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    if (n == 0)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Subshell scopes: variables, functions, options, traps, the current
// directory and the pending counts are saved and come back.

namespace {

int directory_generation = 0;  // counts the changes of directory

void note_directory_change()
{
    // A subshell scope compares this count on its way out to learn whether it must go back to its
    // old directory.
    ++directory_generation;
    mark_current_directory_entries();
}

}  // namespace

// A subshell runs in this same process, so its isolation rests on this snapshot.
// enter_subshell_scope fills it; leave_subshell_scope puts it back and frees it, so the two calls
// must come in pairs and innermost first.
struct subshell_scope {
    variable_scope* variables = nullptr;
    std::unordered_map<std::string, std::unique_ptr<function_entry>> functions;
    bool options[option_count];
    trap_state* traps = nullptr;
    std::string directory;
    std::string previous;
    int generation = 0;
    int drive = 0;
    int loop_depth = 0;
    int last_status = 0;
};

subshell_scope* enter_subshell_scope()
{
    auto* scope = new subshell_scope;
    stream_flush(stream_stdout);
    scope->variables = save_variable_scope();
    for (auto& item : functions)
        scope->functions.emplace(item.first, std::make_unique<function_entry>(*item.second));
    for (int i = 0; i < option_count; ++i)
        scope->options[i] = option_on(i);
    scope->traps = save_traps();
    scope->generation = directory_generation;
    if (current_dir[0]) {
        scope->directory = current_dir;
    } else {
        char buffer[1024];
        if (fs::getcwd(buffer, sizeof buffer))
            scope->directory = buffer;
    }
    scope->previous = previous_directory;
    scope->drive = current_drive_letter();
    scope->loop_depth = exec_state.loop_depth;
    ++exec_state.subshell_depth;
    return scope;
}

int leave_subshell_scope(subshell_scope* scope, int status)
{
    if (exec_state.exit_pending)
        status = exec_state.last_status;
    exec_state.exit_pending = false;
    exec_state.break_count = exec_state.continue_count = 0;
    if (exec_state.return_pending > exec_state.function_depth || exec_state.return_pending)
        exec_state.return_pending = 0;
    run_exit_trap();
    flush_standard_output();
    if (restore_scope_handles(exec_state.subshell_depth) < 0)
        status = 1;
    --exec_state.subshell_depth;
    exec_state.loop_depth = scope->loop_depth;
    restore_traps(scope->traps);
    functions = std::move(scope->functions);
    for (int i = 0; i < option_count; ++i)
        if (option_on(i) != scope->options[i] && option_table[i].flag)
            set_option(i, scope->options[i]);
    restore_variable_scope(scope->variables);
    if (scope->generation != directory_generation && !scope->directory.empty()) {
        if (current_drive_letter() != scope->drive)
            change_drive(scope->drive, false);
        if (fs::chdir(scope->directory.c_str()) < 0) {
            status = 1;
        } else if (scope->directory.size() < static_cast<std::size_t>(current_dir_size)) {
            std::strcpy(current_dir, scope->directory.c_str());
        }
        previous_directory = scope->previous;
        ++directory_generation;
        mark_current_directory_entries();
    }
    delete scope;
    exec_state.last_status = status;
    return status;
}

namespace {

// ---------------------------------------------------------------------------
// Simple commands.

// The kinds whose arguments get pathname expansion.
bool expands_patterns(const lookup_result& found)
{
    if (option_on(option_noglob))
        return false;
    if (found.kind == kind_manager_internal)
        return false;
    if ((found.kind == kind_builtin || found.kind == kind_manager_builtin) && found.builtin &&
        (found.builtin->flags & builtin_no_glob))
        return false;
    return true;
}

// Whether any field holds a real pattern ("[" without its "]" is a plain
// character), so that "[ $i -lt 3 ]" never reads the directory.
bool has_real_patterns(const std::vector<expanded_field>& fields)
{
    for (const expanded_field& f : fields) {
        // The quote marks hold one entry per byte of the text. If the sizes differ they are not
        // used, and the characters count as unquoted.
        const char* quoted = f.quoted.size() == f.text.size() ? f.quoted.data() : nullptr;
        if (!has_pattern_characters(f.text.data(), static_cast<int>(f.text.size()), quoted))
            continue;
        // The cheap path: "a[1" has no closing bracket and is plain text, while an unquoted "*"
        // anywhere makes it a pattern.
        if (f.text.find(']') == std::string::npos) {
            // No set can close: only "*" and "?" are patterns (neither is
            // ever the second byte of a double-byte character).
            for (std::size_t i = 0; i < f.text.size(); ++i)
                if ((f.text[i] == '*' || f.text[i] == '?') && !(quoted && quoted[i]))
                    return true;
            continue;
        }
        // With a "]" present only the pattern compiler can tell whether a set really closes; an
        // element other than a single plain character makes the field a pattern.
        compiled_pattern pattern;
        compile_pattern(f.text.data(), static_cast<int>(f.text.size()), quoted, pattern);
        for (const pattern_element& e : pattern.elements)
            if (e.kind != pattern_one_char)
                return true;
    }
    return false;
}

}  // namespace

// xtrace: the assignments, then PS4 and the words, on the error stream.
void trace_command(const std::vector<std::string>& assignments, const std::vector<std::string>& words)
{
    std::string line, part;
    for (std::size_t i = 0; i < assignments.size(); ++i) {
        format_string(part, i ? " %a" : "%a", assignments[i].c_str());
        line += part;
    }
    if (!assignments.empty())
        line += '\n';
    if (!words.empty()) {
        std::string prompt;
        const char* ps4 = get_variable("PS4");
        // Commands in PS4 are not run, so tracing a command does not start others. If the
        // expansion fails, the raw text of PS4 is the prompt.
        if (ps4 && expand_text(ps4, static_cast<int>(std::strlen(ps4)), expand_no_commands, prompt) < 0)
            prompt = ps4;
        line += prompt;
        for (std::size_t i = 0; i < words.size(); ++i) {
            format_string(part, i ? " %a" : "%a", words[i].c_str());
            line += part;
        }
        line += '\n';
    }
    // The text is built whole and written in one call, so the assignments and the words of one
    // command stay together on the error stream.
    stream_write(line.data(), line.size(), stream_stderr);
    stream_flush(stream_stderr);
}

namespace {

// Assigns NAME=value texts; 0, or -1 at the first refusal.
int assign_all(const std::vector<std::string>& assignments, bool export_them)
{
    // Assignments made before a refused one stay in place; the caller decides whether a saved
    // scope takes them back.
    for (const std::string& a : assignments) {
        int result = export_them ? set_and_export(a.c_str()) : set_variable(a.c_str());
        if (result < 0)
            return -1;
    }
    return 0;
}

int call_function(function_entry* function, std::vector<std::string>& words);

// Runs a built-in row with the words.
int run_builtin(const builtin_entry* row, std::vector<std::string>& words)
{
    if ((row->flags & builtin_restricted) && option_on(option_restricted)) {
        report_shell_error(words[0].c_str(), nullptr, shell_error_restricted, 0);
        return 1;
    }
    std::vector<char*> argv = argument_vector(words);
    const char* outer_name = exec_state.builtin_name;
    exec_state.builtin_name = argv[0];
    int status = row->handler(static_cast<int>(words.size()), argv.data());
    exec_state.builtin_name = outer_name;
    // Output that cannot be written is the built-in's failure.
    int flushed = stream_flush(stream_stdout);
    int error = flushed < 0 ? errno : EIO;
    if (flushed < 0 || stream_error(stream_stdout)) {
        flush_standard_output();
        stream_clear_error(stream_stdout);
        if (!output_broken(error))
            write_system_error(argv[0], nullptr, error);
        status = 1;
    }
    return status;
}

int dispatch(const lookup_result& found, std::vector<std::string>& words)
{
    // WORDS may be emptied by this call, because call_function moves them into the positional
    // parameters. Callers must not read them afterwards.
    switch (found.kind) {
    case kind_empty:
    case kind_alias:
        return exec_state.last_status;
    case kind_builtin:
    case kind_manager_builtin:
        return run_builtin(found.builtin, words);
    case kind_manager_internal: {
        if (!file_manager_mode || !manager_internals.run)
            return 1;
        std::vector<char*> argv = argument_vector(words);
        return manager_internals.run(found.internal, static_cast<int>(words.size()), argv.data());
    }
    case kind_change_drive:
        return run_change_drive(words[0].c_str());
    case kind_function:
        return call_function(found.function, words);
    case kind_external:
        return run_external(words);
    }
    return 1;
}

}  // namespace

namespace {

// An assignment word taken as one: a leading one, or with the keyword
// option any.
bool takes_assignment(const syntax_word& w, bool leading, bool keyword)
{
    return (w.flags & word_assignment) && (leading || keyword);
}

// What prepare_fields needs of a simple command besides its fields.
// Splits off the assignment words at the front (with the keyword option,
// anywhere) and expands the rest into split fields; 0 or -1.
int expand_simple(const command_record& command, simple_parts& parts, std::vector<expanded_field>& fields)
{
    parts.keyword = option_on(option_keyword);
    parts.substitutions_before = substitutions_run;
    // An error while the words expand is the shell's whatever ran before.
    exec_state.running_kind = kind_empty;
    bool leading = true;
    bool any_words = false;
    for (const syntax_word& w : command.words) {
        if (takes_assignment(w, leading, parts.keyword)) {
            ++parts.assignment_count;
            continue;
        }
        leading = false;
        if (!any_words)
            fields.reserve(command.words.size() - parts.assignment_count);
        any_words = true;
        if (expand_word(w.text.data(), static_cast<int>(w.text.size()), 0, fields) < 0)
            return -1;
    }
    if (any_words)
        split_fields(fields);
    return 0;
}

// The rest of a simple command from its split fields: looked up, patterns
// expanded, the assignments expanded.  0 or -1.
int prepare_fields(const command_record& command, const simple_parts& parts,
                   const std::vector<expanded_field>& fields, prepared_command& out)
{
    lookup_result& found = out.found;
    if (!fields.empty()) {
        found = look_up_command(fields[0].text.c_str(), lookup_functions);
        exec_state.running_kind = found.kind;
    } else {
        exec_state.running_kind = kind_empty;
    }
    out.arguments.reserve(fields.size());
    finish_fields(fields, expands_patterns(found) && has_real_patterns(fields), out.arguments);
    if (parts.assignment_count) {
        out.assignments.reserve(parts.assignment_count);
        bool leading = true;
        for (const syntax_word& w : command.words) {
            if (!takes_assignment(w, leading, parts.keyword)) {
                leading = false;
                continue;
            }
            std::string value;
            if (expand_text(w.text, 0, value) < 0)
                return -1;
            out.assignments.push_back(std::move(value));
        }
    }
    out.substituted = substitutions_run != parts.substitutions_before;
    return 0;
}

}  // namespace

int prepare_simple(const command_record& command, prepared_command& out)
{
    std::vector<expanded_field> fields;
    if (expand_simple(command, out.parts, fields) < 0)
        return -1;
    if (exec_state.macro_line && macro_pass.expand_marked && !fields.empty()) {
        // A command of a template's line: the marked files go in, perhaps
        // over several runs.
        lookup_result found = look_up_command(fields[0].text.c_str(), lookup_functions);
        exec_state.running_kind = found.kind;
        if (found.kind != kind_manager_internal) {
            std::vector<std::vector<expanded_field>> runs;
            if (macro_pass.expand_marked(fields, found.kind == kind_external ? 1 : 0, runs) < 0) {
                report_system_error(fields[0].text.c_str(), nullptr);
                return -1;
            }
            if (runs.size() != 1) {
                out.command = &command;
                out.several_runs = true;
                out.runs = std::move(runs);
                return 0;
            }
            fields = std::move(runs[0]);
        }
    }
    return prepare_fields(command, out.parts, fields, out);
}

int finish_simple(prepared_command& command)
{
    if (command.several_runs) {
        // Each run is prepared as it comes, one after the other.
        int status = 0;
        for (const std::vector<expanded_field>& run : command.runs) {
            prepared_command prepared;
            prepared.parts = command.parts;
            status = prepare_fields(*command.command, command.parts, run, prepared) < 0 ? 1 : finish_simple(prepared);
            if (exec_state.interrupted || exec_state.exit_pending || exec_state.break_count ||
                exec_state.continue_count)
                break;
        }
        return status;
    }
    exec_state.running_kind = command.arguments.empty() ? kind_empty : command.found.kind;
    if (option_on(option_xtrace) && !command.traced)
        trace_command(command.assignments, command.arguments);
    if (command.arguments.empty()) {
        int status = command.substituted ? exec_state.last_status : 0;
        return assign_all(command.assignments, false) < 0 ? 1 : status;
    }
    int status;
    if (command.found.kind == kind_external && !command.assignments.empty()) {
        variable_scope* saved = save_variable_scope();
        status = assign_all(command.assignments, true) < 0 ? 1 : dispatch(command.found, command.arguments);
        restore_variable_scope(saved);
    } else {
        if (command.found.kind != kind_function && command.found.kind != kind_external &&
            assign_all(command.assignments, false) < 0)
            return 1;
        status = dispatch(command.found, command.arguments);
    }
    stream_flush(stream_stdout);
    return status;
}

namespace {

int run_simple(const command_record& command)
{
    if (exec_state.interrupted)
        return 130;
    if (command.words.empty())
        return exec_state.last_status;
    prepared_command prepared;
    if (prepare_simple(command, prepared) < 0)
        return 1;
    return finish_simple(prepared);
}


// ---------------------------------------------------------------------------
// Functions and the control structures.

namespace {

// The frame where execution hooks were installed, and how far below it the
// nesting of functions, eval, "." and substitutions may reach: unbounded
// recursion fails with an error instead of running off the stack.
std::uintptr_t stack_base = 0;
std::uintptr_t stack_allowed = 0;

bool nesting_too_deep(const char* name)
{
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // The subtraction expects a stack that grows downwards. Without a recorded base, or with a
    // frame at or above it, the check lets the call through, since no depth can be measured.
    if (stack_base == 0 || here >= stack_base || stack_base - here < stack_allowed)
        return false;
    report_system_error(name, nullptr, ENOMEM);
    return true;
}

}  // namespace

int call_function(function_entry* function, std::vector<std::string>& words)
{
    if (nesting_too_deep(words.empty() ? nullptr : words[0].c_str()))
        return exec_state.last_status = 1;
    std::shared_ptr<const syntax_node> body = function->body;
    const char* lineno = get_variable("LINENO");
    long line = lineno ? std::strtol(lineno, nullptr, 10) : 0;
    std::vector<std::string> saved = exchange_positional_parameters(std::move(words));
    int depth = ++exec_state.function_depth;
    int status = execute_node(body.get(), false);
    if (exec_state.return_pending == depth) {
        // What the return went through (a "!", a loop's condition) does not
        // change its status.
        exec_state.return_pending = 0;
        status = exec_state.return_status;
    }
    --exec_state.function_depth;
    exchange_positional_parameters(std::move(saved));
    set_line_number(line);
    return status;
}

// After a loop's body or condition: whether the loop ends.  A break leaves
// this loop (and counts one level); a continue of more than one level
// leaves it too.
bool loop_ends()
{
    // `break 2` in an inner loop: the inner one takes the count to 1 and ends, the outer takes it
    // to 0 and ends, and commands after the outer loop run again.
    if (exec_state.break_count) {
        --exec_state.break_count;
        return true;
    }
    // `continue 2` ends the inner loop with the count at 1; the outer loop takes it to 0 and goes
    // on with its next round.
    if (exec_state.continue_count) {
        if (--exec_state.continue_count > 0)
            return true;
        return false;
    }
    // Return and exit end the loop but are not cleared here; they belong to the function or scope
    // further out.
    return exec_state.return_pending || exec_state.exit_pending;
}

// Runs a loop's body once, its status into STATUS; whether the loop ends.
bool run_loop_body(const syntax_node* body, int& status)
{
    status = body ? execute_list(body->child.get(), false) : 0;
    if (exec_state.interrupted) {
        status = 130;
        return true;
    }
    // The pending counts are lowered inside loop_ends, so one round of a loop must call it no more
    // than once.
    return unwinding() && loop_ends();
}

// Runs the condition of an if or a loop: errexit does not apply in it,
// down through the functions, groups and subshells it calls.
int run_condition(const syntax_node* list)
{
    ++exec_state.condition_depth;
    int status = execute_list(list, true);
    --exec_state.condition_depth;
    return status;
}

int run_if(const syntax_node* section)
{
    while (section) {
        if (section->section == reserved_else)
            return execute_list(section->child.get(), false);
        int condition = run_condition(section->child.get());
        if (unwinding() || exec_state.interrupted)
            return condition;
        const syntax_node* then = section->next.get();
        if (!then)
            return 0;
        if (condition == 0)
            return execute_list(then->child.get(), false);
        section = then->next.get();
    }
    return 0;
}

int run_while(const syntax_node* section, bool until)
{
    const syntax_node* body = section->next.get();
    int status = 0;
    ++exec_state.loop_depth;
    for (;;) {
        int condition = run_condition(section->child.get());
        if (exec_state.interrupted)
            break;
        if (exec_state.continue_count && !exec_state.break_count) {
            if (loop_ends())
                break;
            continue;
        }
        if (unwinding()) {
            loop_ends();
            break;
        }
        if ((condition == 0) == until)
            break;
        if (run_loop_body(body, status))
            break;
    }
    --exec_state.loop_depth;
    return status;
}

int run_for(const syntax_node* section)
{
    const syntax_node* next = section->next.get();
    const syntax_node* list = next && next->section == reserved_for_in ? next : nullptr;
    const syntax_node* body = list ? list->next.get() : next;
    const std::string& name_word = section->command->words.at(0).text;
    std::string name = quote_removal(name_word.c_str(), static_cast<int>(name_word.size()));
    if (!valid_name(name.c_str())) {
        report_shell_error("for", name.c_str(), shell_error_not_identifier, 0);
        return 1;
    }
    std::vector<std::string> values;
    if (list) {
        std::vector<expanded_field> fields;
        if (expand_words(list->command->words, fields) < 0)
            return 1;
        // In a template's line the words take the marked files ("%M" as
        // "%T": the loop itself goes over them).
        std::vector<std::vector<expanded_field>> runs;
        if (exec_state.macro_line && macro_pass.expand_marked) {
            if (macro_pass.expand_marked(fields, -1, runs) < 0) {
                report_system_error("for", nullptr);
                return 1;
            }
            fields = std::move(runs.front());
        }
        finish_fields(fields, !option_on(option_noglob) && has_real_patterns(fields), values);
    } else {
        const auto& parameters = positional_parameters();
        values.assign(parameters.begin() + 1, parameters.end());
    }
    int status = 0;
    ++exec_state.loop_depth;
    for (const std::string& value : values) {
        if (set_variable_value(name.c_str(), value.c_str()) < 0) {
            status = 1;
            break;
        }
        if (run_loop_body(body, status))
            break;
    }
    --exec_state.loop_depth;
    return status;
}

int run_case(const syntax_node* section)
{
    const std::string& word = section->command->words.at(0).text;
    std::string subject;
    if (expand_text(word, 0, subject) < 0)
        return 1;
    for (const syntax_node* branch = section->next.get(); branch; branch = branch->next.get()) {
        if (!branch->command)
            continue;
        // Patterns are expanded one at a time, in order. Once one matches, the later ones are not
        // expanded, and their substitutions do not run.
        for (const syntax_word& pattern_word : branch->command->words) {
            compiled_pattern pattern;
            if (expand_case_pattern(pattern_word.text.c_str(), static_cast<int>(pattern_word.text.size()), pattern) <
                0)
                return 1;
            // A matching branch without commands gives 0, as does a word that matches nothing.
            if (match_pattern(pattern, subject.c_str(), static_cast<int>(subject.size())))
                return branch->child ? execute_list(branch->child.get(), false) : 0;
        }
    }
    return 0;
}

int run_subshell(const syntax_node* section)
{
    subshell_scope* scope = enter_subshell_scope();
    if (!scope)
        return 1;
    // Nothing may return between this call and the one below, or the scope would stay open with
    // its saved state unrestored.
    int status = execute_list(section->child.get(), false);
    return leave_subshell_scope(scope, status);
}

int run_statement(const command_record& command)
{
    const syntax_node* body = command.body.get();
    switch (command.id) {
    case reserved_if:
        return run_if(body);
    case reserved_while:
        return run_while(body, false);
    case reserved_until:
        return run_while(body, true);
    case reserved_for:
        return run_for(body);
    case reserved_case:
        return run_case(body);
    case reserved_brace_open:
        return body && body->child ? execute_list(body->child.get(), false) : 0;
    case statement_subshell:
        return run_subshell(body);
    case statement_function: {
        const std::string& word = command.words.at(0).text;
        std::string name = quote_removal(word.c_str(), static_cast<int>(word.size()));
        // The function needs a tree of its own, because the parsed text it stands in is freed once
        // it has run.
        define_function(name.c_str(), std::shared_ptr<const syntax_node>(copy_tree(body)));
        return 0;
    }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Nodes and lists.

// The name of a command for the reports of its redirections.
std::string command_name(const command_record& command)
{
    // Redirections are applied before the words are expanded, so the name is the word as written
    // without its quotes: `$cmd >file` reports "$cmd".
    for (const syntax_word& w : command.words)
        if (!(w.flags & word_assignment))
            return quote_removal(w.text.c_str(), static_cast<int>(w.text.size()));
    return {};
}

// Whether a redirection's target holds an unquoted "%M" (with its X and S
// forms): the placeholder of a template's line for each marked file.
bool targets_name_each_file(const command_record& command)
{
    for (const redirect_entry& redirect : command.redirections) {
        if (redirect.kind & (redirect_heredoc | redirect_close))
            continue;
        const std::string& t = redirect.target.text;
        char quote = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            char c = t[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
                else if (c == '%' && quote == '"')
                    ++i;
                continue;
            }
            if (c == '\'' || c == '"') {
                quote = c;
                continue;
            }
            if (c != '%')
                continue;
            std::size_t j = i + 1;
            if (j < t.size() && t[j] == 'X')
                ++j;
            if (j < t.size() && t[j] == 'S')
                ++j;
            if (j < t.size() && t[j] == 'M')
                return true;
            if (j == i + 1 && j < t.size() && t[j] == '%')
                ++i;  // an escaped percent
        }
    }
    return false;
}

// Set when the last command run could not apply its redirections: under
// errexit that ends the shell whatever kind of command it was.
bool redirection_failed = false;

}  // namespace

int run_command(const syntax_node* node, prepared_command* prepared)
{
    const command_record& command = *node->command;
    if (command.kind == command_simple && node->line > 0)
        set_line_number(node->line);
    auto run = [&]() {
        if (prepared)
            return exec_state.interrupted ? 130 : finish_simple(*prepared);
        return command.kind == command_simple ? run_simple(command) : run_statement(command);
    };
    if (command.redirections.empty())
        return run();
    auto redirected = [&]() {
        std::vector<redirect_undo> undo;
        exec_state.running_kind = kind_external;
        std::string name = command_name(command);
        if (apply_redirections(command.redirections, undo, name.empty() ? nullptr : name.c_str()) < 0) {
            redirection_failed = true;
            return 1;
        }
        int status = run();
        if (keep_redirections) {
            keep_redirections = false;
            if (keep_redirections_in_force(undo) < 0 && status == 0)
                status = 1;
            return status;
        }
        if (undo_redirections(undo) < 0 && status == 0)
            status = 1;
        return status;
    };
    // In a template's line a "%M" in a target runs the command with its
    // redirections once for each file.
    int each = exec_state.macro_line && macro_pass.each_count && !prepared && exec_state.macro_each < 0 &&
                       targets_name_each_file(command)
                   ? macro_pass.each_count()
                   : 0;
    if (each <= 0)
        return redirected();
    int status = 0;
    for (int k = 0; k < each; ++k) {
        exec_state.macro_each = k;
        status = redirected();
        if (exec_state.interrupted || exec_state.exit_pending || exec_state.break_count || exec_state.continue_count)
            break;
    }
    exec_state.macro_each = -1;
    return status;
}

namespace {

int execute_node(const syntax_node* node, bool in_condition)
{
    switch (node->kind) {
    case node_group:
        return execute_list(node->child.get(), in_condition);
    case node_section:
        return execute_list(node->child.get(), in_condition);
    default:
        // A node without a command leaves the status as it was.
        return node->command ? run_command(node) : exec_state.last_status;
    }
}

// Ends the shell after an error (errexit, an interrupt) with `status`; inside
// a start-up file only that file stops, and the program goes on.
void end_shell_for_error(int status)
{
    // Setting the pending exit lets the walker unwind to the reader of the start-up file. Callers
    // go on after this function returns, so they must stop their own work themselves.
    if (exec_state.error_boundary > 0 && exec_state.subshell_depth == 0) {
        exec_state.exit_pending = true;
        exec_state.last_status = status;
        return;
    }
    shell_exit(status);
}

// Whether a failure of this node ends the shell under errexit: simple
// commands (functions included) and subshells, not the parts of an and-or
// list before its end, not a negated pipeline, not inside a condition.
bool errexit_applies(const syntax_node* node, bool in_condition)
{
    if (in_condition || exec_state.condition_depth > 0 || !option_on(option_errexit))
        return false;
    if (node->op == list_and || node->op == list_or || node->op == list_pipe || (node->flags & node_negate))
        return false;
    if (node->kind == node_group && node->child && node->child->op == list_pipe)
        return true;  // a pipeline: the status of its last stage
    if (node->kind != node_command || !node->command)
        return false;
    return node->command->kind == command_simple || node->command->id == statement_subshell ||
           redirection_failed;
}

int execute_list(const syntax_node* list, bool in_condition)
{
    take_signals();
    run_pending_traps();
    if (unwinding())
        return 0;
    if (list && list->op == list_pipe) {
        int status = run_pipeline(list);
        exec_state.last_status = status;
        run_pending_traps();
        if (exec_state.interrupted) {
            leave_all_loops();
            status = exec_state.last_status = 130;
        }
        return status;
    }
    std::size_t pipes = pipe_depth();
    int status = exec_state.last_status;
    bool skip = false;
    for (const syntax_node* node = list; node; node = node->next.get()) {
        if (!skip) {
            bool condition = node->op == list_and || node->op == list_or || (node->flags & node_negate);
            if (condition)
                ++exec_state.condition_depth;
            redirection_failed = false;
            status = execute_node(node, in_condition);
            if (condition)
                --exec_state.condition_depth;
            if (node->flags & node_negate)
                status = status == 0 ? 1 : 0;
            exec_state.last_status = status;
            run_pending_traps();
            if (exec_state.interrupted) {
                leave_all_loops();
                status = exec_state.last_status = 130;
                break;
            }
            if (unwinding())
                break;
            if (status != 0 && errexit_applies(node, in_condition)) {
                leave_all_loops();
                if (exec_state.stage_depth > 0) {
                    exec_state.stage_ending = true;  // the stage ends, not the shell
                    break;
                }
                end_shell_for_error(status);
                break;
            }
        }
        switch (node->op) {
        case list_and:
            skip = status != 0;
            break;
        case list_or:
            skip = status == 0;
            break;
        default:
            skip = false;
            break;
        }
    }
    if (pipe_depth() > pipes)
        close_pipes_to(pipes);
    exec_state.last_status = status;
    run_pending_traps();
    return status;
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points.

int execute_tree(const syntax_node* tree, bool in_condition)
{
    if (!tree)
        return exec_state.last_status;
    // The check stands here as well as in call_function because eval, "." and traps can recurse
    // without any function call.
    if (nesting_too_deep(nullptr))
        return exec_state.last_status = 1;
    // What a built-in runs (eval, ".", a trap) is commands of its own.
    const char* outer_builtin = exec_state.builtin_name;
    exec_state.builtin_name = nullptr;
    int status = execute_list(tree, in_condition);
    exec_state.builtin_name = outer_builtin;
    return status;
}

int execute_top_level(const syntax_node* tree)
{
    // With noexec the text has been parsed, so its syntax errors are known, but nothing runs and
    // the last status stays.
    if (option_on(option_noexec) || !tree)
        return 0;
    if (option_on(option_hashahead) && hash_command_names(tree) < 0)
        return exec_state.last_status = 1;
    int status = execute_tree(tree, false);
    // The interrupt ends at the top level. Inside a command substitution the flag is kept, so that
    // the command around it stops too.
    if (exec_state.interrupted && exec_state.substitution_depth == 0) {
        exec_state.interrupted = false;
        // A script ends with 130 here; an interactive shell drops the command and goes on after a
        // new line.
        if (!shell_interactive() && exec_state.subshell_depth == 0) {
            end_shell_for_error(130);
            return 130;
        }
        stream_flush(stream_stdout);
        if (shell_interactive())
            stream_puts("\n", stream_stderr);
    }
    if (option_on(option_onecmd))
        shell_exit(status);
    return status;
}

int execute_string(const char* text, int32_t first_line)
{
    if (option_on(option_noexec))
        return 0;
    bool failed = false;
    std::unique_ptr<syntax_node> tree = parse_string(text, &failed, first_line);
    // A syntax error gives status 2. Text without a command gives no tree and returns 0, with the
    // last status untouched.
    if (failed)
        return exec_state.last_status = 2;
    if (!tree)
        return 0;
    if (option_on(option_hashahead) && hash_command_names(tree.get()) < 0)
        return exec_state.last_status = 1;
    return execute_tree(tree.get(), false);
}

int run_command_words(std::vector<std::string> words, int flags)
{
    if (words.empty())
        return exec_state.last_status;
    lookup_result found = look_up_command(words[0].c_str(), flags);
    exec_state.running_kind = found.kind;
    // The words are already split, so an alias cannot be replaced by its text here; the second
    // lookup finds the command behind the name.
    if (found.kind == kind_alias)
        found = look_up_command(words[0].c_str(), flags & ~lookup_aliases);
    int status = dispatch(found, words);
    stream_flush(stream_stdout);
    return exec_state.last_status = status;
}

macro_pass_hooks macro_pass;

int shell_run_command_line(const char* text)
{
    if (!text || !*text)
        return 0;
    enter_signal_context();
    int status = execute_string(text);
    leave_signal_context();
    // The flag is cleared after the run so that an interrupt of this command does not stop the
    // next one.
    exec_state.interrupted = false;
    return status;
}

// ---------------------------------------------------------------------------
// The control built-ins.

namespace {

// The level count of break and continue: 1 by default; 0 and too many
// become the loop depth.  -1 after a bad number was reported.
int loop_levels(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    char* end = nullptr;
    long n = std::strtol(argv[1], &end, 10);
    // The empty word needs a test of its own, since strtol stops at its end without reading a
    // digit. "2x" fails on the rest after the number.
    if (!*argv[1] || *end || n < 0) {
        report_shell_error(argv[0], argv[1], shell_error_bad_number, 0);
        return -1;
    }
    // In two nested loops both `break 0` and `break 5` mean 2. Limiting the count keeps a surplus
    // from ending a loop that starts later.
    if (n == 0 || n > exec_state.loop_depth)
        n = exec_state.loop_depth;
    return static_cast<int>(n);
}

}  // namespace

int builtin_break(int argc, char** argv)
{
    if (exec_state.loop_depth == 0)
        return 1;
    int n = loop_levels(argc, argv);
    if (n < 0)
        return 1;
    // Nothing is left here directly: the walker stops after this command, and loop_ends uses the
    // count up level by level.
    exec_state.break_count = n;
    return 0;
}

int builtin_continue(int argc, char** argv)
{
    if (exec_state.loop_depth == 0)
        return 1;
    int n = loop_levels(argc, argv);
    if (n < 0)
        return 1;
    exec_state.continue_count = n;
    return 0;
}

int builtin_return(int argc, char** argv)
{
    if (exec_state.function_depth == 0) {
        report_shell_error(argv[0], nullptr, shell_error_cannot_return, 0);
        return 1;
    }
    int status = exec_state.last_status;
    if (argc > 1) {
        char* end = nullptr;
        long n = std::strtol(argv[1], &end, 10);
        if (!*argv[1] || *end) {
            report_shell_error(argv[0], argv[1], shell_error_bad_number, 0);
            return 1;
        }
        status = static_cast<int>(n & 0xFF);
    }
    exec_state.return_pending = exec_state.function_depth;
    exec_state.return_status = status;
    exec_state.last_status = status;
    return status;
}

// ---------------------------------------------------------------------------
// Set-up.

void install_execution_hooks()
{
    // A quarter of the stack stays for the deepest command's own work.
    stack_base = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // Dividing first keeps the product from overflowing. A limit of 8 MiB allows 6 MiB of nesting
    // below this frame, so the hooks should be installed near the bottom of the stack.
    stack_allowed = host::stack_size_limit() / 4 * 3;
    expansion_env.get_variable = get_variable;
    expansion_env.set_variable = [](const char* name, const char* value) {
        return set_variable_value(name, value);
    };
    expansion_env.positional_parameters = []() { return &positional_parameters(); };
    expansion_env.last_status = []() { return exec_state.last_status; };
    expansion_env.process_id = []() { return exec_state.shell_pid; };
    expansion_env.background_job = []() { return -1L; };
    expansion_env.option_letters = option_letters;
    // An unset parameter is accepted with 0 unless nounset is on; then it is reported and -1
    // refuses it.
    expansion_env.unset_parameter = [](const char* name) {
        if (!option_on(option_nounset))
            return 0;
        report_shell_error(nullptr, name, shell_error_parameter_not_set, 0);
        return -1;
    };
    expansion_env.noglob = []() { return option_on(option_noglob); };
    expansion_env.command_output = [](const char* text, int length, std::string& output) {
        // run_simple compares this count before and after expansion, so every substitution made
        // through this hook must raise it.
        ++substitutions_run;
        return command_output(text, length, output);
    };
    expansion_env.report_error = [](int error, const char* argument) {
        report_shell_error(nullptr, argument, error, 0);
    };
    expansion_env.write_error = [](const char* text) {
        // Pending output goes out first, so the message appears after what the commands before it
        // printed.
        stream_flush(stream_stdout);
        stream_puts(text, stream_stderr);
        stream_flush(stream_stderr);
    };
    expansion_env.fatal_exit = []() {
        if (!shell_interactive())
            shell_exit(1);
    };
    variable_error_report = [](int error, const char* argument, int level) {
        report_shell_error(exec_state.builtin_name, argument, error, level);
    };
    forget_hash_table = forget_all_hash_entries;
    remove_function = [](const char* name) { remove_function_named(name); };
    directory_changed_hook = note_directory_change;
    // The number is taken once and kept, so installing the hooks again does not change it.
    if (!exec_state.shell_pid)
        exec_state.shell_pid = host::process_id();
    static bool registered = false;
    // The hooks may be installed more than once, but the cleanup must be registered a single time
    // or it would run twice at exit.
    if (!registered) {
        registered = true;
        add_exit_cleanup(shell_cleanup);
    }
}
