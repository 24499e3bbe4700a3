// Provides run_macro_command, expand_prompt, run_bound_command_line and
// install_macro_hooks.
#include <cstring>

#include "archive/macro.h"
#include "base/alloc.h"
#include "browser/dir_list.h"
#include "format/path_syntax.h"
#include "format/scan.h"
#include "format/text.h"
#include "fs/directory.h"
#include "host/sjis.h"
#include "lineedit/editor.h"
#include "lineedit/history.h"
#include "shell/builtins.h"
#include "shell/command_line.h"
#include "shell/exec.h"
#include "shell/syntax.h"
#include "term/terminal.h"
#include "variables/variables.h"

namespace {

// The pending bits of the current window from its marks.
void take_marks()
{
    dir_window& w = cur_win();
    pending_count = 0;
    // pending_files in the second pass starts looking at resume_index, so a new set of marks has
    // to begin at the first entry.
    resume_index = 0;
    for (file_entry& e : w.entries) {
        if (entry_is_marked(e)) {
            e.tflag |= entry_pending;
            ++pending_count;
        } else {
            // Bits left by an earlier command are dropped, so that pending_count matches the bits
            // that are set.
            e.tflag &= static_cast<unsigned char>(~entry_pending);
        }
    }
}

// Callback of starts_with_internal_command; data points to its bool result. A command without
// words, such as a lone redirection, decides nothing and returns 0.
int first_command_is_internal(const command_record& command, void* data)
{
    if (command.words.empty())
        return 0;
    // The quotes come off first, so a quoted command name is found in the table as well.
    std::string name = quote_removal(command.words[0].text.c_str(), static_cast<int>(command.words[0].text.size()));
    *static_cast<bool*>(data) = manager_internals.find && manager_internals.find(name.c_str()) >= 0;
    return -1;  // only the first command counts
}

// The template's first command names an internal command of the file
// manager (which takes no file name).
bool starts_with_internal_command(const char* template_text)
{
    bool failed = false;
    parser_environment saved_env = parser_env;
    // The template is parsed here before its "%" sequences are expanded, only to look at its first
    // word. A syntax error must stay silent, since the expanded line is parsed again when it is
    // run. The whole parser_env is put back right after.
    parser_env.write_error = [](const char*) {};
    std::unique_ptr<syntax_node> tree = parse_string(template_text, &failed);
    parser_env = saved_env;
    bool internal = false;
    if (tree)
        for_each_simple_command(tree.get(), first_command_is_internal, &internal);
    return internal;
}

// The line offered for editing where "%R" stood: the edited line, or
// nullptr when the edit was cancelled or left nothing.
char* edit_line(const std::string& line, int position)
{
    // Raw mode is switched off again only if it was switched on here; a caller already in raw mode
    // keeps it.
    bool raw_before = raw_level != 0;
    if (!raw_before)
        raw_mode_on(0);
    char* edited = input_line("", false, position, line.c_str(), 0);
    if (!raw_before) {
        raw_mode_off();
        if (!edited && !(term_flags & TERM_SCREEN_MODE)) {
            put_newline();
            term_flush();
        }
    }
    // An empty line counts as cancelled and is freed here. The caller frees any other result with
    // checked_free.
    if (edited && !*edited) {
        checked_free(edited);
        return nullptr;
    }
    return edited;
}

}  // namespace

int run_macro_command(const char* template_text, const char* file_name, int flags)
{
    // This must come before expand_macros, which clears the pending bits when the template has no
    // "%T" or "%M" and drops all_marked when pending_count is 0.
    if (!(flags & no_marked) && window_count > 0 && marked_count > 0)
        take_marks();
    // With name_used set, expand_macros does not add the file name at the end of the line.
    if (template_text && starts_with_internal_command(template_text))
        flags |= name_used;
    macro_state state;
    state.flags = flags;
    std::string line = expand_macros(template_text, file_name, &state);
    // "%R" leaves its offset in edit_position: "copy %C %R" with the name a.txt gives "copy a.txt
    // " and 11. The edited text is expanded again, so sequences typed there work too, and another
    // "%R" opens another edit. expand_macros resets the position to -1 on entry, which ends the
    // loop.
    while (state.edit_position >= 0 && !(state.flags & no_edit)) {
        char* edited = edit_line(line, state.edit_position);
        if (!edited)
            return -1;
        state.flags |= name_used;  // the name was offered already
        line = expand_macros(edited, file_name, &state);
        checked_free(edited);
        // Typed text can still expand to nothing, for example "%N" alone.
        if (line.empty())
            return -1;
    }
    // These mark the result as not yet recorded. If the run records none, 4 replaces the -2 below,
    // and run_bound_command_line passes that on.
    last_command_result = -2;
    last_command_result_set = false;
    // A command line can itself lead to another template, so the outer values are kept and put
    // back after the run.
    bool was_macro_line = exec_state.macro_line;
    int outer_flags = running_macro_flags;
    exec_state.macro_line = true;
    // The second pass reads these flags while the line runs, for the separator and for
    // archive_members. They are taken from state because the expansion may have changed them.
    running_macro_flags = state.flags;
    int status = run_command_line(line.c_str(), state.flags);
    exec_state.macro_line = was_macro_line;
    running_macro_flags = outer_flags;
    resume_index = 0;
    if (!last_command_result_set)
        last_command_result = 4;
    return status;
}

