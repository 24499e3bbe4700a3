// The shell's outer frame: start-up under the shell's names, options, the
// start-up files, scripts and -c strings, and the dialogue at the terminal.
//
// Choices made here:
//  - Files (start-up files, ".") are read a line at a time; each complete
//    command runs before the next line is read, so a later syntax error
//    does not keep earlier lines from running.
//  - A start-up file is a boundary: an error that would end a
//    non-interactive shell stops that file only, and the next one runs.
//    "." in an interactive shell is a boundary too, so an error in the
//    sourced file never ends the dialogue.
//  - A syntax error in a script or on standard input (not interactive)
//    ends the shell with status 2; continuing would run the rest of a
//    script out of its structure.
//  - A start-up file or a "." file stops at the first line with a shell
//    error too (its status is then 1); a script run for a program goes on
//    after one, as a script given to the shell does.
#include "shell/startup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/program.h"
#include "config/config.h"
#include "format/format.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/lock.h"
#include "fs/paths.h"
#include "fs/stream.h"
#include "host/console.h"
#include "host/files.h"
#include "host/process.h"
#include "lineedit/editor.h"
#include "lineedit/history.h"
#include "shell/alias.h"
#include "shell/builtin_common.h"
#include "shell/exec.h"
#include "shell/exec_internal.h"
#include "shell/expand/expand.h"
#include "shell/lookup.h"
#include "shell/options.h"
#include "shell/syntax.h"
#include "term/keyboard.h"
#include "term/terminal.h"
#include "variables/variables.h"

int shell_input_handle = 0;
bool reading_startup = false;
int (*run_file_manager_hook)(int count, char** directories) = nullptr;
bool file_manager_running = false;

