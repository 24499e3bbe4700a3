// The commands that hand the file under the cursor, or a command line, to
// other programs: VIEW_FILE (the pager), EDIT_FILE (the editor),
// EXECUTE_SH (a typed command line, or an interactive shell for an empty
// one) and BACKUP_TAPE (the marked files to a device).
//
// Files of a raw FAT drive reach the programs through temporary copies
// (archive/program_copies.h); the editor's copy is written back.  Inside an
// archive window the files would first be extracted by the archive browser,
// which this build does not have: those commands do nothing there.
#include <cstring>
#include <string>

#include "archive/archive_browser.h"
#include "archive/macro.h"
#include "archive/program_copies.h"
#include "base/alloc.h"
#include "base/program.h"
#include "browser/clock.h"
#include "browser/dir_list.h"
#include "commands/commands.h"
#include "commands/main_loop.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "lineedit/history.h"
#include "locale/catalog.h"
#include "shell/command_line.h"
#include "shell/expand/expand.h"
#include "shell/syntax.h"
#include "shell/startup.h"
#include "term/terminal.h"

namespace {

// The file under the cursor through the program a variable names (QV_PAGER,
// QV_EDITOR with their plain fallbacks; the screen is cleared first), or
// through the default.  The command's status; -2 when the file could not
// be copied for it.
int run_program_on_file(const char* variable, const char* fallback, const char* name, bool write_back)
{
    const char* value = config_value(variable);
    bool chosen = value && *value;
    return run_on_cursor_file(chosen ? value : fallback, name, write_back, chosen);
}

// A line typed at the prompt, or nullptr when cancelled.
bool read_line(const char* prompt, int history_kind, std::string& line)
{
    char* typed = input_line(prompt, true, -1, "", history_kind);
    if (!typed)
        return false;
    line = typed;
    checked_free(typed);
    return true;
}

// The base name of a program without its extension is "vezu": the shell
// built into this program.
bool names_builtin_shell(const char* program)
{
    const char* base = program;
    for (const char* p = program; *p; ++p)
        if (is_path_separator(*p) && !is_second_byte(program, static_cast<std::size_t>(p - program)))
            base = p + 1;
        else if (*p == ':' && p == program + 1)
            base = p + 1;
    const char* dot = find_last_character(base, '.');
    std::size_t length = dot ? static_cast<std::size_t>(dot - base) : std::strlen(base);
    return equal_ignore_case(base, length, "vezu", 4);
}

// An interactive shell with the terminal handed over: the built-in one,
// or the program QV_SHELL (or SHELL) names, QV_COMSPEC (or COMSPEC) taking
// its place when set.  Result 4, or -1 when the built-in shell is asked for
// inside the stand-alone shell (the file manager then leaves, back to it).
int start_interactive_shell()
{
    const char* program = config_value("QV_SHELL");
    if (!program || !*program)
        program = "COMMAND.COM";
    bool builtin = names_builtin_shell(program);
    if (builtin && !file_manager_mode) {
        show_warning(nullptr, 12, 0);
        return -1;
    }
    int signal = set_signal_mode(0);
    int raw = raw_level;
    if (raw)
        raw_mode_off();
    bool screen = (term_flags & TERM_SCREEN_MODE) != 0;
    if (screen) {
        locate(0, n_lines - 1);
        put_cap(CAP_CLEAR_EOL);
    }
    put_string(get_message(78));
    put_newline();
    if (screen)
        screen_mode_off();
    term_flush();
    if (builtin) {
        run_manager_command_line(nullptr);
    } else {
        const char* comspec = config_value("QV_COMSPEC");
        std::string line = quote_name(comspec && *comspec ? comspec : program);
        run_command_line(line.c_str(), wait_key);
    }
    if (screen)
        screen_mode_on();
    if (raw)
        raw_mode_on(raw - 1);
    set_signal_mode(signal);
    redraw_request = 1;
    return 4;
}

}  // namespace

int view_file(const char*)
{
    dir_window& w = cur_win();
    file_entry* e = cursor_entry(w);
    if (!e || entry_is_dir(*e))
        return 1;
    return run_program_on_file("QV_PAGER", "more%K", e->name.c_str(), false) == -2 ? 1 : 2;
}

int edit_file(const char*)
{
    dir_window& w = cur_win();
    file_entry* e = cursor_entry(w);
    if (!e || entry_is_dir(*e))
        return warning_bell(nullptr);
    if (in_archive(w))
        return 1;
    return run_program_on_file("QV_EDITOR", "vi", e->name.c_str(), true) == -2 ? 1 : 4;
}

