// The file manager's session: its orderly end, the start and end records of
// the operation log, and the signals that end it.
//
// On the host a hang-up or a termination signal ends the session like the
// abort signal does: the terminal is restored and the end record written, so
// a closed terminal window leaves nothing behind.
#include "main/session.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/macro.h"
#include "base/errors.h"
#include "base/program.h"
#include "browser/clock.h"
#include "browser/dir_list.h"
#include "browser/screen.h"
#include "commands/commands.h"
#include "commands/manager_builtins.h"
#include "config/config.h"
#include "customizer/customizer.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/dialogs.h"
#include "fs/directory.h"
#include "fs/log.h"
#include "fs/paths.h"
#include "host/console.h"
#include "host/process.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "lineedit/completion.h"
#include "lineedit/history.h"
#include "locale/catalog.h"
#include "shell/lookup.h"
#include "shell/options.h"
#include "term/keyboard.h"
#include "term/terminal.h"
#include "variables/variables.h"

session_hook_table session_hooks;

namespace {

// The attribute reset and the cursor move belong to the screen being left, so they precede
// screen_mode_off. The flush comes last so that buffered output is out before anything is written
// to stderr.
void leave_screen()
{
    if (console_handle < 0)
        return;
    if (term_flags & TERM_SCREEN_MODE) {
        put_cap(CAP_ATTR_OFF);
        if (n_lines > 0)
            locate(0, n_lines - 1);
        put_newline();
    }
    screen_mode_off();
    raw_mode_off();
    term_flush();
}

void current_directory_text(std::string& out)
{
    char buffer[current_dir_size];
    if (fs::getcwd(buffer, sizeof buffer))
        out = buffer;
    else
        out = "\\";
}

}  // namespace

// ---- the operation log --------------------------------------------------------

void log_session_start(int argc, const char* const* argv)
{
    std::string args;
    // Skips the program name. The shell's options are absent too, since the start-up has already
    // taken them out of argv.
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            args += ' ';
        args += quote_for_line(argv[i]);
    }
    args.resize(cut_bytes(args.c_str(), 255));
    int length = 0;
    const char* version = version_text(&length);
    // The length is passed twice, as width and as precision, because the version text is not
    // terminated at its end.
    log_message(3, "%s (%-*.*s) starts; PWD=%k; ARGS=%k", program_name.c_str(), length, length, version,
                start_directory.c_str(), args.c_str());
}

void log_session_end(int status)
{
    std::string pwd;
    current_directory_text(pwd);
    log_message(3, "%s ends; PWD=%k; STATUS=%d", program_name.c_str(), pwd.c_str(), status);
    log_close();
}

// ---- the exits ------------------------------------------------------------------

void session_end(int status)
{
    // Comes first because the record needs program_name, cleared below, and the directory the user
    // was in, which the return to start_directory changes.
    log_session_end(status);
    if (interactive && session_hooks.save_histories)
        session_hooks.save_histories();
    std::string remembered;
    bool go_back = false;
    if (!start_directory.empty()) {
        if (has_drive_prefix(start_directory.c_str()))
            change_drive(start_directory[0], false);
        if (fs::chdir(start_directory.c_str()) < 0) {
            int error = errno;
            std::fprintf(stderr, "%s: %s\n", start_directory.c_str(), error_text(error));
            std::fflush(stderr);
            // When the start directory cannot be entered, the session ends where it was: that
            // directory is noted, the root is entered for the clearing below, and the last step
            // goes back. If getcwd fails too, the root remains current.
            char buffer[current_dir_size];
            remembered = fs::getcwd(buffer, sizeof buffer) ? buffer : "";
            go_back = !remembered.empty();
            fs::chdir("\\");
        }
    }
    start_directory.clear();
    program_name.clear();
    code_table_directory.clear();
    catalog_directory.clear();
    program_directory.clear();
    catalog_free();
    if (go_back)
        fs::chdir(remembered.c_str());
}