namespace {

bool login_shell = false;
bool command_mode = false;     // -c
std::string command_text;      // -c's string
std::vector<int> assignment_words;  // -NAME=VALUE words of the command line
std::vector<std::string> command_line;
std::string message_name;      // $0 at start: the name in reports

void write_error(const char* text)
{
    stream_puts(text, stream_stderr);
}

// The shell counts as interactive while the option says so.
void set_interactive(bool on)
{
    set_option(option_interactive, on);
    parser_env.interactive = on;
}

// Whether TEXT is absolute: a separator right after the optional drive.
bool absolute_path(const std::string& text)
{
    std::size_t i = has_drive_prefix(text.c_str()) ? 2 : 0;
    return i < text.size() && is_path_separator(text[i]);
}

// LINENO as it stood, put back afterwards.
struct line_number_keeper {
    bool automatic = lineno_automatic;
    long number = 0;
    line_number_keeper()
    {
        if (const char* v = get_variable("LINENO"))
            number = std::strtol(v, nullptr, 10);
    }
    ~line_number_keeper()
    {
        if (automatic && lineno_automatic)
            set_line_number(number);
    }
};

// Runs a finished tree as a top-level command.
int run_tree(std::unique_ptr<syntax_node> tree)
{
    if (!tree)
        return exec_state.last_status;
    exec_state.last_status = execute_top_level(tree.get());
    return exec_state.last_status;
}

// Where a file's lines come from: a handle, or a text in memory.
struct line_source {
    int handle = -1;
    const char* text = nullptr;
    std::size_t pos = 0;
};

// The variables that hold the shell's own input handles.
std::vector<int*> own_handle_places;
constexpr int own_handle_lowest = 10;

bool is_own_handle(int handle)
{
    for (int* place : own_handle_places)
        if (*place == handle)
            return true;
    return false;
}

// The lines of an own handle on a file are read ahead a block at a time:
// no one else reads such a handle (a program started gets the standard
// three only, a redirection to its number moves it), so its offset need not
// be put back after every line.  Kept per variable that holds the handle.
struct read_ahead {
    const int* place;
    std::string data;
    std::size_t pos = 0;
    bool ended = false;
};
std::vector<read_ahead> read_aheads;

bool is_own_place(const int* place)
{
    return std::find(own_handle_places.begin(), own_handle_places.end(), place) != own_handle_places.end();
}

void forget_read_ahead(const int* place)
{
    std::erase_if(read_aheads, [&](const read_ahead& r) { return r.place == place; });
}

// One line of the own handle in *PLACE, as read_input_line gives it.
int read_own_line(const int* place, std::string& line)
{
    auto it = std::find_if(read_aheads.begin(), read_aheads.end(), [&](const read_ahead& r) { return r.place == place; });
    if (it == read_aheads.end()) {
        if (fs::lseek(*place, 0, fs::seek_cur) < 0)
            return read_input_line(*place, line);  // not a file: a byte at a time, as before
        read_aheads.push_back({place, {}, 0, false});
        it = read_aheads.end() - 1;
    }
    read_ahead& r = *it;
    line.clear();
    for (;;) {
        const char* start = r.data.data() + r.pos;
        std::size_t left = r.data.size() - r.pos;
        if (const void* nl = std::memchr(start, '\n', left)) {
            std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
            line.append(start, n);
            r.pos += n + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return 1;
        }
        line.append(start, left);
        r.data.clear();
        r.pos = 0;
        if (r.ended)
            break;
        r.data.resize(64 * 1024);
        long n = fs::read(*place, r.data.data(), r.data.size());
        if (n < 0) {
            int error = errno;
            r.data.clear();
            r.data.insert(0, line);  // the part read stays for the next call
            line.clear();
            errno = error;
            return -1;
        }
        r.data.resize(static_cast<std::size_t>(n));
        r.ended = n == 0;
    }
    r.ended = false;  // a file may grow: the next call reads again
    if (line.empty())
        return 0;
    if (line.back() == '\r')
        line.pop_back();
    return 2;
}

// While a file's lines run, their source follows a move of its handle too.
class source_handle_follower {
public:
    explicit source_handle_follower(line_source& source)
        : place_(!source.text && source.handle >= 0 && is_own_handle(source.handle) ? &source.handle : nullptr)
    {
        if (place_)
            own_handle_places.push_back(place_);
    }
    ~source_handle_follower()
    {
        if (place_)
            release_input_handle(place_);
    }
    source_handle_follower(const source_handle_follower&) = delete;
    source_handle_follower& operator=(const source_handle_follower&) = delete;

private:
    int* place_;
};

// 1 a line, 0 the end, -1 a read error.
int read_line(line_source& source, std::string& line)
{
    if (!source.text) {
        int got = is_own_place(&source.handle) ? read_own_line(&source.handle, line) : read_input_line(source.handle, line);
        return got < 0 ? -1 : got == 0 ? 0 : 1;
    }
    if (!source.text[source.pos])
        return 0;
    const char* start = source.text + source.pos;
    const char* nl = std::strchr(start, '\n');
    std::size_t n = nl ? static_cast<std::size_t>(nl - start) : std::strlen(start);
    line.assign(start, n);
    source.pos += n + (nl ? 1 : 0);
    return 1;
}

// A pending break, continue, return or exit: the lines stop.
bool unwinding_now()
{
    return exec_state.break_count || exec_state.continue_count || exec_state.return_pending ||
           exec_state.exit_pending;
}

// Echoes a failed line of a file with its name and number.  A long line is
// cut to a few screen rows, so that one runaway line does not fill the
// screen; "..." says that more followed.
void echo_failed_line(const char* name, long number, const std::string& text)
{
    constexpr int shown_columns = 160;
    bool cut = text.size() > static_cast<std::size_t>(shown_columns);
    format_stream(stream_stderr, "%k:%ld: %.*s%s\n", name, number, shown_columns, text.c_str(), cut ? "..." : "");
}

// The body of run_file and run_text_lines.
int run_lines(line_source& source, const char* name, bool echo_errors, bool boundary, bool stop_at_errors)
{
    source_handle_follower follow(source);
    bool was_interactive = shell_interactive();
    line_number_keeper keep_lineno;
    if (boundary)
        ++exec_state.error_boundary;
    set_interactive(false);
    // Syntax errors name the file's $0 (its own name for a start-up file).
    const char* zero = positional_parameter(0);
    std::string report_name = zero ? zero : "";
    const char* saved_report_name = parser_env.shell_name;
    parser_env.shell_name = report_name.c_str();
    parse_state* state = new_parse_state(1);
    int failed = 0;
    bool syntax_failed = false;
    // An error reported before the file ran still counts for the line that
    // ran it, whatever the file's own lines did.
    int error_before = exec_state.last_reported_error;
    std::string line, last_line;
    for (;;) {
        int got = read_line(source, line);
        if (got < 0) {
            report_system_error(nullptr, name);
            exec_state.last_status = 1;
            ++failed;
            break;
        }
        if (got == 0)
            break;
        last_line = line;
        long number = parse_line_number(state);
        set_line_number(number);
        exec_state.last_reported_error = 0;
        int r = parse_line(state, line, true);
        bool line_failed = false;
        bool stop = false;
        if (r == parse_failed) {
            line_failed = true;
            stop = syntax_failed = true;
            exec_state.last_status = 2;
        } else if (r == parse_complete) {
            int status = run_tree(take_tree(state));
            bool stopped_by_error = boundary && exec_state.exit_pending && subshell_exit_slot < 0 &&
                                    exec_state.subshell_depth == 0;
            bool shell_error = exec_state.last_reported_error != 0;
            if (status == 255 || shell_error || stopped_by_error)
                line_failed = true;
            if (stopped_by_error)
                exec_state.exit_pending = false;
            if ((shell_error && stop_at_errors) || stopped_by_error)
                stop = true;
            if (unwinding_now() || exec_state.interrupted)
                stop = true;
        }
        if (line_failed) {
            ++failed;
            if (echo_errors && name)
                echo_failed_line(name, number, line);
            if (!syntax_failed)
                exec_state.last_status = 1;
        }
        if (stop)
            break;
    }
    if (!syntax_failed && !unwinding_now() && !exec_state.interrupted) {
        bool end_failed = false;
        std::unique_ptr<syntax_node> rest = parse_end(state, true, &end_failed);
        if (end_failed) {
            ++failed;
            if (echo_errors && name)
                echo_failed_line(name, static_cast<long>(parse_line_number(state)) - 1, last_line);
            exec_state.last_status = 2;
        } else if (rest) {
            run_tree(std::move(rest));
        }
    }
    free_parse_state(state);
    if (exec_state.last_reported_error == 0)
        exec_state.last_reported_error = error_before;
    set_interactive(was_interactive);
    parser_env.shell_name = saved_report_name;
    if (boundary) {
        --exec_state.error_boundary;
        if (exec_state.exit_pending && subshell_exit_slot < 0 && exec_state.subshell_depth == 0)
            exec_state.exit_pending = false;
    }
    return failed;
}

}  // namespace

