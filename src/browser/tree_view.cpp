// The tree view on the screen: the tree's rows and connectors, the title
// line, the file pane, the keys, and the entry that runs the view and
// hands back the chosen directory (tree_view.h).
//
// The rows are built in a line buffer first, so a cursor move that keeps
// the tree's shape rewrites only the old and the new row and the file
// pane.  Names are written with control and stray high bytes made visible,
// so a directory name can never move the cursor or change the terminal.
#include "browser/tree_view.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "browser/dir_list.h"
#include "browser/screen.h"
#include "browser/tree_model.h"
#include "config/config.h"
#include "format/format.h"
#include "format/path_syntax.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "fs/rawfat/rawfat.h"
#include "fs/rawfat/volume.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "locale/catalog.h"
#include "shell/expand/expand.h"
#include "term/keyboard.h"
#include "term/terminal.h"

namespace {

// The tree's rows as text, index = window row (row 0, the title, unused);
// each tree_width() - 2 columns, one byte per column.
std::vector<std::string> rows;
// What the window shows of the tree: the rows as last written and the row
// written highlighted (-1: nothing known, the next redraw writes all).
std::vector<std::string> shown_rows;
int shown_cursor = -1;

int window_row(int row) { return window_top(current_window) + row; }

void show_reading()
{
    locate(0, n_lines - 1);
    put_kanji(get_message(9));
    put_cap(CAP_CLEAR_EOL);
    term_flush();
}

// ---- the rows ----

// Puts TEXT into row ROW from COLUMN on, cut at the row's end; rows outside
// the window are left.
void put_in_row(int row, int column, const std::string& text)
{
    if (row < 1 || row >= static_cast<int>(rows.size()) || column < 0)
        return;
    std::string& line = rows[static_cast<std::size_t>(row)];
    if (column >= static_cast<int>(line.size()))
        return;
    std::size_t n = std::min(text.size(), line.size() - static_cast<std::size_t>(column));
    line.replace(static_cast<std::size_t>(column), n, text, 0, n);
}

// One record at DEPTH on ROW: its name in the room it has, then ">" when it
// can be opened; a placeholder shows "...".
void put_record(const tree_node& node, int depth, int row)
{
    int column = depth * 3;
    int room = tree_width() - 3 - column;
    if (room <= 0)
        return;
    if (node.is_placeholder()) {
        put_in_row(row, column, std::string("...").substr(0, static_cast<std::size_t>(room)));
        return;
    }
    std::string text;
    format_string(text, "%^.*s", room, node.name.c_str());
    text += node.count < 0 ? '>' : ' ';
    put_in_row(row, column, text);
}

// Draws OWNER's children at DEPTH from ROW on, with their subtrees where
// the names have room; the row after them.  Each record at depth > 0 hangs
// on a "+--", and a "|" runs beside the previous sibling's subtree.
int draw_tree_rows(const tree_node& owner, int depth, int row)
{
    int previous = row - 1;
    for (const tree_node& node : owner.children) {
        if (depth > 0) {
            for (int r = previous + 1; r < row; ++r)
                put_in_row(r, depth * 3 - 3, "|");
            put_in_row(row, depth * 3 - 3, "+--");
        }
        put_record(node, depth, row);
        previous = row;
        int room = tree_width() - 3 - depth * 3;
        if (room > 2 && !node.children.empty())
            row = draw_tree_rows(node, depth + 1, row + 1);
        else
            ++row;
    }
    return row;
}

void write_row(int row, bool highlight)
{
    if (row < 1 || row >= static_cast<int>(rows.size()))
        return;
    locate(1, window_row(row));
    if (highlight)
        put_kanji_attr(rows[static_cast<std::size_t>(row)].c_str(), 1);
    else
        put_kanji(rows[static_cast<std::size_t>(row)].c_str());
}

// Rewrites ROW where its text differs from WAS, what the window shows
// there: from the first byte that differs (a whole character) to the last,
// or to the row's end when a double-byte character follows.
void write_row_change(int row, const std::string& was)
{
    const std::string& now = rows[static_cast<std::size_t>(row)];
    std::size_t first = 0, n = std::min(now.size(), was.size());
    while (first < n && now[first] == was[first])
        ++first;
    if (first > 0 && is_second_byte(now.c_str(), first))
        --first;
    std::size_t end = now.size();
    if (now.size() == was.size()) {
        while (end > first && now[end - 1] == was[end - 1])
            --end;
        auto wide = [&](const std::string& text) {
            for (std::size_t i = end; i < text.size(); ++i)
                if (static_cast<unsigned char>(text[i]) >= 0x80)
                    return true;
            return false;
        };
        if (wide(now) || wide(was))
            end = now.size();
    }
    if (end <= first)
        return;
    locate(1 + static_cast<int>(first), window_row(row));
    put_kanji(now.substr(first, end - first).c_str());
}

// ---- the file pane ----

// The plain files of PATH beside the tree: a "|" at the tree's edge on
// every row, then the names down the rows, in two columns of half width
// when more may come than there are rows; "[No Files]" when there is none.
// The pane as last drawn, so that the same files are not drawn again.
std::vector<std::string> shown_pane;
bool pane_shown = false;

void draw_file_pane(const std::string& path)
{
    if (config.dircountlimit <= 0)
        return;
    std::vector<std::string> files;
    int listed = list_pane_files(path.c_str(), files);
    if (pane_shown && listed >= 0 && files == shown_pane)
        return;
    int height = tree_height(), edge = tree_width();
    for (int row = 1; row < height; ++row) {
        locate(edge, window_row(row));
        put_char('|');
        put_cap(CAP_CLEAR_EOL);
    }
    pane_shown = listed >= 0;
    shown_pane = files;
    if (listed < 0)
        return;
    int width = pane_width();
    if (height - 1 < config.dircountlimit)
        width /= 2;
    if (width <= 0)
        return;
    int offset = 0, row = 1;
    for (const std::string& name : files) {
        if (row > height - 1) {
            row = 1;
            offset += width + 1;
        }
        if (offset >= 2 * width + 2)
            break;
        locate(edge + 2 + offset, window_row(row++));
        term_printf("%^.*k", width, name.c_str());
    }
    if (files.empty()) {
        locate(edge + 2, window_row(1));
        term_printf("%^.*k", width, "[No Files]");
    }
}

// ---- the whole view ----

void fill_rows()
{
    rows.assign(static_cast<std::size_t>(std::max(tree_height(), 1)),
                std::string(static_cast<std::size_t>(std::max(tree_width() - 2, 0)), ' '));
    draw_tree_rows(tree.top, 0, tree.first_row);
}

void remember_shown()
{
    shown_rows = rows;
    shown_cursor = tree.cursor_row;
}

void redraw_tree()
{
    if (config.ansicolor)
        put_cap(CAP_ATTR_OFF);
    int height = tree_height();
    for (int row = 0; row < height; ++row) {
        locate(0, window_row(row));
        put_cap(CAP_CLEAR_EOL);
    }
    fill_rows();
    for (int row = 1; row < height; ++row)
        write_row(row, row == tree.cursor_row);
    remember_shown();
    pane_shown = false;  // its rows were cleared too
    draw_file_pane(tree_path());
}

// The tree moved in the window without changing its shape (a scroll): only
// the rows whose text or highlight differs from what is shown are written
// (every row is the tree's full width, so it covers what stood there).
void redraw_moved_tree()
{
    std::vector<std::string> before = shown_rows;
    fill_rows();
    if (before.size() != rows.size() || shown_cursor < 0) {
        redraw_tree();
        return;
    }
    if (config.ansicolor)
        put_cap(CAP_ATTR_OFF);
    for (int row = 1; row < static_cast<int>(rows.size()); ++row) {
        bool highlight = row == tree.cursor_row;
        const std::string& now = rows[static_cast<std::size_t>(row)];
        const std::string& was = before[static_cast<std::size_t>(row)];
        if (highlight || highlight != (row == shown_cursor))
            write_row(row, highlight);
        else if (now != was)
            write_row_change(row, was);
    }
    remember_shown();
    draw_file_pane(tree_path());
}

void draw_tree_title()
{
    locate(1, window_row(0));
    term_printf("Tree=%^-*.*k", n_columns - 6, n_columns - 6, tree_path().c_str());
    locate(0, n_lines - 1);
    put_cap(CAP_CLEAR_EOL);
}

// The terminal cursor at the start of the cursor row; the clock puts it
// back there after each tick.
void place_tree_cursor()
{
    cursor_x = 0;
    cursor_y = window_row(tree.cursor_row);
    locate(cursor_x, cursor_y);
    term_flush();
}

// ---- keys ----

int idle_seconds = 0;
bool wait_expired = false;

// Once a second while a key is awaited: QV_AUTOUPDATE ends the wait.
int tree_idle_step()
{
    if (config.autoupdate > 0 && ++idle_seconds >= config.autoupdate) {
        wait_expired = true;
        return -1;
    }
    return 0;
}

// The next key; KEY_EXPIRED when QV_AUTOUPDATE ran out.
int read_tree_key()
{
    int (*saved_hook)() = key_idle_hook;
    key_idle_hook = tree_idle_step;
    idle_seconds = 0;
    wait_expired = false;
    int key = read_edit_key(config.autoupdate, 1);
    key_idle_hook = saved_hook;
    return wait_expired ? KEY_EXPIRED : key;
}

// RIGHT: opens the node under the cursor; on one that is open already, the
// cursor goes onto its first subdirectory and opens that one.
void open_right()
{
    tree_node& node = cursor_node();
    if (node.count < 0) {
        show_reading();
        expand_node(node);
        tree.changed = true;
        return;
    }
    if (node.children.empty())
        return;
    const tree_node* opened = &node;
    if (tree_down() < 0 || tree.cursor_parent != opened)
        return;
    tree_node& first = cursor_node();
    if (first.children.empty() || first.children.back().is_placeholder()) {
        show_reading();
        expand_node(first);
        tree.changed = true;
    }
}

// "l": another directory to build the tree from.  True when the run is to
// end (the tree is built again from the file manager's directory, changed
// or not); false when the directory typed could not be entered.
bool log_another_directory()
{
    char* answer = input_line(get_message(16), false, -1, "", 1);
    draw_function_line();
    if (!answer)
        return true;
    std::string typed = answer;
    checked_free(answer);
    std::string path;
    if (expand_path(typed.c_str(), path) < 0) {
        show_warning(typed.c_str(), 0, -1);
        return false;
    }
    if (path.empty())
        return true;
    if (change_directory(path.c_str(), false) < 0) {
        show_warning(path.c_str(), 0, -1);
        return false;
    }
    return true;
}

enum run_end { run_chosen, run_cancelled, run_again };

// Runs the keys of one view until RET, ESC or "l".
run_end run_keys(std::string& chosen)
{
    read_edit_key(-1, vi_insert);
    for (;;) {
        draw_tree_title();
        place_tree_cursor();
        tree.changed = false;
        int old_first = tree.first_row, old_cursor = tree.cursor_row;
        int key = read_tree_key();
        switch (key) {
        case KEY_NONE:
            if (take_screen_resize()) {
                wait_screen_size(-1, -1);
                redraw_everything();
            } else if (console_handle < 0) {
                return run_cancelled;  // the terminal went away
            }
            continue;
        case KEY_RET: {
            chosen = tree_path();
            // "..." stands for its level: the directory above it is meant.
            if (cursor_node().is_placeholder() && chosen.size() > 3 && ends_with_separator(chosen))
                chosen.pop_back();
            return run_chosen;
        }
        case KEY_ESC:
            return run_cancelled;
        case 'l':
            if (log_another_directory())
                return run_again;
            break;
        case KEY_UP:
            tree_up();
            break;
        case KEY_DOWN:
            tree_down();
            break;
        case KEY_NPAGE:
            tree_page_down();
            break;
        case KEY_PPAGE:
            tree_page_up();
            break;
        case '<':
        case KEY_HOME:
        case KEY_BEG:
            tree.first_row = 1;
            tree.cursor_row = 1;
            locate_tree_cursor();
            break;
        case '>':
        case KEY_END:
        case KEY_EOL:
            while (tree_down() == 0) {
            }
            break;
        case '?':
            tree_find_current();
            break;
        case '(':
            tree_previous_sibling();
            break;
        case ')':
            tree_next_sibling();
            break;
        case KEY_TAB:
            if (cursor_node().count < 0) {
                show_reading();
                expand_subtree(&cursor_node());
                tree.changed = true;
                locate_tree_cursor();
            }
            break;
        case KEY_RIGHT:
            open_right();
            locate_tree_cursor();
            break;
        case KEY_LEFT:
            if (!cursor_node().children.empty()) {
                close_node(cursor_node());
                locate_tree_cursor();
            } else {
                tree_to_parent();
            }
            break;
        case KEY_BS:
        case KEY_BS_BYTE:
            tree_to_parent();
            break;
        case 'L' - '@':
        case KEY_EXPIRED:
            redraw_screen(1);
            continue;
        default:
            if (key >= 'A' && key <= 'Z')
                tree_to_letter(key);
            break;
        }
        if (tree.changed) {
            redraw_tree();
        } else if (tree.first_row != old_first) {
            redraw_moved_tree();
        } else if (tree.cursor_row != old_cursor) {
            write_row(old_cursor, false);
            write_row(tree.cursor_row, true);
            shown_cursor = tree.cursor_row;
            draw_file_pane(tree_path());
        }
    }
}

// One run of the view: built from the file manager's directory, drawn,
// then the keys.
run_end run_view(std::string& chosen)
{
    show_reading();
    tree.reading_notice = show_reading;
    build_tree();
    redraw_tree();
    run_end end = run_keys(chosen);
    read_edit_key(-1, vi_insert);
    free_tree();
    rows.clear();
    shown_rows.clear();
    shown_cursor = -1;
    pane_shown = false;
    tree_path().clear();
    return end;
}

}  // namespace