int execute_sh(const char* argument)
{
    std::string line;
    if (argument) {
        line = argument;
    } else {
        if (!read_line(nullptr, 0, line))
            return 1;
        // As at the shell's prompt: "!" references first, then the history.
        std::string expanded;
        if (!history_expand(line.c_str(), expanded))
            return 1;
        line = std::move(expanded);
        history_add(line.c_str(), command_history, false);
    }
    if (line.empty())
        return start_interactive_shell();
    // A typed line is a command line, not a template for the file under the
    // cursor: no name is appended to it, and "%T" and "%M" take the marks.
    const file_entry* e = cursor_entry(cur_win());
    int status = run_macro_command(line.c_str(), e ? e->name.c_str() : nullptr, name_used);
    return status < 0 ? 1 : last_command_result;
}

namespace {

// A command line typed at the shell's prompt with INITIAL as its text, and
// while the shell would ask for more (an open quote, statement or
// here-document) further lines at the continuation prompt, joined by line
// ends.  False when any of them was cancelled.
bool read_command_lines(const char* initial, std::string& line)
{
    char* typed = input_line(nullptr, true, -1, initial, 0);
    if (!typed)
        return false;
    line = typed;
    checked_free(typed);
    parse_state* state = new_parse_state(1);
    int parsed = parse_line(state, line, false);
    while (parsed == parse_open) {
        std::string prompt = prompt_text(true, nullptr);
        input_continuation = 1;
        typed = input_line(prompt.c_str(), true, -1, "", -1);
        if (!typed) {
            free_parse_state(state);
            return false;
        }
        std::string more = typed;
        checked_free(typed);
        line += '\n';
        line += more;
        parsed = parse_line(state, more, false);
    }
    free_parse_state(state);
    return true;
}

}  // namespace

int execute_file(const char*)
{
    dir_window& w = cur_win();
    file_entry* e = cursor_entry(w);
    if (!e || w.archive.browse_levels > 0)
        return warning_bell(nullptr);
    // The line editor protects the initial text itself (blanks and the
    // shell's characters quoted, "%" doubled), so the name goes in bare.
    std::string line;
    if (!read_command_lines(e->name.c_str(), line))
        return 1;
    if (line.empty())
        return 1;
    if (editor_hooks.history_add_unique)
        editor_hooks.history_add_unique(0, line.c_str());
    if (!in_archive(w)) {
        std::string name = e->name;
        int status = run_macro_command(line.c_str(), name.c_str(), name_used);
        return status < 0 ? 1 : last_command_result;
    }
    // Inside an archive the line runs where the member was taken out to.
    std::string path = member_path(w, *e);
    std::string temp = extract_for_use(true);
    if (temp.empty())
        return 1;
    const char* last = find_last_separator(path.c_str());
    std::string place = last ? temp + "\\" + path.substr(0, static_cast<std::size_t>(last - path.c_str())) : temp;
    std::string name = last ? last + 1 : path;
    int status = -1;
    if (fs::chdir(place.c_str()) == 0) {
        status = run_macro_command(line.c_str(), name.c_str(), name_used | no_marked);
        fs::chdir(current_dir);
    }
    remove_extracted(temp);
    return status < 0 ? 1 : last_command_result;
}

int backup_tape(const char* argument)
{
    dir_window& w = cur_win();
    if (w.archive.browse_levels > 0)
        return warning_bell(nullptr);
    std::string typed;
    if (argument)
        typed = argument;
    else if (!read_line(get_message(110), 1, typed))
        return 1;
    std::string device;
    if (expand_path(typed.c_str(), device) < 0 || device.empty())
        return 1;
    if (in_archive(w))
        return 1;
    // The device by its full name: the copies for a raw FAT drive are made
    // in another directory.
    std::string full;
    if (!is_device_name(device.c_str()) && full_path(device.c_str(), full, 0))
        device = full;
    std::string temp;
    int drive = copy_out_for_program(nullptr, temp, false);
    if (drive < 0)
        return 1;
    int status = run_macro_command("tar cf %C -- %TA", device.c_str(), wait_key | slash_separator);
    for (file_entry& e : w.entries)
        set_mark(e, false);
    if (drive > 0)
        remove_program_copies(temp);
    return status == 0 ? 4 : 1;
}
