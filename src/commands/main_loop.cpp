// The file manager's main loop: the windows for the start directories, the
// cycle of reading, drawing and handling keys, the rules that decide whether
// a command may run, and what each result code redraws.
//
// Provides file_manager, directory_cycle, run_command, run_user_command and
// the loop state (dir_changed, search_active).
#include "commands/main_loop.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/program.h"
#include "browser/dir_list.h"
#include "browser/screen.h"
#include "commands/commands.h"
#include "config/config.h"
#include "format/format.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/fs_info.h"
#include "fs/paths.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "locale/catalog.h"
#include "shell/command_line.h"
#include "shell/expand/expand.h"
#include "shell/options.h"
#include "term/keyboard.h"
#include "term/terminal.h"
#include "variables/variables.h"

int (*run_user_command_hook)(const char* command_line) = nullptr;
int dir_changed = 0;
int search_active = 0;

namespace {

// ---- the idle time of the key wait ----

int idle_seconds = 0;
bool wait_expired = false;  // QV_AUTOUPDATE ran out during the last key wait

// Called once a second while a key is awaited: the statuses of a slow
// directory are read one by one, and QV_AUTOUPDATE ends the wait.
int idle_step()
{
    if (precede_mode)
        precede_idle_step();
    if (config.autoupdate > 0 && ++idle_seconds >= config.autoupdate) {
        wait_expired = true;
        return -1;
    }
    return 0;
}

// The next key of the file browser; KEY_EXPIRED when QV_AUTOUPDATE ran out.
int read_command_key()
{
    int (*saved_hook)() = key_idle_hook;
    bool hooked = precede_mode || config.autoupdate > 0;
    if (hooked)
        key_idle_hook = idle_step;
    idle_seconds = 0;
    wait_expired = false;
    int key = read_edit_key(config.autoupdate, 1);
    if (hooked)
        key_idle_hook = saved_hook;
    return wait_expired ? KEY_EXPIRED : key;
}

// ---- the window hooks of the change of directory ----

bool window_has_list() { return !cur_win().entries.empty(); }
void window_set_target(const char* name) { set_target_name(name); }
void window_drop_find_mask() { cur_win().find_mask.clear(); }
bool window_browses_archive() { return in_archive(cur_win()); }

const char* variable_for_expansion(const char* name, int length) { return get_variable(name, length); }

// What the line editor asks of the screen it sits in.
void editor_redraw_list() { redraw_screen(0); }
void editor_screen_resized()
{
    wait_screen_size(-1, -1);
    redraw_everything();
}
const char* previous_window_directory()
{
    if (window_count <= 1)
        return nullptr;
    const dir_window& w = windows[current_window == 0 ? window_count - 1 : current_window - 1];
    return w.path.empty() ? nullptr : w.path.c_str();
}

// The change of directory keeps the current window's cursor and filter;
// paths typed at the prompts see the shell's variables even before the
// shell itself is set up; the line editor redraws the list it covered and
// offers the previous window's directory first.
void install_window_hooks()
{
    if (!expansion_env.get_variable)
        expansion_env.get_variable = variable_for_expansion;
    if (!editor_hooks.redraw_screen)
        editor_hooks.redraw_screen = editor_redraw_list;
    if (!editor_hooks.screen_resized)
        editor_hooks.screen_resized = editor_screen_resized;
    if (!editor_hooks.previous_window_directory)
        editor_hooks.previous_window_directory = previous_window_directory;
    if (!window_hooks.has_list)
        window_hooks.has_list = window_has_list;
    if (!window_hooks.set_cursor_target)
        window_hooks.set_cursor_target = window_set_target;
    if (!window_hooks.drop_find_mask)
        window_hooks.drop_find_mask = window_drop_find_mask;
    if (!window_hooks.browsing_archive)
        window_hooks.browsing_archive = window_browses_archive;
}

// ---- status lines ----

void clear_last_line()
{
    locate(0, n_lines - 1);
    put_cap(CAP_CLEAR_EOL);
}

const file_entry* cursor_entry()
{
    const dir_window& w = cur_win();
    if (w.entries.empty() || w.cursor < 0 || w.cursor >= static_cast<int>(w.entries.size()))
        return nullptr;
    return &w.entries[static_cast<std::size_t>(w.cursor)];
}

// What the header shows of the list; a change redraws the header lines.
struct header_state {
    int page, pages, marked, count;
    int64_t bytes;
    bool operator!=(const header_state& o) const
    {
        return page != o.page || pages != o.pages || marked != o.marked || count != o.count || bytes != o.bytes;
    }
};

header_state header_now()
{
    const dir_window& w = cur_win();
    int per_page = page_size(current_window);
    if (per_page < 1)
        per_page = 1;
    return {w.cursor / per_page, (w.count - 1) / per_page, marked_count, w.count, marked_bytes};
}

// Redraws after a command by the redraw request (0 none; 1 the old and new
// cursor entries; 2 and 3 by the command's redraw level).
void redraw_by_level(int request, int flags, int old_cursor)
{
    if (request <= 0)
        return;
    dir_window& w = cur_win();
    int level = request == 1 ? 0 : flags & cmd_redraw_mask;
    switch (level) {
    case 0:
        redraw_cursor_move(old_cursor);
        break;
    case 1:
        if (old_cursor != w.cursor)
            redraw_cursor_move(old_cursor);
        else
            redraw_cursor_move(w.cursor);
        break;
    case 2:
        draw_window(current_window);
        draw_file_info();
        break;
    default:
        if (w.has_target) {
            w.cursor = find_entry(w.entries.data(), w.count, w.target_name.c_str());
            set_target_name(nullptr);
        }
        redraw_screen(0);
        break;
    }
}

// After a question on the input row: the function-key and information
// lines it covered.
void restore_input_rows()
{
    draw_function_line();
    draw_file_info();
}

// Puts the pushed-aside files back directly after the cursor, in the
// order they were pushed.
void put_back_pushed()
{
    dir_window& w = cur_win();
    if (list_is_empty(w))
        w.entries.clear();
    int at = list_is_empty(w) ? 0 : w.cursor + 1;
    for (int i = 0; i < pushed_count; ++i) {
        w.entries.insert(w.entries.begin() + at + i, std::move(pushed[i]));
        pushed[i] = file_entry();
    }
    w.count += pushed_count;
    pushed_count = 0;
    compute_totals();
    redraw_screen(0);
}

// ---- start directories ----

// Splits a path at its last separator: the directory part ("\" for the
// root) and the name after it; false when it has no separator.
bool split_last_separator(const std::string& path, std::string* directory, std::string* name)
{
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < path.size();) {
        if (is_path_separator(path[i]))
            last = i;
        int bytes = 1, columns = 0;
        char_width(path.c_str(), static_cast<int>(i), &bytes, &columns);
        i += static_cast<std::size_t>(bytes > 0 ? bytes : 1);
    }
    if (last == std::string::npos)
        return false;
    *directory = last == 0 ? path.substr(0, 1) : path.substr(0, last);
    *name = path.substr(last + 1);
    return true;
}