// The prompt text of PS1 or PS2 (the configuration's, so QV_PS1 and PS1 are
// one setting), expanded by the line editor's prompt expansion when there
// is one.
std::string prompt_text(bool continuation, int* width)
{
    const std::string& raw = continuation ? config.ps2 : config.ps1;
    if (editor_hooks.expand_prompt)
        return editor_hooks.expand_prompt(raw.c_str(), width);
    if (width)
        *width = string_width(raw.c_str());
    return raw;
}

namespace {

// Whether the dialogue's lines come from a terminal (where another line
// can follow an end of input).
bool reading_terminal()
{
    return (console_handle >= 0 && !dumb_terminal()) || host::is_terminal(shell_input_handle);
}

int (*idle_hook_outside_dialogue)() = nullptr;

// While a line of the dialogue is typed no command runs, so the wait is a
// safe point: a hang-up or termination recorded meanwhile (the terminal
// went away) ends the shell now, its temporary files removed, instead of
// leaving it waiting on a terminal that will never send a key.
int dialogue_idle_step()
{
    take_signals();
    return idle_hook_outside_dialogue ? idle_hook_outside_dialogue() : 0;
}

// A line of the interactive dialogue: its "!" references expanded, then
// into the command history.  A reference to no entry drops the line (it
// becomes empty).
void expand_into_history(std::string& line)
{
    std::string expanded;
    if (!history_expand(line.c_str(), expanded)) {
        line.clear();
        return;
    }
    line = std::move(expanded);
    history_add(line.c_str(), command_history, false);
}

// One line of the dialogue.  1 a line, 0 end of input, -1 a read error.
int read_dialogue_line(bool continuation, std::string& line)
{
    if (shell_interactive() && console_handle >= 0 && !dumb_terminal()) {
        stream_flush(stream_stdout);
        input_continuation = continuation ? 1 : 0;
        input_dialogue = 1;
        shell_mode = true;
        idle_hook_outside_dialogue = key_idle_hook;
        key_idle_hook = dialogue_idle_step;
        char* text;
        if (continuation) {
            std::string prompt = prompt_text(true, nullptr);
            text = input_line(prompt.c_str(), false, -1, nullptr, 0);
        } else {
            text = input_line(nullptr, false, -1, nullptr, 0);
        }
        key_idle_hook = idle_hook_outside_dialogue;
        if (!text)
            return 0;
        line = text;
        std::free(text);
        expand_into_history(line);
        return 1;
    }
    if (shell_interactive()) {
        std::string prompt = prompt_text(continuation, nullptr);
        stream_flush(stream_stdout);
        write_error(prompt.c_str());
        stream_flush(stream_stderr);
    }
    int got = shell_input_handle != 0 && is_own_place(&shell_input_handle) ? read_own_line(&shell_input_handle, line)
                                                                            : read_input_line(shell_input_handle, line);
    if (got < 0)
        return -1;
    if (got > 0 && shell_interactive())
        expand_into_history(line);
    return got == 0 ? 0 : 1;
}

}  // namespace

