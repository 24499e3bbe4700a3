// The pages of the full-window displays (shared with the help screen) and
// the file-system information screen: how the program reaches the file
// system, its root and type, its size, use and free space, its block size
// and file slots.
#include "browser/info_screen.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "browser/dir_list.h"
#include "browser/screen.h"
#include "format/format.h"
#include "fs/fs_info.h"
#include "lineedit/dialogs.h"
#include "locale/catalog.h"
#include "term/terminal.h"

int begin_window_page()
{
    locate_window_row(0, true);
    return 1;
}

void locate_window_row(int row, bool clear)
{
    locate(0, window_top(current_window) + row);
    if (clear)
        put_cap(CAP_CLEAR_EOL);
}

int check_window_page(int row)
{
    if (row < cur_win().height)
        return row;
    show_warning(nullptr, 2, 0);
    return 1;
}

void end_window_page(int row)
{
    if (row <= 1)
        return;
    for (int r = row; r < cur_win().height; ++r)
        locate_window_row(r, true);
    show_warning(nullptr, 2, 0);
}

namespace {

int label_column() { return n_columns / 2 - 20; }
int value_column() { return n_columns / 2 + 2; }

// One line: its label, then the value text cut to the rest of the line.
int info_text(int row, int label, const char* text)
{
    locate_window_row(row, true);
    locate(label_column(), window_top(current_window) + row);
    term_printf("%-20.20k", get_message(label));
    locate(value_column(), window_top(current_window) + row);
    std::string value;
    format_string(value, "%.*k", n_columns - value_column() - 1, text);
    put_string(value.c_str());
    return check_window_page(row + 1);
}

// One line with a number and its unit; "?" when the number is unknown.
int info_number(int row, int label, bool known, int64_t value, const char* unit)
{
    std::string text;
    if (known)
        format_string(text, "%<'*qd %k", 26, value, unit);
    else
        format_string(text, "%*s %k", 26, "?", unit);
    return info_text(row, label, text.c_str());
}

}  // namespace

int show_fs_info(const char* path)
{
    fs_mount_info mount;
    if (fs_describe(path, &mount) < 0) {
        show_warning(path, 0, errno ? errno : ENOENT);
        return 0;
    }
    fs_space space;
    bool known = fs_info(path, &space, nullptr) == 0;
    int64_t block = space.block_size;
    int row = begin_window_page();
    row = info_text(row, 101, mount.fs_name.c_str());
    row = info_text(row, 102, mount.root.c_str());
    row = info_text(row, 103, mount.type.c_str());
    row = info_number(row, 104, known, blocks_to_kbytes(space.total_blocks, block), "Kbytes");
    bool counted = known && space.free_blocks >= 0;
    row = info_number(row, 105, counted, blocks_to_kbytes(space.total_blocks - space.free_blocks, block), "Kbytes");
    row = info_number(row, 106, counted, blocks_to_kbytes(space.available_blocks, block), "Kbytes");
    row = info_number(row, 107, known, block, "bytes");
    row = info_number(row, 108, known, space.file_count, get_message(109));
    end_window_page(row);
    return 1;
}