// Enters a directory named on the command line: a drive prefix selects the
// drive first; a path that is not a directory puts the cursor on its last
// component in the directory before it.
void enter_start_directory(const char* argument, bool expanded)
{
    std::string text = argument;
    if (!config.thruargs && !expanded) {
        std::string result;
        if (expand_path(argument, result) == 0)
            text = result;
    }
    if (has_drive_prefix(text.c_str())) {
        // As any change of drive: current_dir, PWD, the previous and outer
        // directories follow.
        change_to_drive(static_cast<unsigned char>(text[0]));
        text.erase(0, 2);
        if (text.empty())
            return;
    }
    if (change_directory(text.c_str(), false) == 0)
        return;
    // Only an existing entry that is not a directory takes the cursor; a
    // directory that cannot be entered, or a name that is not there, is
    // said, and the list shown is the nearest one that could be entered.
    int error = errno;
    fs::file_status status;
    bool file = fs::stat(text.c_str(), &status) == 0 && !fs::is_dir_mode(status.mode);
    std::string directory, name;
    bool in_directory = split_last_separator(text, &directory, &name);
    if (in_directory && change_directory(directory.c_str(), true) != 0) {
        redraw_request = 1;
        warn_not_entered(directory.c_str(), errno);
        change_directory(start_directory.c_str(), true);
        return;
    }
    if (file) {
        set_target_name(in_directory ? name.c_str() : text.c_str());
        return;
    }
    redraw_request = 1;
    warn_not_entered(text.c_str(), error);
}

}  // namespace