// ---------------------------------------------------------------------------

void own_input_handle(int* where)
{
    forget_read_ahead(where);
    if (*where >= 0 && *where < own_handle_lowest) {
        int moved = host::duplicate_above(*where, own_handle_lowest);
        if (moved >= 0) {
            fs::close(*where);
            *where = moved;
        }
    }
    own_handle_places.push_back(where);
}

void release_input_handle(int* where)
{
    auto it = std::find(own_handle_places.begin(), own_handle_places.end(), where);
    if (it != own_handle_places.end())
        own_handle_places.erase(it);
    forget_read_ahead(where);
}

void make_room_for_handle(int handle)
{
    if (handle >= 0 && handle == console_handle) {
        int moved = host::console_move_above(own_handle_lowest);
        if (moved >= 0)
            console_handle = moved;
        return;
    }
    if (!is_own_handle(handle))
        return;
    int moved = host::duplicate_above(handle, own_handle_lowest);
    if (moved < 0)
        return;
    for (int* place : own_handle_places)
        if (*place == handle)
            *place = moved;
    fs::close(handle);
}

int run_file(int handle, const char* name, bool echo_errors)
{
    line_source source;
    source.handle = handle;
    return run_lines(source, name, echo_errors, shell_interactive(), true);
}

int run_text_lines(const char* text)
{
    line_source source;
    source.text = text;
    bool was_interactive = shell_interactive();
    // eval keeps the shell as it is; only the line numbers start afresh.
    line_number_keeper keep_lineno;
    parse_state* state = new_parse_state(1);
    int status = 0;
    std::string line;
    bool failed = false;
    while (read_line(source, line) > 0) {
        set_line_number(parse_line_number(state));
        int r = parse_line(state, line, true);
        if (r == parse_failed) {
            failed = true;
            break;
        }
        if (r == parse_complete) {
            status = run_tree(take_tree(state));
            if (unwinding_now() || exec_state.interrupted)
                break;
        }
    }
    if (!failed && !unwinding_now() && !exec_state.interrupted) {
        bool end_failed = false;
        std::unique_ptr<syntax_node> rest = parse_end(state, true, &end_failed);
        if (end_failed)
            failed = true;
        else if (rest)
            status = run_tree(std::move(rest));
    }
    free_parse_state(state);
    set_interactive(was_interactive);
    if (failed) {
        exec_state.last_status = 2;
        return 2;
    }
    return status;
}

namespace {

// A name in the program's folder ("~QV\NAME") that kept its tilde: no
// drive reaches that folder, so a file there cannot be read as a start-up
// file.  One that exists is skipped with a warning and counts as failed.
int skip_unreachable_program_file(const std::string& name)
{
    if (!program_directory.empty() || name.size() < 5 || !equal_ignore_case(name.c_str(), 3, "~QV", 3) ||
        !is_path_separator(name[3]))
        return 0;
    int handle = fs::open_program_file(name.c_str() + 4);
    if (handle < 0)
        return 0;
    fs::close(handle);
    format_stream(stream_stderr, "%k: not read: no drive reaches the program's folder\n", name.c_str());
    return 1;
}

}  // namespace