// ---------------------------------------------------------------------------
// Prompts.

namespace {

// The directory the prompt shows.
std::string prompt_directory()
{
    if (current_dir[0])
        return current_dir;
    const char* pwd = get_variable("PWD");
    return pwd ? pwd : "";
}

// "\W": the last component, or the whole path of a root.
std::string last_component(const std::string& path)
{
    std::size_t cut = std::string::npos;
    // The scan goes forward by whole characters, because the second byte of a double-byte
    // character can be a backslash. "C:\work\src" is cut at 7 and gives "src"; "C:\" has nothing
    // after its cut and is returned whole.
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i + 1 < path.size() && is_double_byte(path.c_str() + i))
            ++i;
        else if (path[i] == '\\' || path[i] == '/')
            cut = i;
    }
    if (cut == std::string::npos || cut + 1 >= path.size())
        return path;
    return path.substr(cut + 1);
}

// "\~": under the home directory, the home written "~".
std::string home_relative(const std::string& path)
{
    const char* home = get_variable("HOME");
    if (!home || !*home)
        return path;
    std::size_t n = std::strlen(home);
    // Trailing separators of HOME are dropped, but not a backslash that is half of a double-byte
    // character. At least one character stays, so a home of "/" keeps its separator.
    while (n > 1 && is_path_separator(home[n - 1]) && !is_second_byte(home, n - 1))
        --n;
    if (path.size() < n || !equal_ignore_case(path.c_str(), n, home, n))
        return path;
    // The match must end at a component: with the home "C:\home", "C:\home\src" becomes "~\src"
    // but "C:\homework" stays as it is.
    if (path.size() > n && path[n] != '\\' && path[n] != '/')
        return path;
    return "~" + path.substr(n);
}

}  // namespace

std::string expand_prompt(const char* prompt_text, int* width)
{
    std::string text;
    // The backslash sequences are read from the expanded text, so those that come out of a
    // variable count too. If the expansion fails, the prompt is used as written.
    if (expand_text(std::string(prompt_text ? prompt_text : ""), expand_no_commands, text) < 0)
        text = prompt_text ? prompt_text : "";
    std::string out;
    int columns = 0;
    bool invisible = false;
    // Appends text and counts its columns, two for a double-byte character and one for any other
    // byte. Text between "\[" and "\]" is written but not counted.
    auto add = [&](const std::string& part) {
        for (std::size_t i = 0; i < part.size(); ++i) {
            bool pair = i + 1 < part.size() && is_double_byte(part.c_str() + i);
            out.append(part, i, pair ? 2 : 1);
            if (!invisible)
                columns += pair ? 2 : 1;
            i += pair ? 1 : 0;
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i + 1 < text.size() && is_double_byte(text.c_str() + i)) {
            add(text.substr(i, 2));
            ++i;
            continue;
        }
        // A backslash at the very end has nothing to escape and is shown itself.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            add(text.substr(i, 1));
            continue;
        }
        char c = text[++i];
        switch (c) {
        case 'w': add(prompt_directory()); break;
        case 'W': add(last_component(prompt_directory())); break;
        case '~': add(home_relative(prompt_directory())); break;
        case '!': {
            // The event number the line being typed will have.
            add(std::to_string((history_event_number(command_history, 0) + 1) % history_event_wrap));
            break;
        }
        // The escape byte counts as a column like any other, so terminal sequences belong inside
        // the brackets: "\[\e[1m\]ok" has a width of 2.
        case 'e': add("\033"); break;
        case '[': invisible = true; break;
        case ']': invisible = false; break;
        default: {
            unsigned char byte = 0;
            const char* after = c >= '0' && c <= '7' ? scan_formatted(text.c_str() + i, "%<3Co", &byte) : nullptr;
            if (after) {
                add(std::string(1, static_cast<char>(byte)));
                // One less than the end of the digits, because the loop's own increment steps over
                // the last one.
                i = static_cast<std::size_t>(after - text.c_str()) - 1;
            } else {
                // An unknown letter loses its backslash, and a doubled backslash gives one.
                add(std::string(1, c));
            }
        }
        }
    }
    if (width)
        *width = columns;
    return out;
}

// ---------------------------------------------------------------------------

int run_bound_command_line(const char* line)
{
    // In a window without a cursor entry the name is null, and expand_macros then inserts and
    // appends nothing for it.
    const file_entry* e = cursor_entry(cur_win());
    int status = run_macro_command(line, e ? e->name.c_str() : nullptr, 0);
    // A negative status, such as that of a cancelled edit, becomes 1. Otherwise the result
    // recorded by the command counts, not the status of the run.
    return status < 0 ? 1 : last_command_result;
}

namespace {

std::string prompt_for_editor(const char* text, int* width) { return expand_prompt(text, width); }

}  // namespace

void install_macro_hooks()
{
    // The shell reaches the second pass through these pointers, so they must be set before a line
    // with "%T" or "%M" is run.
    macro_pass.expand_marked = expand_marked;
    macro_pass.each_count = each_marked_count;
    editor_hooks.expand_prompt = prompt_for_editor;
}