void show_status(int message)
{
    locate(0, n_lines - 1);
    put_kanji(get_message(message));
    put_cap(CAP_CLEAR_EOL);
    term_flush();
}

int run_user_command(const char* command_line)
{
    if (run_user_command_hook)
        return run_user_command_hook(command_line);
    beep();
    return 0;
}

int run_command(int command, const char* argument, bool from_shell, int* flags_out)
{
    unsigned char flags = command_flags(command);
    if (flags_out)
        *flags_out = flags;
    if (command < 0)
        return 0;
    dir_window& w = cur_win();
    if (list_is_empty(w) && !(flags & cmd_empty))
        return 0;
    if (in_archive(w) && (command >= command_count || !(flags & cmd_archive)))
        return 0;
    if ((flags & cmd_restricted) && option_on(option_restricted)) {
        show_warning(nullptr, 8, 0);
        return 0;
    }
    if ((flags & cmd_status) && !list_is_empty(w)) {
        file_entry& e = w.entries[static_cast<std::size_t>(w.cursor)];
        if (!entry_has_status(e) && ensure_status(e) < 0) {
            beep();
            return 0;
        }
    }
    if (flags & cmd_put_back) {
        if (pushed_count > 0) {
            order_changed = 0;
            int answer = ask_yes_no(29);
            restore_input_rows();
            if (answer != 1)
                return 0;
            put_back_pushed();
        } else if (!in_archive(w) && order_changed && config.writefs == 0 && command != WRITE_DIR &&
                   !option_on(option_restricted) && w.find_mask.empty()) {
            int kind = fs_write_kind(".");
            if (kind >= 1) {
                order_changed = 0;
                int answer = ask_yes_no(30);
                restore_input_rows();
                if (answer == 1)
                    write_directory_order(kind);
            }
        }
    }
    if (command >= command_count)
        return run_user_command(user_command_text(command));
    int result = command_table[command].handler(from_shell ? argument : nullptr);
    if (from_shell && (result < 0 || result >= 4)) {
        last_command_result = result;
        last_command_result_set = true;
    }
    return result;
}