int run_startup_file(const char* path, bool echo_errors)
{
    std::string name;
    if (expand_path(path, name) < 0)
        return 0;
    if (!absolute_path(name))
        return skip_unreachable_program_file(name);
    fs::file_status st;
    if (fs::stat(name.c_str(), &st) != 0)
        return 0;
    locked_file* file = open_locked(name.c_str(), fs::o_rdonly, 0);
    if (!file) {
        report_system_error(nullptr, name.c_str());
        exec_state.last_status = 1;
        return 1;
    }
    bool restricted = option_on(option_restricted);
    set_option(option_restricted, false);
    bool was_reading = reading_startup;
    reading_startup = true;
    std::vector<std::string> saved = exchange_positional_parameters({name});

    own_input_handle(&file->handle);
    line_source source;
    source.handle = file->handle;
    int failed = run_lines(source, name.c_str(), echo_errors, true, true);
    release_input_handle(&file->handle);

    exchange_positional_parameters(std::move(saved));
    reading_startup = was_reading;
    set_option(option_restricted, restricted || option_on(option_restricted));
    close_locked(file);
    return failed;
}

int run_startup_files(bool echo_errors)
{
    if (option_on(option_no_startup))
        return 0;
    int failed = run_startup_file("~QV\\qv2rc", echo_errors);
    if (const char* env = get_variable("ENV")) {
        std::string value = env;
        failed += run_startup_file(value.c_str(), echo_errors);
    }
    failed += run_startup_file(login_shell ? "~\\vezu.rc" : "~\\qv2.rc", echo_errors);
    return failed;
}

// ---------------------------------------------------------------------------

void shell_prepare()
{
    install_execution_hooks();
    install_shell_builtins();
    parser_env.write_error = write_error;
    clear_aliases();
    clear_functions();
    forget_all_hash_entries();
    directory_stack.clear();
}

