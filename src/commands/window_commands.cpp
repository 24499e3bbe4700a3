// The window commands (split, switch, widen, narrow, close), the display
// mode toggles, sorting, quitting, and the bell.
#include <cstdlib>
#include <utility>

#include "base/program.h"
#include "browser/dir_list.h"
#include "browser/screen.h"
#include "commands/commands.h"
#include "customizer/customizer.h"
#include "commands/main_loop.h"
#include "config/config.h"
#include "fs/directory.h"
#include "fs/fs_info.h"
#include "lineedit/dialogs.h"
#include "locale/catalog.h"
#include "term/terminal.h"

namespace {

// The window after w, the first after the last.
int next_of(int w) { return (w + 1) % window_count; }

// Makes window w current and changes to its directory; a directory that
// has gone is reported and the window shows the one we are in.
void enter_window(int w)
{
    // The index is switched first, because cur_win() on the next line must already give the window
    // being entered.
    current_window = w;
    dir_window& win = cur_win();
    // A window without a path of its own takes over the directory we are in, so no change of
    // directory is needed.
    if (win.path.empty()) {
        win.path = current_dir;
    } else if (change_directory(win.path.c_str(), true) < 0) {
        show_warning(win.path.c_str(), 0, -1);
        win.path = current_dir;
    }
}

}  // namespace

// ---- display modes ----

int symlink_mode(const char*) { cur_win().dispflags ^= display_symlink; return 4; }
// This toggle and the file-flag one return 2, as sort_dir does after reordering; the symlink and
// dot-file toggles return 4, as the commands that switch windows do.
int filetype_mode(const char*) { cur_win().dispflags ^= display_filetype; return 2; }
int dotfile_mode(const char*) { cur_win().dispflags ^= display_hide_dots; return 4; }
int fileflg_mode(const char*) { cur_win().dispflags ^= display_fileflags; return 2; }

// ---- sorting ----

int sort_key_from_argument(int current, int value)
{
    // Only the last two digits count: 103 is taken as 3. A negative value passes neither test
    // below and leaves the current setting.
    if (value >= 100)
        value %= 100;
    if ((value >= 0 && value <= 13) || (value >= 0 && (value & sort_key_mask) <= 5))
        return value & (sort_key_mask | sort_reverse);
    return current & (sort_key_mask | sort_reverse);
}

// An argument replaces only the key menu; the order menu still opens, with the argument's
// direction preselected. Cancelling either menu returns 1 with w.sort untouched.
int sort_dir(const char* argument)
{
    dir_window& w = cur_win();
    int key = w.sort & sort_key_mask;
    int direction = w.sort & sort_reverse;
    if (argument) {
        int chosen = sort_key_from_argument(w.sort, static_cast<int>(std::strtol(argument, nullptr, 10)));
        key = chosen & sort_key_mask;
        direction = chosen & sort_reverse;
    } else {
        const menu_choice keys[] = {
            {get_message(19), sort_name},   {get_message(20), sort_extension}, {get_message(21), sort_size},
            {get_message(22), sort_date},   {get_message(23), sort_length},    {get_message(24), sort_directory_order},
        };
        // A list already in directory order is not offered that choice again: it is the last row
        // of the table, so passing 5 instead of 6 hides it, and the cursor starts on the first
        // row.
        bool unsorted = key == sort_directory_order;
        int current = 0;
        for (int i = 0; i < 6; ++i)
            if (!unsorted && keys[i].value == key)
                current = i;
        int value = 0;
        if (select_choice(keys, unsorted ? 5 : 6, current, &value) < 0)
            return 1;
        key = value;
    }
    // Directory order has no direction, so this path skips the order menu and leaves order_changed
    // alone.
    if (key == sort_directory_order) {
        w.sort = 0;
        sort_entries();
        return 2;
    }
    const menu_choice orders[] = {{get_message(26), 0}, {get_message(27), sort_reverse}};
    int value = 0;
    if (select_choice(orders, 2, direction ? 1 : 0, &value) < 0)
        return 1;
    w.sort = key | value;
    // Equal entries keep their present order: the read order is set aside
    // while the list is sorted.
    std::vector<int> read_order(static_cast<std::size_t>(w.count));
    // Each ent becomes the entry's present position, which sort_entries can use to settle ties.
    // Read numbers 7, 2, 5 become 0, 1, 2; after the sort the entry holding 2 gets read_order[2],
    // which is 5, back.
    for (int i = 0; i < w.count; ++i) {
        read_order[static_cast<std::size_t>(i)] = w.entries[static_cast<std::size_t>(i)].ent;
        w.entries[static_cast<std::size_t>(i)].ent = i;
    }
    // The message is flushed before the sort starts, or it could stay in the buffer until the work
    // is over.
    locate(0, n_lines - 1);
    put_string(get_message(9));
    put_cap(CAP_CLEAR_EOL);
    term_flush();
    sort_entries();
    for (file_entry& e : w.entries)
        if (!entry_is_placeholder(e))
            e.ent = read_order[static_cast<std::size_t>(e.ent)];
    locate(0, n_lines - 1);
    put_cap(CAP_CLEAR_EOL);
    // Marks an order not yet written to the directory; write_dir resets it.
    order_changed = 1;
    return 2;
}

