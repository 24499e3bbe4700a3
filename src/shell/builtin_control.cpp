// Built-ins that run, describe or leave commands: exit, logout, eval, "."
// and source, trap, type, hash, command, builtin, enable, qv.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/program.h"
#include "format/format.h"
#include "format/path_syntax.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/paths.h"
#include "fs/stream.h"
#include "host/environment.h"
#include "lineedit/editor.h"
#include "shell/builtin_common.h"
#include "shell/builtin_handlers.h"
#include "shell/exec.h"
#include "shell/expand/expand.h"
#include "shell/lookup.h"
#include "shell/options.h"
#include "shell/startup.h"
#include "shell/syntax.h"
#include "term/terminal.h"
#include "variables/variables.h"

// ---- exit, logout ----------------------------------------------------------

int builtin_exit(int argc, char** argv)
{
    // Without an argument the shell leaves with the status of the last command. A word that is no
    // number is reported and turned into status 1, and shell_exit is still called, so a bad
    // argument does not cancel the exit.
    int status = exec_state.last_status;
    if (argc > 1 && !parse_int(argv[1], &status)) {
        report_shell_error(argv[0], argv[1], shell_error_bad_number, 2);
        status = 1;
    }
    shell_exit(status);
    return exec_state.last_status;
}

int builtin_logout(int argc, char** argv)
{
    // An interactive shell has to be a login shell. A non-interactive one passes that half of the
    // test, but a subshell_exit_slot other than -2 refuses both kinds.
    if ((shell_interactive() && !option_on(option_login)) || subshell_exit_slot != -2) {
        report_shell_error(argv[0], nullptr, shell_error_not_login, 2);
        return 1;
    }
    return builtin_exit(argc, argv);
}

// ---- eval ------------------------------------------------------------------

int builtin_eval(int argc, char** argv)
{
    if (argc < 2)
        return 0;
    // The words are joined with single spaces and parsed again as shell text, so eval 'a=1;' 'echo
    // $a' runs the line "a=1; echo $a".
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ' ';
        text += argv[i];
    }
    return run_text_lines(text.c_str());
}

// ---- . and source ----------------------------------------------------------

namespace {

bool regular_file(const std::string& path)
{
    fs::file_status st;
    return fs::stat(path.c_str(), &st) == 0 && fs::is_file_mode(st.mode);
}

bool has_separator(const char* name)
{
    // A drive prefix counts as a path even without a separator, so "c:setup" is used as it stands
    // and is not searched for in PATH.
    for (const char* p = name; *p; ++p)
        if (is_path_separator(*p))
            return true;
    return has_drive_prefix(name);
}

// The file a "." command reads: a name with a path as it stands, else the
// hashed program of that name, the current directory, then each element of
// PATH; any regular file will do.
bool find_sourced_file(const char* name, std::string& found)
{
    if (has_separator(name)) {
        found = name;
        return regular_file(found);
    }
    // An entry whose file is gone or is no regular file is passed over, and the search goes on
    // with the current directory.
    if (hash_entry* e = find_hash_entry(name); e && regular_file(e->path)) {
        found = e->path;
        return true;
    }
    if (regular_file(name)) {
        found = std::string(".\\") + name;
        return true;
    }
    const char* path = get_variable("PATH");
    const char* p = path;
    while (p && *p) {
        const char* start = p;
        // A colon ends an element unless it is the second character after a drive letter:
        // "c:\bin:d:\tools" splits into "c:\bin" and "d:\tools", not into four pieces.
        while (*p && !(*p == ':' && !(p == start + 1 && is_drive_letter(static_cast<unsigned char>(*start)))))
            ++p;
        std::string element(start, p);
        // The separator is stepped over before the checks below, because their continue would
        // otherwise leave p on the same colon for good.
        if (*p == ':')
            ++p;
        std::string expanded;
        // An empty element is skipped, since the current directory was already tried before PATH.
        // One that cannot be expanded is skipped too, without a report.
        if (element.empty() || expand_path(element.c_str(), expanded) < 0)
            continue;
        // A backslash joins directory and name: "c:\bin" and "x" give "c:\bin\x". A bare "c:" gets
        // none, because "c:\x" would mean the root of the drive and "c:x" its current directory.
        if (!ends_with_separator(expanded) && !(expanded.size() == 2 && expanded[1] == ':'))
            expanded += '\\';
        expanded += name;
        if (regular_file(expanded)) {
            found = expanded;
            return true;
        }
    }
    return false;
}

}  // namespace