int directory_cycle()
{
    dir_window& w = cur_win();
    precede_mode = 0;
    if (config.ansicolor)
        put_cap(CAP_ATTR_OFF);
    marked_count = 0;
    marked_bytes = total_bytes = 0;
    name_shift = 0;
    order_changed = 0;
    cursor_x = cursor_y = 0;
    int sort_at_start = w.sort;

    show_status(9);
    read_directory();
    w.cursor = find_entry(w.entries.data(), w.count, w.has_target ? w.target_name.c_str() : nullptr);
    clear_last_line();
    // Keys typed while the old screen showed are dropped before the new one
    // is drawn, never after: a key typed at the new screen is kept.
    flush_keys();
    redraw_screen(1);

    int request = 1;
    int result = 0;
    int flags = 0;
    int old_cursor = w.cursor;
    for (;;) {
        dir_window& cw = cur_win();
        if (redraw_request) {
            redraw_everything();
            redraw_search_prompt();
            request = 0;
        }
        redraw_by_level(request, flags, old_cursor);
        request = 0;
        place_cursor();
        const file_entry* e = cursor_entry();
        current_file_name = e && !list_is_empty(cw) ? e->name : std::string();

        header_state header = header_now();
        old_cursor = cw.cursor;
        int key = read_command_key();
        if (key == KEY_NONE) {
            if (take_screen_resize()) {
                wait_screen_size(-1, -1);
                redraw_everything();
                redraw_search_prompt();
            } else if (console_handle < 0) {
                result = -2;  // the terminal went away: nothing more can be asked
                break;
            }
            continue;
        }
        if (search_active) {
            if (key == KEY_EXPIRED)
                continue;
            int step = search_step(key);
            if (step >= 0) {
                request = step;
                flags = 0;
                name_shift = 0;
                continue;
            }
        }

        set_target_name(nullptr);
        dir_changed = 0;
        std::string dir_before = current_dir;
        int command = command_for_key(key, &flags);
        result = run_command(command, nullptr, false, &flags);
        if (dir_before != current_dir)
            dir_changed = 1;
        dir_window& now = cur_win();
        if (now.sort != 0)
            precede_mode = 0;

        if (result >= 0 && result <= 3 && !(result == 1 && dir_changed)) {
            if (result == 1 || result == 3)
                draw_function_line();
            if (result >= 2) {
                bool moved = now.cursor != old_cursor;
                if ((flags & cmd_redraw_mask) != 1 || moved)
                    name_shift = 0;
                if (flags & cmd_header) {
                    if ((flags & cmd_redraw_mask) == 3 && now.has_target) {
                        now.cursor = find_entry(now.entries.data(), now.count, now.target_name.c_str());
                        set_target_name(nullptr);
                    }
                    redraw_screen(1);
                    continue;
                }
            }
            request = result;
            if (request > 0 && header_now() != header)
                redraw_screen(-1);
            continue;
        }
        if (result >= 1) {
            if (!now.has_target)
                set_target_name(list_is_empty(now) ? "." : now.entries[static_cast<std::size_t>(now.cursor)].name.c_str());
            break;
        }
        if (in_archive(now)) {
            set_target_name(now.archive.archive_name.c_str());
            if (window_hooks.leave_archive_level)
                window_hooks.leave_archive_level();
            if (result > -2)
                result = 0;
        }
        break;
    }

    dir_window& last = cur_win();
    if (!in_archive(last)) {
        last.entries.clear();
        last.count = 0;
    }
    if (precede_mode && last.sort == 0)
        last.sort = sort_at_start;
    search_active = 0;
    override_x = override_y = -1;
    return result;
}

int file_manager(int argc, const char* const* argv, bool expanded)
{
    install_window_hooks();
    if (key_bindings.empty())
        copy_key_bindings();
    int given = argc < max_windows ? argc : max_windows;
    std::string remembered = current_dir;
    for (int slot = max_windows - 1; slot >= 0; --slot) {
        current_window = slot;
        free_window(slot);
        dir_window& w = windows[slot];
        w.sort = config.sorttype % 100;
        w.dispflags = config.displaymode;
        column_mode = config.defcolumns;
        w.height = 0;
        if (slot >= given)
            continue;
        change_directory(remembered.c_str(), true);
        enter_start_directory(argv[slot], expanded);
        w.path = current_dir;
        if (slot != 0) {
            read_directory();
            w.cursor = find_entry(w.entries.data(), w.count, w.has_target ? w.target_name.c_str() : nullptr);
        }
    }
    windows[0].path = current_dir;
    window_count = 1;
    current_window = 0;
    while (given > window_count) {
        int height = (n_lines - header_lines - 2) / (window_count + 1) - 1;
        if (height < 1) {
            redraw_request = 1;
            show_warning(nullptr, 33, 0);
            for (int i = window_count; i < max_windows; ++i)
                free_window(i);
            break;
        }
        ++window_count;
    }
    current_window = 0;
    layout_windows();
    change_directory(current_dir, true);

    int result;
    do
        result = directory_cycle();
    while (result >= 0);
    if (result == -1)
        change_directory(remembered.c_str(), true);

    for (int i = 0; i < max_windows; ++i)
        free_window(i);
    window_count = 1;
    current_window = 0;
    layout_windows();
    locate(0, n_lines - 1);
    term_flush();
    return result;
}
