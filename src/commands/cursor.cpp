// The cursor, page, name-shift and column commands, and the marking
// commands with their counts.
//
// A page is column_mode x height entries of the current window; entry i is
// on page i / page size, in row i mod height.  Each cursor command returns 2
// when the cursor moved and 0 when it did not.
#include <cstdlib>

#include "browser/dir_list.h"
#include "browser/screen.h"
#include "commands/commands.h"
#include "config/config.h"
#include "fs/calls.h"
#include "format/format.h"
#include "lineedit/dialogs.h"
#include "locale/catalog.h"
#include "shell/expand/expand.h"

namespace {

// The geometry of the current window's list.
struct list_shape {
    int last;    // index of the last entry (-1 in an empty list)
    int height;  // rows of a column
    int page;    // entries on a page
};

list_shape shape()
{
    dir_window& w = cur_win();
    int height = w.height > 0 ? w.height : 1;
    return {w.count - 1, height, height * column_mode};
}

int page_start(const list_shape& s, int index) { return index / s.page * s.page; }

// Sets the cursor; 2 when it moved, else 0.
int move_to(int target)
{
    dir_window& w = cur_win();
    if (target == w.cursor)
        return 0;
    w.cursor = target;
    return 2;
}

// The first entry of the last column that holds entries on the last page,
// in the row of `row`; one column back when that is past the end, and the
// last entry when even that leaves the last page.
int last_column_target(const list_shape& s, int row)
{
    int start = page_start(s, s.last);
    int column = (s.last - start) / s.height;
    int target = start + column * s.height + row;
    if (target > s.last)
        target -= s.height;
    return target < start ? s.last : target;
}

// Whether the entry line shows a file-type mark after the name (with the
// marks on): directories, links, sockets, pipes and executable files.
bool has_type_mark(const file_entry& e)
{
    if (entry_is_dir(e) || (e.flags & entry_symlink))
        return true;
    unsigned type = e.st_mode & fs::mode_type;
    if (type == fs::mode_socket || type == fs::mode_fifo)
        return true;
    return type == fs::mode_file && (e.st_mode & 0111) != 0;
}

}  // namespace

int count_argument(const char* argument)
{
    if (!argument)
        return 1;
    long n = std::strtol(argument, nullptr, 10);
    return n > 0 && n < 0x7FFFFFFF ? static_cast<int>(n) : 1;
}

int cur_up(const char* argument)
{
    list_shape s = shape();
    int old = cur_win().cursor;
    int c = old - count_argument(argument);
    if (config.loopcursor) {
        int old_page = page_start(s, old);
        while (c < old_page)
            c += s.page;
        if (c > s.last)
            c = s.last;
    } else if (c < 0) {
        c = 0;
    }
    return move_to(c);
}

int cur_down(const char* argument)
{
    list_shape s = shape();
    int old = cur_win().cursor;
    long c = old + static_cast<long>(count_argument(argument));
    if (config.loopcursor) {
        if (c > s.last)
            c = c / s.page * s.page;
        while (c >= page_start(s, old) + s.page && c - s.page >= 0)
            c -= s.page;
    } else if (c > s.last) {
        c = s.last;
    }
    return move_to(static_cast<int>(c));
}

int cur_right(const char* argument)
{
    list_shape s = shape();
    int old = cur_win().cursor;
    long c = old + static_cast<long>(count_argument(argument)) * s.height;
    if (config.loopcursor) {
        if (c > s.last)
            c = c / s.page * s.page + c % s.height;
        while (c >= page_start(s, old) + s.page && c - s.page >= 0)
            c -= s.page;
        return move_to(static_cast<int>(c));
    }
    if (c <= s.last)
        return move_to(static_cast<int>(c));
    if (page_start(s, s.last) == page_start(s, old))
        return 0;
    return move_to(last_column_target(s, old % s.height));
}