// ---- signals --------------------------------------------------------------------

namespace {

void ignore_interrupt(int)
{
    host::set_signal_handler(SIGINT, ignore_interrupt);
}

void fatal_signal(int signal_number)
{
    host::set_signal_handler(signal_number, SIG_IGN);
    if (main_process() && fatal_depth == 0) {
        ++fatal_depth;
        if (session_hooks.remove_archive_temp)
            session_hooks.remove_archive_temp();
        if (file_manager_mode)
            log_session_end(128 + signal_number);
        leave_screen();
        term_restore_at_exit();
        flush_keys();
        run_exit_cleanups();
    }
    host::set_signal_handler(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// A crash (bad memory access, illegal instruction): nothing of the
// program's state can be trusted, so only the terminal is given back (with
// calls that are safe in a signal handler) before the default action.
void crash_signal(int signal_number)
{
    host::console_restore();
    host::set_signal_handler(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void install_signal_handlers()
{
    host::set_signal_handler(SIGINT, ignore_interrupt);
    for (int s : {SIGABRT, SIGFPE, SIGHUP, SIGTERM, SIGQUIT})
        host::set_signal_handler(s, fatal_signal);
    for (int s : {SIGSEGV, SIGBUS, SIGILL})
        host::set_signal_handler(s, crash_signal);
}

// ---- the hook tables of the floors below ------------------------------------------

namespace {

// The histories behind the editor, the directory changes and the
// session's start and end.
void fill_history_hooks()
{
    history_hooks.quote_directory = [](const char* path) { return quote_name(path); };
    editor_hooks.history_count = [](int kind) { return history_count(kind); };
    editor_hooks.history_entry = [](int kind, int n) { return history_entry(kind, n - 1); };
    editor_hooks.history_add_unique = [](int kind, const char* line) { history_add(line, kind, true); };
    directory_history_hook = [](const char* path) { history_add(path, directory_history, true); };
    session_hooks.init_histories = history_reset;
    session_hooks.load_histories = [] {
        history_load(command_history);
        history_load(directory_history);
    };
    session_hooks.enter_directory_history = [](const char* path) { history_add(path, directory_history, true); };
    session_hooks.save_histories = [] {
        history_save(command_history);
        history_save(directory_history);
    };
}

// Completion behind the editor's TAB: the shell's command names (and the
// internal commands while the file manager runs), the file area for the
// list of possibilities.
void fill_completion_hooks()
{
    editor_hooks.complete = complete;
    editor_hooks.move_selection = move_selection;
    editor_hooks.erase_possibilities = erase_possibilities;
    completion_hooks.command_names = [](const char* prefix, std::vector<std::string>& names) {
        command_names(prefix, names);
        if (shell_mode)  // the internal commands are not looked up in the shell
            return;
        std::size_t n = std::strlen(prefix);
        for (const command_entry& c : command_table)
            if (std::strlen(c.name) >= n && compare_ignore_case(c.name, prefix, n) == 0)
                names.emplace_back(c.name);
    };
    completion_hooks.list_top = [] { return window_top(current_window); };
}

}  // namespace

void fill_hook_tables()
{
    program_hooks.set_signal_mode = set_signal_mode;
    program_hooks.leave_screen = [] {
        if (session_hooks.remove_archive_temp)
            session_hooks.remove_archive_temp();
        leave_screen();
    };
    program_hooks.restore_terminal = term_restore_at_exit;
    program_hooks.flush_keys = flush_keys;
    program_hooks.end_session = session_end;
    dialog_hooks.show_warning = show_warning;
    dialog_hooks.check_interrupt = check_interrupt;
    dialog_hooks.message = get_message;
    variable_hooks.export_all = [] { return option_on(option_allexport); };
    variable_hooks.restricted = [] { return option_on(option_restricted); };
    variable_hooks.changed = config_changed;
    fill_binding_hooks(binding_hooks);
    fill_history_hooks();
    fill_completion_hooks();
}
