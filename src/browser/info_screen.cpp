// The pages of the full-window displays (shared with the help screen) and
// the file-system information screen: how the program reaches the file
// system, its root and type, its size, use and free space, its block size
// and file slots.
#include "browser/info_screen.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/dir_list.h"
#include "browser/screen.h"
#include "format/format.h"
#include "fs/fs_info.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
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

bool window_page_full(int row) { return row >= cur_win().height && row > 1; }

namespace {

// The display being paged: how its pages are drawn, the first entry of the
// page shown, and the screen's own reaction to a change of size.
struct {
    window_page_drawer draw = nullptr;
    int first = 0;
    int next = 0;
    void (*kept_resized)() = nullptr;
} paged;

int draw_paged()
{
    int row = paged.draw(paged.first, &paged.next);
    for (int r = row; r < cur_win().height; ++r)
        locate_window_row(r, true);
    return row;
}

void paged_screen_resized()
{
    if (paged.kept_resized)
        paged.kept_resized();
    else
        check_screen_size(0, 0);
    draw_paged();
}

}  // namespace

void show_window_pages(int count, window_page_drawer draw_page)
{
    paged.draw = draw_page;
    paged.kept_resized = editor_hooks.screen_resized;
    editor_hooks.screen_resized = paged_screen_resized;
    for (paged.first = 0; paged.first < count; paged.first = paged.next) {
        if (draw_paged() <= 1)
            break;
        show_warning(nullptr, 2, 0);
    }
    editor_hooks.screen_resized = paged.kept_resized;
}

namespace {

int label_column() { return n_columns / 2 - 20; }
int value_column() { return n_columns / 2 + 2; }

// The lines of the information screen: each one's label and value text.
struct info_line {
    int label;
    std::string text;
};
std::vector<info_line> info_lines;

// A number and its unit; "?" when the number is unknown.
std::string number_text(bool known, int64_t value, const char* unit)
{
    std::string text;
    if (known)
        format_string(text, "%<'*qd %k", 26, value, unit);
    else
        format_string(text, "%*s %k", 26, "?", unit);
    return text;
}

// The lines from FIRST on: each its label, then the value cut to the rest
// of the line.
int draw_info_page(int first, int* next)
{
    int row = begin_window_page();
    int i = first;
    for (; i < static_cast<int>(info_lines.size()) && !window_page_full(row); ++i, ++row) {
        const info_line& line = info_lines[static_cast<std::size_t>(i)];
        locate_window_row(row, true);
        locate(label_column(), window_top(current_window) + row);
        term_printf("%-20.20k", get_message(line.label));
        locate(value_column(), window_top(current_window) + row);
        std::string value;
        format_string(value, "%.*k", n_columns - value_column() - 1, line.text.c_str());
        put_string(value.c_str());
    }
    *next = i;
    return row;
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
    bool counted = known && space.free_blocks >= 0;
    info_lines = {
        {101, mount.fs_name},
        {102, mount.root},
        {103, mount.type},
        {104, number_text(known, blocks_to_kbytes(space.total_blocks, block), "Kbytes")},
        {105, number_text(counted, blocks_to_kbytes(space.total_blocks - space.free_blocks, block), "Kbytes")},
        {106, number_text(counted, blocks_to_kbytes(space.available_blocks, block), "Kbytes")},
        {107, number_text(known, block, "bytes")},
        {108, number_text(known, space.file_count, get_message(109))},
    };
    show_window_pages(static_cast<int>(info_lines.size()), draw_info_page);
    info_lines.clear();
    return 1;
}