int cur_left(const char* argument)
{
    list_shape s = shape();
    int old = cur_win().cursor;
    long c = old - static_cast<long>(count_argument(argument)) * s.height;
    if (config.loopcursor) {
        long old_page = page_start(s, old);
        while (c < old_page)
            c += s.page;
        if (c > s.last)
            c = last_column_target(s, old % s.height);
    } else if (c < 0) {
        c = old % s.height;
    }
    return move_to(static_cast<int>(c));
}

int roll_up(const char* argument)
{
    list_shape s = shape();
    long c = (static_cast<long>(cur_win().cursor / s.page) + count_argument(argument)) * s.page;
    if (c > s.last) {
        warning_bell(nullptr);
        return 0;
    }
    cur_win().cursor = static_cast<int>(c);
    return 2;
}

int roll_down(const char* argument)
{
    list_shape s = shape();
    long c = (static_cast<long>(cur_win().cursor / s.page) - count_argument(argument)) * s.page;
    if (c < 0) {
        warning_bell(nullptr);
        return 0;
    }
    cur_win().cursor = static_cast<int>(c);
    return 2;
}

int cur_top(const char*)
{
    return cur_win().cursor <= 0 ? 0 : move_to(0);
}

int cur_bottom(const char*)
{
    return move_to(shape().last < 0 ? 0 : shape().last);
}

int fname_right(const char*)
{
    if (name_shift <= 0)
        return 0;
    --name_shift;
    return 2;
}

int fname_left(const char*)
{
    dir_window& w = cur_win();
    const file_entry& e = w.entries[static_cast<std::size_t>(w.cursor)];
    int visible = name_width();
    if ((w.dispflags & display_filetype) && has_type_mark(e))
        --visible;
    if (string_width(e.name.c_str()) - name_shift <= visible)
        return 0;
    ++name_shift;
    return 2;
}

int one_column(const char*) { column_mode = 1; return 2; }
int two_columns(const char*) { column_mode = 2; return 2; }
int three_columns(const char*) { column_mode = 3; return 2; }
int five_columns(const char*) { column_mode = 5; return 2; }

// ---- marking ----

int mark_file(const char*)
{
    dir_window& w = cur_win();
    file_entry& e = w.entries[static_cast<std::size_t>(w.cursor)];
    if (entry_is_dir(e) || entry_is_placeholder(e))
        return 0;
    set_mark(e, !entry_is_marked(e));
    return 2;
}

int mark_file2(const char*)
{
    int result = mark_file(nullptr);
    dir_window& w = cur_win();
    if (w.cursor < w.count - 1) {
        ++w.cursor;
        result = 2;
    }
    return result;
}

int mark_file3(const char*)
{
    int result = mark_file(nullptr);
    dir_window& w = cur_win();
    list_shape s = shape();
    int next = w.cursor + 1;
    int target = next <= s.last && page_start(s, next) == page_start(s, w.cursor) ? next : page_start(s, w.cursor);
    return move_to(target) | result;
}

int mark_all(const char* argument)
{
    bool mark = argument ? std::strtol(argument, nullptr, 10) != 0 : marked_count == 0;
    dir_window& w = cur_win();
    for (int i = 0; i < w.count; ++i)
        set_mark(w.entries[static_cast<std::size_t>(i)], mark);
    return 2;
}

int mark_reverse(const char*)
{
    dir_window& w = cur_win();
    for (int i = 0; i < w.count; ++i) {
        file_entry& e = w.entries[static_cast<std::size_t>(i)];
        set_mark(e, !entry_is_marked(e));
    }
    compute_totals();
    return 2;
}

int mark_find(const char* argument)
{
    std::string pattern;
    if (argument) {
        pattern = argument;
    } else {
        char* answer = input_line(get_message(73), false, -1, "", -1);
        if (!answer)
            return 1;
        pattern = answer;
        std::free(answer);
    }
    if (pattern.empty())
        return 1;
    dir_window& w = cur_win();
    for (int i = 0; i < w.count; ++i) {
        file_entry& e = w.entries[static_cast<std::size_t>(i)];
        if (!entry_is_marked(e) && !entry_is_dir(e) && pattern_match(pattern.c_str(), e.name.c_str()))
            set_mark(e, true);
    }
    draw_info_line();
    return 3;
}