// ---- windows ----

int split_window(const char*)
{
    if (window_count >= max_windows) {
        show_warning(nullptr, 34, 0);
        return 1;
    }
    dir_window& w = cur_win();
    // Three rows are the least that can be split: one for each window and one between them.
    if (w.height < 3) {
        show_warning(nullptr, 33, 0);
        return 1;
    }
    // Stored before the copy below, so that both halves carry the present directory.
    w.path = current_dir;
    // Moves from the end downwards, so that no window is overwritten before it has been moved on.
    for (int i = window_count; i > current_window + 1; --i)
        windows[i] = std::move(windows[i - 1]);
    int upper = current_window;
    windows[upper + 1] = windows[upper];
    int height = windows[upper].height;
    // The two heights and the row between them add up to the old height: 10 gives 4 above, 5 below
    // and 1 between. The lower window becomes the current one.
    windows[upper].height = (height - 1) / 2;
    windows[upper + 1].height = height - (height - 1) / 2 - 1;
    ++window_count;
    current_window = upper + 1;
    return 4;
}

int next_window(const char*)
{
    if (window_count <= 1)
        return 0;
    // The path must be saved before enter_window moves current_window and perhaps the directory.
    cur_win().path = current_dir;
    enter_window(next_of(current_window));
    return 4;
}

int widen_window(const char* argument)
{
    if (window_count <= 1)
        return 0;
    dir_window& next = windows[next_of(current_window)];
    // The next window keeps at least one row: with 5 rows and a count of 9 it gives 4. The total
    // height stays the same.
    int give = std::min(count_argument(argument), next.height - 1);
    if (give <= 0)
        return 0;
    next.height -= give;
    cur_win().height += give;
    return 4;
}

int narrow_window(const char* argument)
{
    if (window_count <= 1)
        return 0;
    dir_window& w = cur_win();
    // The mirror of widen_window: here the current window is the one that must keep a row.
    int give = std::min(count_argument(argument), w.height - 1);
    if (give <= 0)
        return 0;
    w.height -= give;
    windows[next_of(current_window)].height += give;
    return 4;
}

int kill_window(const char*)
{
    if (window_count <= 1)
        return 0;
    int removed = current_window;
    // The rows go to the window before; the first window has none, so the last one takes them.
    int before = removed == 0 ? window_count - 1 : removed - 1;
    dir_window& keeper = windows[before];
    // The extra row is the one that stood between two windows, the same one split_window takes
    // away.
    keeper.height += windows[removed].height + 1;
    // A keeper with no entries inherits the list, with the count and cursor that belong to it.
    if (keeper.entries.empty()) {
        keeper.entries = std::move(windows[removed].entries);
        keeper.count = windows[removed].count;
        keeper.cursor = windows[removed].cursor;
        if (keeper.path.empty())
            keeper.path = current_dir;
    }
    for (int i = removed; i < window_count - 1; ++i)
        windows[i] = std::move(windows[i + 1]);
    // The vacated last slot is reset, so that no old path or entries remain in it.
    windows[window_count - 1] = dir_window();
    --window_count;
    // Closing window 0 shifts the keeper down too: of three windows the keeper is 2 before the
    // shift and 1 after it.
    enter_window(before > removed ? before - 1 : before);
    return 4;
}

// ---- the rest ----

int edit_config(const char* argument)
{
    if (!argument && cur_win().height < 4) {
        show_warning(nullptr, 33, 0);
        return 1;
    }
    return customize(argument);
}

// Writes the list's order into the directory itself.
int write_dir(const char*)
{
    // A list narrowed by a find mask is refused like a setting of 2, with the bell only.
    if (config.writefs >= 2 || !cur_win().find_mask.empty())
        return warning_bell(nullptr);
    int kind = fs_write_kind(".");
    if (kind < 1) {
        show_warning(nullptr, 32, 0);
        return 1;
    }
    if (ask_yes_no(30) != 1)
        return 1;
    write_directory_order(kind);
    order_changed = 0;
    return 4;
}

int quit_system(const char*)
{
    // Inside an archive the command returns -1 at once, without a question.
    if (in_archive(cur_win()))
        return -1;
    if (file_manager_mode)
        return ask_yes_no(37) == 1 ? -1 : 1;
    // Started from the shell: back to the start directory, stay, or leave here.
    locate(0, n_lines - 1);
    put_string(get_message(37));
    put_cap(CAP_CLEAR_EOL);
    const menu_choice choices[] = {{get_message(38), 0}, {get_message(39), 1}, {get_message(40), 2}};
    int value = 1;
    int chosen = select_choice(choices, 3, 0, &value);
    locate(0, n_lines - 1);
    put_cap(CAP_CLEAR_EOL);
    if (chosen < 0 || value == 1)
        return 1;
    // The first choice gives -1 and the third -2; cancelling counts as staying and has returned 1
    // above.
    return value == 0 ? -1 : -2;
}

int warning_bell(const char*)
{
    beep();
    return 0;
}

int no_operation(const char*) { return 0; }

int not_available(const char*) { return warning_bell(nullptr); }