int builtin_source(int argc, char** argv)
{
    if (argc < 2)
        return 0;
    const char* name = argv[1];
    // The name is tested as it was typed, before the search. A restricted shell refuses names with
    // a path but still reads plain names found by the search.
    if (option_on(option_restricted) && has_separator(name)) {
        report_shell_error(argv[0], name, shell_error_restricted, 2);
        return 1;
    }
    std::string path;
    if (!find_sourced_file(name, path)) {
        report_shell_error(argv[0], name, shell_error_not_found, 1);
        return 1;
    }
    int handle = fs::open(path.c_str(), fs::o_rdonly);
    if (handle < 0) {
        report_system_error(argv[0], name);
        return 1;
    }
    // Words after the file name are its positional parameters while it runs.
    bool own_parameters = argc > 2;
    std::vector<std::string> saved;
    if (own_parameters) {
        // The copy starts at the file name, so that word takes slot 0 and is then replaced by the
        // caller's own parameter 0. With ". f a b" the file sees a as $1 and b as $2, while $0
        // stays what it was.
        std::vector<std::string> words(argv + 1, argv + argc);
        words[0] = positional_parameter(0) ? positional_parameter(0) : "";
        // The exchange hands back the caller's parameters, which must be put back after the run.
        // With no words after the file name nothing is exchanged and the file works with the
        // caller's parameters.
        saved = exchange_positional_parameters(std::move(words));
    }
    // Cleared so that a file that runs no command does not return the status of whatever ran
    // before it.
    exec_state.last_status = 0;
    // The address of the local variable is registered, not just its value, so handle must stay
    // alive until release_input_handle. Closing comes after the release and reads the variable
    // again.
    own_input_handle(&handle);
    run_file(handle, name, false);
    release_input_handle(&handle);
    fs::close(handle);
    if (own_parameters)
        exchange_positional_parameters(std::move(saved));
    return exec_state.last_status;
}

// ---- trap ------------------------------------------------------------------

namespace {

// A signal given by number, or by name: EXIT, or a name of the signal
// table with or without "SIG", in any case.
bool trap_number(const char* word, int* number)
{
    // Any integer is accepted here, even a negative or unknown one; builtin_trap checks the range
    // afterwards.
    if (parse_int(word, number))
        return true;
    if (equal_ignore_case(word, "EXIT")) {
        *number = 0;
        return true;
    }
    // The prefix is compared without case and cut off, so "sigint" is looked up as "int" and "INT"
    // as it stands.
    const char* name = compare_ignore_case(word, "SIG", 3) == 0 ? word + 3 : word;
    if (const signal_row* row = find_signal_named(name, true)) {
        *number = row->number;
        return true;
    }
    return false;
}

}  // namespace

int builtin_trap(int argc, char** argv)
{
    int first = 1;
    // The listing below prints "trap -- ..." lines, so the word has to be skipped for them to be
    // read back. "trap --" with nothing after it lists the traps as well.
    if (first < argc && std::strcmp(argv[first], "--") == 0)
        ++first;
    if (first >= argc) {
        // Lines that read back as the same traps.
        for (int n = 0; n < trap_count; ++n) {
            const char* command = trap_command_of(n);
            if (!command)
                continue;
            // Number 0 is the exit trap and has no signal row to look up, so its name is supplied
            // in the output call.
            const signal_row* row = n ? find_signal_row(n) : nullptr;
            format_stream(stream_stdout, "trap -- %s %s\n", single_quoted(command).c_str(),
                          row ? row->name : "EXIT");
        }
        return 0;
    }
    // The first word is a signal only when it is a number or "-": the
    // signals after it go back to their default.
    int probe;
    // Three forms are told apart here: "trap 2 3" resets both signals, "trap - INT" resets INT,
    // and "trap 'cmd' INT" sets a command. An empty first word is a command too, not a reset.
    bool reset = parse_int(argv[first], &probe) || std::strcmp(argv[first], "-") == 0;
    const char* command = reset ? nullptr : argv[first];
    // A command or "-" is stepped over, but a leading number stays, because it is itself the first
    // signal to reset.
    if (!reset || std::strcmp(argv[first], "-") == 0)
        ++first;
    // The signals are handled one by one. When one is refused, those before it keep their new
    // setting and those after it are not touched.
    for (int i = first; i < argc; ++i) {
        int n;
        if (!trap_number(argv[i], &n)) {
            report_shell_error(argv[0], argv[i], shell_error_bad_number, 0);
            return 1;
        }
        // The sign is tested first, so trap_allowed is not asked about a negative number.
        if (n < 0 || !trap_allowed(n)) {
            report_shell_error(argv[0], argv[i], shell_error_bad_trap, 0);
            return 1;
        }
        int r = command ? set_trap(n, command) : reset_trap(n);
        if (r < 0) {
            report_shell_error(argv[0], argv[i], shell_error_bad_trap, 0);
            return 1;
        }
    }
    return 0;
}

// ---- type ------------------------------------------------------------------