int shell_initialise(int argc, char** argv)
{
    command_line.assign(argv, argv + argc);
    const char* shell_name = argc > 0 ? argv[0] : "vezu";
    const char* base = shell_name;
    for (const char* p = shell_name; *p; ++p)
        if (is_path_separator(*p))
            base = p + 1;
    login_shell = base[0] == '-';
    bool restricted = base[login_shell ? 1 : 0] == 'r' || base[login_shell ? 1 : 0] == 'R';

    bool terminals = host::is_terminal(0) && host::is_terminal(1);
    exec_state.shell_pid = host::process_id();
    shell_prepare();
    set_positional_parameters({shell_name});

    option_parse_result r;
    std::vector<const char*> words(argv, argv + argc);
    int first = parse_option_words(argc, words.data(), options_invocation, &r);
    if (first < 0)
        return -1;
    exec_state.errexit_in_force = option_on(option_errexit);
    assignment_words = r.assignments;
    if (option_on(option_login))
        login_shell = true;
    set_option(option_login, login_shell);
    if (restricted)
        set_option(option_restricted, true);

    bool interactive_shell = terminals || option_on(option_interactive);
    std::vector<std::string> positional;
    command_mode = false;
    shell_input_handle = 0;
    if (!file_manager_mode && r.command_string) {
        command_mode = true;
        shell_mode = true;
        interactive_shell = option_on(option_interactive);
        command_text = argv[first];
        positional.push_back(shell_name);
        positional.insert(positional.end(), argv + first + 1, argv + argc);
    } else if (file_manager_mode || first >= argc || option_on(option_stdin)) {
        positional.push_back(shell_name);
        positional.insert(positional.end(), argv + first, argv + argc);
    } else {
        const char* script = argv[first];
        int handle = fs::open(script, fs::o_rdonly);
        if (handle < 0) {
            format_stream(stream_stderr, "%k: cannot open\n", script);
            return -1;
        }
        if (option_on(option_interactive) && host::is_terminal(handle)) {
            if (fs::dup2(handle, 0) < 0) {
                format_stream(stream_stderr, "%k: cannot open\n", script);
                fs::close(handle);
                return -1;
            }
            fs::close(handle);
            handle = 0;
        } else {
            interactive_shell = false;
        }
        shell_input_handle = handle;
        if (handle != 0)
            own_input_handle(&shell_input_handle);
        positional.assign(argv + first, argv + argc);
    }
    set_interactive(interactive_shell);

    // The terminal: the console for the line editor and the screen.
    if (!file_manager_mode && interactive_shell) {
        const char* term = get_variable("TERM");
        if (open_console() < 0) {
            report_system_error(nullptr, "opentty()");
            return -1;
        }
        term_caps_init(term ? term : "");
        // The line editor wraps its rows at the screen's width: measured
        // now, and again whenever the screen changes size.
        check_screen_size(0, 0);
        add_exit_cleanup(term_restore_at_exit);
    }

    set_positional_parameters(positional);
    set_variable_defaults(shell_name);
    message_name = positional.empty() ? shell_name : positional[0];
    parser_env.shell_name = message_name.c_str();

    if (!current_dir[0]) {
        std::string here;
        if (full_path(".", here, full_path_system) && here.size() < static_cast<std::size_t>(current_dir_size))
            std::memcpy(current_dir, here.c_str(), here.size() + 1);
    }

    if (login_shell && shell_interactive() && !file_manager_mode) {
        const char* home = get_variable("HOME");
        if (!home || change_directory(home, true) < 0) {
            write_error("No directory\n");
            return -1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------

int interactive_loop(bool subshell)
{
    bool was_shell_mode = shell_mode;
    shell_mode = true;
    enter_signal_context();
    if (subshell)
        subshell_exit_slot = -1;
    parse_state* state = new_parse_state(1);
    bool ended_by_syntax = false;
    std::string line;
    for (;;) {
        bool open = parse_is_open(state);
        set_line_number(parse_line_number(state));
        int got = read_dialogue_line(open, line);
        if (got < 0) {
            report_system_error(nullptr, "stdin");
            parse_end(state, false, nullptr);
            break;
        }
        if (got == 0) {
            if (!shell_interactive() || !option_on(option_ignoreeof)) {
                bool failed = false;
                std::unique_ptr<syntax_node> rest = parse_end(state, true, &failed);
                if (failed)
                    exec_state.last_status = 2;
                else if (rest)
                    run_tree(std::move(rest));
                break;
            }
            if (parse_is_open(state)) {
                bool failed = false;
                parse_end(state, true, &failed);
            } else {
                format_stream(stream_stderr, "Use \"%s\" to leave to the shell.\n",
                              option_on(option_login) ? "logout" : "exit");
            }
            if (!reading_terminal())
                break;  // a file has nothing more to give

            continue;
        }
        if (shell_interactive() && line.empty() && !open)
            continue;
        if (option_on(option_verbose)) {
            write_error(line.c_str());
            write_error("\n");
        }
        if (shell_interactive()) {
            // An interrupt typed while the line was read (the terminal
            // already dropped what was typed before it) stops nothing that
            // comes after; a trap on it runs now.
            run_pending_traps();
            exec_state.interrupted = false;
        }
        int r = parse_line(state, line, true);
        if (r == parse_failed) {
            exec_state.last_status = 2;
            if (!shell_interactive()) {
                ended_by_syntax = true;
                break;
            }
        } else if (r == parse_complete) {
            run_tree(take_tree(state));
        }
        if (exec_state.exit_pending)
            break;
    }
    free_parse_state(state);
    leave_signal_context();
    if (subshell) {
        if (subshell_exit_slot >= 0)
            exec_state.last_status = subshell_exit_slot;
        subshell_exit_slot = -2;
        exec_state.exit_pending = false;
    }
    (void)ended_by_syntax;
    (void)was_shell_mode;
    shell_mode = false;
    return exec_state.last_status;
}

// ---------------------------------------------------------------------------

namespace {

// The -NAME=VALUE words of the command line: shell variables, not exported.
void apply_assignment_words()
{
    for (int index : assignment_words)
        if (index < static_cast<int>(command_line.size()))
            set_variable(command_line[index].c_str() + 1);
}

void set_version()
{
    int length = 0;
    const char* version = version_text(&length);
    set_variable_value("QV_VERSION", std::string(version, static_cast<std::size_t>(length)).c_str());
}

}  // namespace

int run_manager_command_line(const char* text)
{
    if (!text || !*text)
        return interactive_loop(true);
    return shell_run_command_line(text);
}

int shell_main(int argc, char** argv)
{
    shell_mode = true;
    import_environment();
    if (shell_initialise(argc, argv) < 0)
        return 1;
    config_evaluate_all();
    set_version();
    exec_state.last_status = 0;

    if (command_mode) {
        run_startup_files(false);
        apply_assignment_words();
        exec_state.last_status = 0;
        if (option_on(option_verbose)) {
            write_error(command_text.c_str());
            write_error("\n");
        }
        enter_signal_context();
        int status = run_text_lines(command_text.c_str());
        leave_signal_context();
        shell_exit(status);
        return status;
    }

    run_startup_files(!login_shell);
    apply_assignment_words();
    exec_state.last_status = 0;
    int status = interactive_loop(false);
    shell_exit(status);
    return status;
}