char* choose_by_tree(int mode, int* drive_hold)
{
    if (drive_hold)
        *drive_hold = 0;
    if (cur_win().height < 3) {
        show_warning(nullptr, 33, 0);
        return nullptr;
    }
    int hold = rawfat::hold_drive_of(current_dir);
    if (hold < 0) {
        show_warning(current_dir, 0, -1);
        return nullptr;
    }
    std::string kept = current_dir;
    std::string previous = previous_directory, outer = outer_directory;

    std::string chosen;
    run_end end;
    do
        end = run_view(chosen);
    while (end == run_again);

    char* result = nullptr;
    if (end == run_chosen) {
        result = checked_strdup(chosen.c_str());
        if (drive_hold) {
            int chosen_hold = rawfat::hold_drive_of(chosen.c_str());
            if (chosen_hold < 0) {
                show_warning(chosen.c_str(), 0, -1);
                checked_free(result);
                result = nullptr;
            } else {
                *drive_hold = chosen_hold;
            }
        }
    }

    // Back where the file manager was, with its previous directory as it was.
    if (kept == current_dir) {
        if (fs::chdir(current_dir) < 0)
            recover_directory(current_dir);
    } else if (change_directory(kept.c_str(), true) == 0) {
        previous_directory = previous;
        outer_directory = outer;
    } else {
        show_warning(kept.c_str(), 0, -1);
    }
    rawfat::release_drive_hold(hold);
    if (mode)
        redraw_screen(1);
    return result;
}

void redraw_tree_view()
{
    if (!tree.cursor_parent)
        return;
    int last = std::max(tree_height() - 2, 1);
    if (tree.cursor_row > last) {
        tree.first_row -= tree.cursor_row - last;
        tree.cursor_row = last;
    }
    locate_tree_cursor();
    redraw_tree();
    draw_tree_title();
    place_tree_cursor();
}