namespace {

// Describes NAME as `type` does; 0, or 1 when it is not found.
int describe(const char* name)
{
    // Aliases and functions are asked for explicitly here; "command -v" passes 0 instead.
    lookup_result r = look_up_command(name, lookup_aliases | lookup_functions);
    std::string text;
    format_string(text, "%k", name);
    int status = 0;
    switch (r.kind) {
    case kind_builtin:
        text += " is a shell builtin\n";
        break;
    case kind_manager_builtin:
        text += " is a Quvola builtin\n";
        break;
    case kind_manager_internal:
        text += " is a Quvola internal\n";
        break;
    case kind_change_drive:
        text += " is a change drive command\n";
        break;
    case kind_function:
        text += " is a function\n";
        print_function(r.function->name.c_str(), r.function->body.get(), text);
        break;
    case kind_alias: {
        std::string part;
        format_string(part, " is a aliased to `%k'\n", r.alias->value.c_str());
        text += part;
        break;
    }
    default: {
        // In a restricted shell a name with a path is answered without a search for the program.
        if (option_on(option_restricted) && has_separator(name)) {
            text += ": restricted\n";
            status = 1;
            break;
        }
        search_result s = search_program(name);
        if (s.flags & search_not_found) {
            text += " not found\n";
            status = 1;
        } else {
            std::string part;
            format_string(part, " is %k\n", s.path.c_str());
            text += part;
        }
        break;
    }
    }
    // The description is collected in one string, so a function body or an alias value goes out
    // together with its name in a single call.
    out_text(text);
    return status;
}

}  // namespace

int builtin_type(int argc, char** argv)
{
    int status = 0;
    // A missing name does not end the loop: the others are still described, and status 1 is
    // remembered for the end.
    for (int i = 1; i < argc; ++i)
        if (describe(argv[i]) != 0)
            status = 1;
    return status;
}

// ---- hash ------------------------------------------------------------------

int builtin_hash(int argc, char** argv)
{
    if (argc < 2) {
        print_hash_table();
        return 0;
    }
    int i = 1;
    // The table is emptied before the words are searched, so "hash -r ls" leaves old entries out
    // of the search for ls. "hash -r" alone ends after the emptying, without a listing.
    if (std::strcmp(argv[1], "-r") == 0) {
        forget_all_hash_entries();
        ++i;
    }
    for (; i < argc; ++i) {
        search_result s = search_program(argv[i]);
        if (s.flags & search_not_found) {
            report_shell_error(argv[0], argv[i], shell_error_not_found, 1);
            return 1;
        }
        // A search can succeed without a table entry, hence the test. Where there is one, its hit
        // count starts again from zero.
        if (s.entry)
            s.entry->hits = 0;
    }
    return 0;
}

// ---- command, builtin ------------------------------------------------------

namespace {

// command without -p: the names described, or the command run.
int command_words(int argc, char** argv, int first, const std::string& letters)
{
    // The last v or V in letters decides, so "vV" describes in full. A p is ignored here because
    // builtin_command has already acted on it.
    char describe_mode = 0;
    for (char c : letters)
        if (c == 'v' || c == 'V')
            describe_mode = c;

    if (describe_mode == 'V') {
        int status = 0;
        for (int i = first; i < argc; ++i)
            if (describe(argv[i]) != 0)
                status = 1;
        return status;
    }
    if (describe_mode == 'v') {
        int status = 0;
        for (int i = first; i < argc; ++i) {
            lookup_result r = look_up_command(argv[i], 0);
            // Only an external name needs the search, and its full path is printed. Other kinds
            // print the name itself, except an empty one, which prints nothing and does not change
            // the status.
            if (r.kind == kind_external) {
                search_result s = search_program(argv[i]);
                // A missing name is the answer to the question, not an
                // error: it is silent and leaves loops and start-up files
                // running ("command -v less >/dev/null && ..." probes).
                if (s.flags & search_not_found) {
                    status = 1;
                    continue;
                }
                format_stream(stream_stdout, "%k\n", s.path.c_str());
            } else if (r.kind != kind_empty) {
                format_stream(stream_stdout, "%k\n", argv[i]);
            }
        }
        return status;
    }

    // The caller has made sure that first is below argc, so words[0] exists for the trace below.
    std::vector<std::string> words(argv + first, argv + argc);
    if (option_on(option_xtrace)) {
        std::string trace;
        format_string(trace, "+ %k", words[0].c_str());
        for (std::size_t i = 1; i < words.size(); ++i) {
            std::string part;
            format_string(part, " %k", words[i].c_str());
            trace += part;
        }
        trace += '\n';
        stream_write(trace.data(), trace.size(), stream_stderr);
    }
    return run_command_words(std::move(words), 0);
}

}  // namespace

int builtin_command(int argc, char** argv)
{
    // 130 is the usual shell status for an interrupt, 128 plus signal number 2.
    if (exec_state.interrupted)
        return 130;
    std::string letters;
    int first = parse_builtin_options(argc, argv, "pvV", &letters);
    if (first < 0)
        return 1;
    if (first >= argc)
        return exec_state.last_status;
    if (letters.find('p') == std::string::npos)
        return command_words(argc, argv, first, letters);
    // -p: the host's standard path while the command is found and runs.
    const char* old = get_variable("PATH");
    // The value is copied before PATH is replaced, so restoring it does not depend on the old
    // pointer. An unset PATH is put back as ":".
    std::string saved = old ? old : ":";
    if (set_variable_value("PATH", host::standard_search_path().c_str()) < 0)
        return 1;
    // The status is held in a variable because PATH has to be restored before the return, whether
    // the words were described or run.
    int status = command_words(argc, argv, first, letters);
    set_variable_value("PATH", saved.c_str());
    return status;
}

int builtin_builtin(int argc, char** argv)
{
    if (exec_state.interrupted)
        return 130;
    if (argc < 2)
        return exec_state.last_status;
    builtin_entry* row = find_builtin(argv[1]);
    if (!row) {
        report_shell_error(argv[0], argv[1], shell_error_command_not_found, 1);
        return 1;
    }
    // The handler is called directly from the row below, so the restriction has to be checked here
    // first.
    if ((row->flags & builtin_restricted) && option_on(option_restricted)) {
        report_shell_error(argv[0], argv[1], shell_error_restricted, 0);
        return 1;
    }
    // The words move up by one so that the handler sees its own name first: "builtin cd /x" calls
    // the cd handler with argc 2 and argv[0] "cd".
    return row->handler(argc - 1, argv + 1);
}

// ---- enable ----------------------------------------------------------------

int builtin_enable(int argc, char** argv)
{
    int first = 1;
    bool disable = false;
    if (argc > 1 && std::strcmp(argv[1], "-n") == 0) {
        disable = true;
        first = 2;
    }
    if (first >= argc) {
        std::string prefix;
        // The prefix repeats the command as typed, "enable " or "enable -n ", so each line of the
        // listing can be run again to get the same state.
        for (int i = 0; i < first; ++i) {
            std::string part;
            format_string(part, "%k ", argv[i]);
            prefix += part;
        }
        int count;
        builtin_entry* rows = builtin_rows(&count);
        for (int i = 0; i < count; ++i) {
            bool disabled = (rows[i].flags & builtin_disabled) != 0;
            // Plain enable lists the rows that are on, and -n lists those that are off.
            if (disabled == disable)
                out_text(prefix + rows[i].name + "\n");
        }
        return 0;
    }
    for (int i = first; i < argc; ++i) {
        // A row that is already disabled must be found as well, or its flag could not be cleared;
        // the lookup in builtin_builtin does not pass this extra argument.
        builtin_entry* row = find_builtin(argv[i], true);
        if (!row) {
            report_shell_error(argv[0], argv[i], shell_error_command_not_found, 1);
            return 1;
        }
        if (disable)
            row->flags |= builtin_disabled;
        else
            row->flags &= ~static_cast<unsigned>(builtin_disabled);
    }
    return 0;
}

// ---- qv --------------------------------------------------------------------

int builtin_qv(int argc, char** argv)
{
    // The file manager starts only from the shell itself. Both shell_mode and file_manager_running
    // are switched below while it runs, so a qv given from inside it is refused here.
    if (!shell_mode || subshell_exit_slot != -2 || file_manager_running) {
        report_shell_error(argv[0], nullptr, shell_error_recursive, 2);
        return 1;
    }
    const char* term = get_variable("TERM");
    if (dumb_terminal_type(term)) {
        // A missing terminal type is named in words, not as an empty word.
        report_shell_error(argv[0], term && *term ? term : "TERM is not set", shell_error_invalid_terminal, 1);
        return 1;
    }
    // The hook is tested together with the console because it is called below without another
    // check.
    if (!shell_interactive() || exec_state.substitution_depth > 0 || console_handle < 0 ||
        !run_file_manager_hook) {
        report_shell_error(argv[0], nullptr, shell_error_invalid_terminal, 1);
        return 1;
    }
    // The previous signal mode and function line are kept, then put back in reverse order once the
    // hook returns. A step added on the way in needs its counterpart at the matching place on the
    // way out.
    int previous_mode = program_hooks.set_signal_mode ? program_hooks.set_signal_mode(1) : 0;
    raw_mode_on(0);
    int function_line = set_function_line(1);
    shell_mode = false;
    file_manager_running = true;
    run_file_manager_hook(argc - 1, argv + 1);
    file_manager_running = false;
    shell_mode = true;
    set_function_line(function_line);
    raw_mode_off();
    err_text("\n");
    if (program_hooks.set_signal_mode)
        program_hooks.set_signal_mode(previous_mode);
    // The hook's result is not looked at: once the file manager has been started, the status is 0.
    return 0;
}
