// The file manager's screen: header lines, the windows' lists, the
// function-key line, the file information line, colours.
//
// An entry's slot: on screens of 80 columns and more a leading blank, then
// the entry line, then a trailing blank.  The entry line is one column wider
// than the text buffer of the traditional layout (slot width - 3, plus 1
// below 79 columns), so that 80 columns in 2-column mode show the mark, the
// name, the size and the date.
//
// Names are written with control and stray high bytes made visible, so a
// name can never move the cursor or change the terminal's state.
#include "browser/screen.h"

#include <algorithm>
#include <cstring>

#include "base/program.h"
#include "browser/clock.h"
#include "browser/tree_view.h"
#include "config/config.h"
#include "format/format.h"
#include "format/path_syntax.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "fs/stream.h"
#include "host/clock.h"
#include "locale/catalog.h"
#include "term/terminal.h"

// The drawing code works from this state. column_mode entries stand side by side in a window, and
// header_lines is the row where window 0 starts. After either header_lines or the screen size
// changes, layout_windows must run again, because window_top adds up the heights it stored.
int column_mode = 2;
int header_lines = 3;
// Columns by which the highlighted entry's name is scrolled left. draw_entry_in applies it only in
// the current window.
int name_shift = 0;
// Set by entry_position and read when the cursor is placed, so an entry's position must be
// computed before place_cursor is called.
int cursor_x = 0;
int cursor_y = 0;
// A fixed cursor position that wins over cursor_x and cursor_y, but only while both values are
// zero or more.
int override_x = -1;
int override_y = -1;

const char* const default_function_labels[function_label_count] = {
    "Logdir", "eXec", "Copy",  "Delete", "Rename", "Sort",  "Find",  "Tree",   "Editor", "Unpack",
    "Attr",   "Info", "Move",  "rmDir",  "mKdir",  "sHell", "Write", "Backup", "View",   "Pack",
};
// The labels draw_function_line shows, indexed by key from 0. They are empty strings until
// copy_function_labels fills them, and calling that again overwrites labels changed since.
std::string function_labels[function_label_count];

void copy_function_labels()
{
    for (int i = 0; i < function_label_count; ++i)
        function_labels[i] = default_function_labels[i];
}

namespace {

// One digit per colour class, 0 to 10. class_color falls back on it position by position, so it
// must keep a digit for each class that function lets through.
constexpr char default_palette[] = "89624351888";

bool colors_on() { return config.ansicolor != 0; }
bool wide_screen() { return n_columns >= 80; }
int lead_blank() { return wide_screen() ? 1 : 0; }
int page_digits() { return config.widedigit ? 4 : 2; }
int count_digits() { return config.widedigit ? 5 : 4; }

// The text after a message's three-byte hot-key prefix ("N: Name").
const char* without_prefix(const char* message)
{
    // The length test keeps the pointer inside the string; a message of fewer than three bytes is
    // returned whole.
    return std::strlen(message) >= 3 ? message + 3 : message;
}

// TEXT cut to COLUMNS display columns, control bytes made visible.
void put_limited(const char* text, int columns)
{
    // Callers subtract label widths from the screen width, so on a narrow screen the remaining
    // room can be zero or negative.
    if (columns <= 0 || !text)
        return;
    int used = 0;
    std::size_t bytes = cut_columns(text, columns, &used);
    std::string part(text, bytes);
    term_printf("%^s", part.c_str());
}

void put_label(int column, int row, const char* label)
{
    locate(column, row);
    put_attr(label, 1);
}

void clear_row(int row)
{
    locate(0, row);
    put_cap(CAP_CLEAR_EOL);
}

// A colour number as the terminal gets it: 0-7, or -1 for the terminal's
// own (default) colour.  8 is the normal foreground, 9 no background.
int resolve_color(int color, bool background)
{
    // Digit 8 depends on the colour setting: black text when ansicolor is 3, white otherwise.
    // Digit 9 gives black only for a background with ansicolor 2; in other cases it becomes -1,
    // the terminal's own colour.
    if (color == 8)
        return config.ansicolor == 3 ? COLOR_BLACK : COLOR_WHITE;
    if (color == 9)
        return background && config.ansicolor == 2 ? COLOR_BLACK : -1;
    return color >= 0 && color <= 7 ? color : -1;
}

void put_foreground(int color)
{
    // The colour capability takes a number, so the default colour, -1, needs its own sequence: SGR
    // 39 for the foreground here and 49 for the background below.
    if (color < 0)
        put_cap_printf("\x1b[39m", 1);
    else
        put_cap_args(CAP_FOREGROUND, color, 0, 1);
}

void put_background(int color)
{
    if (color < 0)
        put_cap_printf("\x1b[49m", 1);
    else
        put_cap_args(CAP_BACKGROUND, color, 0, 1);
}

int list_background() { return resolve_color(class_color(1), true); }

// The reversed form of a colour (change_color's rule); the terminal's
// default colour reverses as standout.
void put_reversed(int color)
{
    if (color < 0)
        put_cap(CAP_REVERSE);
    else
        change_color(color, 1);
}

void put_blank_in_background()
{
    if (colors_on())
        put_background(list_background());
    put_char(' ');
}

// Position of entry `index` of window `w`: column and row on the screen.
void slot_position(int w, int index, int* x, int* y)
{
    // Entries run down a column first, then on to the next. With two columns, a height of 20 and
    // 80 screen columns, a page holds 40: index 65 is place 25 on its page, so x is 40 and y is
    // five rows below the window's top. A height of zero counts as 1 to keep the divisions valid.
    const dir_window& win = windows[w];
    int height = win.height > 0 ? win.height : 1;
    int per_page = column_mode * height;
    int p = index % per_page;
    *x = (p / height) * slot_width();
    *y = window_top(w) + p % height;
}

// The name as shown: shifted left by `shift` columns (whole characters).
const char* shifted_name(const char* name, int shift)
{
    // Stops at the end of the name, so too large a shift gives an empty string. A wide character
    // that straddles the limit is skipped whole, and the name may then move one column more than
    // asked.
    int skipped = 0;
    while (*name && skipped < shift) {
        int bytes, columns;
        char_width(name, 0, &bytes, &columns);
        name += bytes;
        skipped += columns;
    }
    return name;
}

// Returns 0 for no mark. The type bits decide first; the directory flag is consulted only for
// types the switch does not name.
char type_mark(const file_entry& e)
{
    switch (e.st_mode & fs::mode_type) {
    case fs::mode_dir:
        return '/';
    case fs::mode_link:
        return '@';
    case fs::mode_socket:
        return '=';
    case fs::mode_fifo:
        return '|';
    case fs::mode_file:
        return (e.st_mode & 0111) ? '*' : 0;
    default:
        return entry_is_dir(e) ? '/' : 0;
    }
}

// The visible part of a name field: `width` columns, "^" forms counted.
void append_name_field(std::string& line, const file_entry& e, int width, int shift, int dispflags)
{
    // Cuts the name, then adds the type mark only if the whole shifted name fits with a column to
    // spare, and pads to exactly `width`. An executable "notes" in a field of 10 gives "notes*"
    // and four blanks. The columns after the name depend on this fixed width.
    const char* name = shifted_name(e.name.c_str(), shift);
    int used = 0;
    std::size_t bytes = cut_columns(name, width, &used);
    std::string part(name, bytes);
    std::string shown;
    format_string(shown, "%^s", part.c_str());
    line += shown;
    if ((dispflags & display_filetype) && !entry_is_placeholder(e) && entry_has_status(e) && used < width &&
        string_width(name) <= width) {
        if (char mark = type_mark(e)) {
            line += mark;
            ++used;
        }
    }
    if (used < width)
        line.append(static_cast<std::size_t>(width - used), ' ');
}

void draw_entry_in(int w, int index, int highlight)
{
    const dir_window& win = windows[w];
    // Tested against entries.size() rather than count, because an empty list still has its
    // placeholder in entries[0] and that has to be drawn.
    if (index < 0 || index >= static_cast<int>(win.entries.size()))
        return;
    const file_entry& e = win.entries[static_cast<std::size_t>(index)];
    int x, y;
    slot_position(w, index, &x, &y);
    int line_width = entry_line_width();
    int nw = name_width();
    std::string line;
    line += entry_is_marked(e) ? '*' : ' ';
    bool shift_this = highlight && w == current_window;
    append_name_field(line, e, nw, shift_this ? name_shift : 0, win.dispflags);
    // Room left after the mark column and the name. On 80 columns in 2-column mode the line is 38
    // wide; with a 12-column name field 25 remain, which the size (10) and the date (15) use up
    // exactly. In 1-column mode the seconds and the mode string take 9 more.
    int room = line_width - 1 - nw;
    // Without a status the time, size and mode fields hold nothing to show, so they are skipped
    // and the entry takes the short path below.
    bool has_status = entry_has_status(e) && !entry_is_placeholder(e);
    host::local_time t{};
    if (has_status)
        host::local_time_of(e.st_mtim, &t);
    if (has_status && column_mode < 5 && room >= 10) {
        std::string size;
        if (entry_is_dir(e))
            size = "    <DIR>";
        else if (config.sizeunit)
            format_string(size, "%>*qd", 9, e.st_size);
        else
            format_string(size, "%<*qd", 9, e.st_size);
        line += ' ';
        line += size;
        room -= 10;
        if (column_mode < 3 && room >= 15) {
            std::string date;
            format_string(date, " %02d-%02d-%02d %2d:%02d", t.year % 100, t.month, t.day, t.hour, t.minute);
            line += date;
            room -= 15;
            if (column_mode == 1 && room >= 9) {
                char mode[8];
                std::string tail;
                format_string(tail, ":%02d %s", t.second, mode_string(e.st_mode, mode));
                line += tail;
                room -= 9;
            }
        }
    }
    bool colors = colors_on();
    locate(x, y);
    if (wide_screen())
        put_blank_in_background();
    if (!has_status) {
        // Only the name; the rest of the slot stays as it is.
        if (colors)
            put_cap(CAP_ATTR_OFF);
        if (highlight)
            put_cap(CAP_STANDOUT_ON);
        term_write(line.data(), line.size());
        if (highlight)
            put_cap(CAP_STANDOUT_OFF);
        return;
    }
    // Pads to the full line width, so that the highlight or colour covers the whole slot and no
    // text of an earlier entry remains.
    if (room > 0)
        line.append(static_cast<std::size_t>(room), ' ');
    if (colors) {
        int color = resolve_color(class_color(entry_color_class(e)), false);
        if (highlight) {
            put_reversed(color);
        } else {
            put_foreground(color);
            put_background(list_background());
        }
        term_write(line.data(), line.size());
        // Attributes are switched off first so that the trailing blank gets the list background
        // and not the entry's reversed colours, and again afterwards so that the background does
        // not run into what is written next.
        put_cap(CAP_ATTR_OFF);
        put_blank_in_background();
        put_cap(CAP_ATTR_OFF);
    } else {
        if (highlight)
            put_cap(CAP_STANDOUT_ON);
        term_write(line.data(), line.size());
        if (highlight)
            put_cap(CAP_STANDOUT_OFF);
        put_char(' ');
    }
}

void format_count(std::string& out, const char* format, int width, int64_t value)
{
    format_string(out, format, width, value);
}

// The drive's total and free bytes for ".", false when unknown.
bool drive_space(int64_t* total, int64_t* free, long* bytes)
{
    // A block size of zero or less counts as unknown, because draw_space_field divides by it.
    if (system_free_space(path_drive(current_dir), total, free, bytes) < 0 || *bytes <= 0)
        return false;
    return true;
}

void draw_space_field(int64_t bytes, long block, bool known, int width)
{
    // An unknown size is passed on as -1 blocks, which draw_drive_size prints as "?". The test
    // also keeps the division away from a zero block size.
    if (!known)
        draw_drive_size(-1, 1, width);
    else
        draw_drive_size(bytes / block, block, width);
}

// The sort name, cut to the 15 columns before "Find:".
void draw_sort_name(const dir_window& w)
{
    std::string text;
    // Keys 1 to 5 map to messages 19 to 23, and the reverse bit chooses between messages 26 and
    // 27. A sort value of 12 is 8 + 4, so it shows message 22 with message 27 in parentheses.
    // Precede mode replaces the whole text.
    int key = w.sort & sort_key_mask;
    if (precede_mode)
        text = get_message(28);
    else if (key == 0 || key > 5)
        text = without_prefix(get_message(24));
    else
        format_string(text, "%k(%k)", without_prefix(get_message(18 + key)),
                      without_prefix(get_message((w.sort & sort_reverse) ? 27 : 26)));
    // Its field runs to "Find:", one blank before it always left.
    put_limited(text.c_str(), 14);
}

int listed_files()
{
    // Counted afresh from the list at each call. Directories and special files are left out, so
    // the number can be lower than w.count.
    const dir_window& w = cur_win();
    int n = 0;
    for (int i = 0; i < w.count && i < static_cast<int>(w.entries.size()); ++i)
        if (entry_is_file(w.entries[static_cast<std::size_t>(i)]))
            ++n;
    return n;
}

// When this holds, draw_traditional_lines fills rows 1 to 3, and draw_size_line and draw_path_line
// return at once so as not to overwrite them. update_header_lines tests the same 80-column limit,
// and the two must stay in step.
bool traditional() { return config.tradlayout && wide_screen(); }

// The path line's label and text: the directory, or while the window
// browses an archive the archive's path with the directory inside it.
const char* path_line(const dir_window& w, std::string& text, bool traditional_form)
{
    // Returns the label and leaves the path in `text`. Browse levels are tested before the archive
    // form, since in_archive is true for both. An archive a.zip in C:\work with docs open inside
    // it reads C:\work\a.zip:docs.
    if (!in_archive(w)) {
        text = current_dir;
        return traditional_form ? "Path=" : "Path:";
    }
    if (w.archive.browse_levels > 0) {
        text = w.archive.archive_label;  // the names chosen, joined by ">"
        return traditional_form ? "Browse=" : "Browse:";
    }
    text = w.archive.archive_label.empty() ? std::string(current_dir) : w.archive.archive_label;
    if (w.archive.archive_label.empty()) {
        // The separator is added only when missing, so a root directory does not end up with two.
        if (!text.empty() && !ends_with_separator(text))
            text += '\\';
        text += w.archive.archive_name;
    }
    text += ':';
    text += w.archive.archive_path;
    return traditional_form ? "Arch=" : "Arch:";
}

void draw_traditional_lines()
{
    const dir_window& w = cur_win();
    int p = page_digits(), m = count_digits();
    int gap = config.widedigit ? 1 : 3;
    int per = std::max(1, column_mode * std::max(1, w.height));
    clear_row(1);
    put_label(2, 1, "Page:");
    // The last page comes from count - 1, so a full page does not open another: with 40 to a page,
    // 40 entries make one page and 41 make two. Raising the count to at least 1 makes an empty
    // list show page 1 of 1.
    term_printf("%<*d/%<*d", p, w.cursor / per + 1, p, (std::max(w.count, 1) - 1) / per + 1);
    int64_t total = 0, free = 0;
    long bytes = 0;
    bool known = drive_space(&total, &free, &bytes);
    put_label(2 * p + 8 + gap, 1, "Total:");
    draw_space_field(total, bytes, known, 14);
    put_label(38, 1, "Used:");
    draw_space_field(total - free, bytes, known, 13);
    put_label(2 * p + 46 + 3 * gap, 1, "Free:");
    draw_space_field(free, bytes, known, 14);

    const char* size_format = config.sizeunit ? "%>'*qd" : "%<'*qd";
    clear_row(2);
    std::string path;
    const char* label = path_line(w, path, true);
    put_label(2, 2, label);
    // "Path=" ends before column 7, so this limit stops the path exactly where the marked count
    // begins.
    put_limited(path.c_str(), n_columns - m - 28);
    locate(n_columns - m - 21, 2);
    term_printf("%<*d", m, marked_count);
    put_attr("Marked", 1);
    std::string text;
    format_count(text, size_format, 13, marked_bytes);
    put_string(text.c_str());

    clear_row(3);
    put_label(2, 3, "Info:");
    locate(n_columns - m - 21, 3);
    term_printf("%<*d", m, listed_files());
    put_attr("Files ", 1);
    format_count(text, size_format, 13, total_bytes);
    put_string(text.c_str());
}

}  // namespace

// ---- settings and geometry --------------------------------------------------

void update_header_lines()
{
    // The title plus three lines when the size line or the traditional layout is on, otherwise the
    // title plus two.
    header_lines = (config.sizeinfo || (config.tradlayout && n_columns >= 80)) ? 4 : 3;
}

int slot_width()
{
    // A 79-column screen is laid out as if it had 80, giving slots of 40 in 2-column mode.
    int columns = n_columns + (n_columns == 79 ? 1 : 0);
    return columns / (column_mode > 0 ? column_mode : 1);
}

int entry_line_width()
{
    return slot_width() - 3 + (n_columns < 79 ? 1 : 0) + 1;
}

int name_width()
{
    // Tries the fields from the fullest set down and keeps the first that leaves the name at least
    // minfilename columns. The amounts match what draw_entry_in appends: 10 for the size, 15 for
    // the date, 9 for seconds and mode. On 80 columns in 3-column mode w is 23, so the name gets
    // 13 and the size is shown, or all 23 if the minimum is above 13. A changed field width must
    // be changed in both places.
    int w = slot_width() - 3 + (n_columns < 79 ? 1 : 0);
    int minimum = config.minfilename;
    if (column_mode == 1 && w - 34 >= minimum)
        return w - 34;
    if (column_mode <= 2 && w - 25 >= minimum)
        return w - 25;
    if (column_mode <= 3 && w - 10 >= minimum)
        return w - 10;
    return w;
}

int window_top(int w)
{
    // Each window above adds its height and one separator line, so the result is right only after
    // layout_windows has set the heights.
    int top = header_lines;
    for (int i = 0; i < w && i < max_windows; ++i)
        top += windows[i].height + 1;
    return top;
}

int page_size(int w)
{
    return column_mode * std::max(1, windows[w].height);
}

int page_of(int w, int index)
{
    return index / page_size(w);
}

void layout_windows()
{
    // Two rows go to the function line and the file information line, and each window gives up one
    // more for the line below it. With 24 lines, 3 header lines and two windows, 19 are available:
    // the first window gets 8 and the last 9. The last takes the remainder, so the pushed line
    // lands just below it, at row 21.
    int available = n_lines - header_lines - 2;
    int count = std::clamp(window_count, 1, max_windows);
    int h = available / count - 1;
    // Runs over all slots, not just the open windows, so that closed ones get height 0 and
    // draw_window skips them.
    for (int i = 0; i < max_windows; ++i) {
        if (i >= count)
            windows[i].height = 0;
        else if (i < count - 1)
            windows[i].height = h;
        else
            windows[i].height = available - 1 - (count - 1) * (h + 1);
    }
}

int entry_position(int index)
{
    // Only records the position; place_cursor does the move. On wide screens x steps over the
    // leading blank so that the cursor stands on the entry line.
    slot_position(current_window, index, &cursor_x, &cursor_y);
    if (wide_screen())
        ++cursor_x;
    return slot_width();
}

// ---- modes and colours --------------------------------------------------------

char* mode_string(unsigned mode, char* buffer)
{
    // Writes five characters and a terminator, so the buffer needs at least 6 bytes. Only the
    // owner's bits are shown: a directory with 0755 and no archive bit gives "drwx-". The buffer
    // is returned so that the call can stand inside an argument list.
    char type = '-';
    switch (mode & fs::mode_type) {
    case fs::mode_dir: type = 'd'; break;
    case fs::mode_link: type = 'l'; break;
    case fs::mode_block: type = 'b'; break;
    case fs::mode_char: type = 'c'; break;
    case fs::mode_fifo: type = 'p'; break;
    case fs::mode_socket: type = 's'; break;
    default: break;
    }
    buffer[0] = type;
    buffer[1] = (mode & 0400) ? 'r' : '-';
    buffer[2] = (mode & 0200) ? 'w' : '-';
    buffer[3] = (mode & 0100) ? 'x' : '-';
    buffer[4] = (mode & fs::mode_archive) ? 'a' : '-';
    buffer[5] = '\0';
    return buffer;
}

int entry_color_class(const file_entry& e)
{
    // Order matters: missing read or write permission outranks the type, so a directory its owner
    // cannot write gets class 3 and not 2. The executable class is reached only by entries that
    // match none of the types.
    if (!(e.flags & entry_readable))
        return 4;
    if (!(e.flags & entry_writable))
        return 3;
    switch (e.st_mode & fs::mode_type) {
    case fs::mode_dir: return 2;
    case fs::mode_link: return 5;
    case fs::mode_socket: return 6;
    case fs::mode_fifo: return 7;
    case fs::mode_block: return 8;
    case fs::mode_char: return 9;
    default: break;
    }
    if (entry_is_dir(e))
        return 2;
    if (e.flags & entry_executable)
        return 10;
    return 0;
}

int class_color(int color_class)
{
    if (color_class < 0 || color_class > 10)
        return 8;
    const std::string& palette = config.ansipalette;
    // A short palette or a character that is not a digit falls back on the default for that class
    // alone. A palette of "123" sets classes 0 to 2 and leaves 3 to 10 at their defaults.
    char digit = static_cast<std::size_t>(color_class) < palette.size() ? palette[static_cast<std::size_t>(color_class)] : 0;
    if (digit < '0' || digit > '9')
        digit = default_palette[color_class];
    return digit - '0';
}

void set_class_color(int color_class, bool reverse)
{
    // Class 1 is the list background, so it is resolved by the background rule even when it is
    // used here as a foreground.
    int color = resolve_color(class_color(color_class), color_class == 1);
    if (reverse) {
        put_reversed(color);
    } else {
        put_foreground(color);
        put_background(list_background());
    }
}

// ---- drawing ----------------------------------------------------------------------

void draw_entry(const file_entry*, int index, int highlight)
{
    draw_entry_in(current_window, index, highlight);
}

void draw_window(int w)
{
    const dir_window& win = windows[w];
    if (win.height <= 0)
        return;
    int per_page = page_size(w);
    // Rounds the cursor down to the start of its page: with 40 to a page, a cursor at 45 starts
    // the window at entry 40.
    int first = (win.cursor / per_page) * per_page;
    int top = window_top(w);
    // An empty list still counts as one entry, so its placeholder is drawn.
    int shown = std::max(win.count, win.entries.empty() ? 0 : 1);
    bool colors = colors_on();
    for (int r = 0; r < win.height; ++r) {
        locate(0, top + r);
        if (colors) {
            put_cap(CAP_ATTR_OFF);
            put_background(list_background());
        }
        // The row is cleared before its entries are drawn, because an entry without a status
        // writes only its name field and would leave old size and date text beside it.
        put_cap(CAP_CLEAR_EOL);
        for (int c = 0; c < column_mode; ++c) {
            int index = first + c * win.height + r;
            // Indexes grow from column to column, so once one is past the list the rest of the row
            // is too.
            if (index >= shown)
                break;
            draw_entry_in(w, index, w == current_window && index == win.cursor);
        }
    }
    if (colors)
        put_cap(CAP_ATTR_OFF);
}

void draw_pushed_line()
{
    int row = n_lines - 3;
    bool colors = colors_on();
    locate(0, row);
    if (colors) {
        put_cap(CAP_ATTR_OFF);
        put_reversed(resolve_color(class_color(1), true));
    }
    put_cap(CAP_CLEAR_EOL);
    // The line is split into five equal parts, one for each possible pushed entry, and a name is
    // cut to two columns less than its part so that neighbours stay apart.
    int part = n_columns / 5;
    int written = 0;  // columns written so far on the line
    for (int k = 0; k < pushed_count && k < max_pushed; ++k) {
        int column = k * part + 1;
        const file_entry& e = pushed[k];
        // With ansicolor 2 the gap before a name is painted with real blanks instead of relying on
        // the clear above. Requiring column > written also keeps the blank count from going
        // negative.
        if (colors && config.ansicolor == 2 && column > written) {
            locate(written, row);
            put_reversed(resolve_color(class_color(1), true));
            term_write(std::string(static_cast<std::size_t>(column - written), ' ').data(),
                       static_cast<std::size_t>(column - written));
        }
        locate(column, row);
        if (colors)
            put_reversed(resolve_color(class_color(entry_color_class(e)), false));
        else
            put_cap(CAP_STANDOUT_ON);
        int used = 0;
        std::size_t bytes = cut_columns(e.name.c_str(), part - 2, &used);
        std::string name(e.name, 0, bytes);
        term_printf("%^s", name.c_str());
        if (colors)
            put_cap(CAP_ATTR_OFF);
        else
            put_cap(CAP_STANDOUT_OFF);
        written = column + string_width(name.c_str());
    }
    if (colors) {
        if (written < n_columns) {
            locate(written, row);
            put_reversed(resolve_color(class_color(1), true));
            int blanks = n_columns - written - (row == n_lines - 1 ? 1 : 0);
            term_write(std::string(static_cast<std::size_t>(std::max(blanks, 0)), ' ').data(),
                       static_cast<std::size_t>(std::max(blanks, 0)));
        }
        put_cap(CAP_ATTR_OFF);
    }
}

void draw_separators()
{
    std::string line = " " + std::string(static_cast<std::size_t>(std::max(n_columns - 2, 0)), '-');
    // Stops before the last window, whose lower edge is the pushed line.
    for (int w = 0; w < window_count - 1; ++w) {
        locate(0, window_top(w) + windows[w].height);
        put_cap(CAP_CLEAR_EOL);
        term_write(line.data(), line.size());
    }
    draw_pushed_line();
}

void draw_function_line()
{
    int row = n_lines - 2;
    int layout = config.funclayout;
    int keys, group;
    if (layout == 0) {
        keys = 10;
        group = 5;
    } else {
        // The setting packs two numbers: 1205 means 12 keys in groups of 5. The clamp to 20 keeps
        // k inside the label array, and a group size that is zero or too large turns into one
        // single group.
        keys = layout / 100;
        group = layout % 100;
        if (keys < 0)
            keys = 10;
        keys = std::clamp(keys, 10, 20);
        if (group <= 0 || group > keys)
            group = keys;
    }
    int g = n_columns < 58 ? 0 : n_columns < 78 ? 1 : n_columns < 79 ? 2 : 3;
    if (keys > 10)
        g = 1;
    int usable = n_columns >= 80 ? n_columns - 1 : n_columns;
    // One column between keys and g more between groups. On 80 columns with 10 keys in groups of
    // 5, g is 3, the separators take 12, and (79 - 4 - 12) / 10 gives fields of 6. The 4 columns
    // set aside on the left hold the mode letters, which is why x0 is never below 4.
    int separators = (keys - 1) + g * ((keys - 1) / group);
    int field = (usable - 4 - separators) / keys;
    int x0 = std::max(4, (n_columns - field * keys - separators) / 2);
    clear_row(row);
    const dir_window& w = cur_win();
    char modes[4] = {
        (w.dispflags & display_symlink) && !in_archive(w) ? 'S' : ' ',
        (w.dispflags & display_filetype) ? 'T' : ' ',
        (w.dispflags & display_hide_dots) ? 'H' : ' ',
        '\0',
    };
    locate(0, row);
    term_write(modes, 3);
    // On a screen too narrow for labels the mode letters are still shown.
    if (field <= 0)
        return;
    for (int k = 0; k < keys; ++k) {
        locate(x0 + (k / group) * g + (field + 1) * k, row);
        const std::string& label = function_labels[k];
        int used = 0;
        std::size_t bytes = cut_columns(label.c_str(), field, &used);
        // Centres the label with the odd blank on the left: in a field of 6, "Write" gets one
        // blank before it and none after.
        std::string text(static_cast<std::size_t>((field - used + 1) / 2), ' ');
        std::string cut(label, 0, bytes);
        std::string shown;
        format_string(shown, "%^s", cut.c_str());
        text += shown;
        int width = (field - used + 1) / 2 + used;
        if (width < field)
            text.append(static_cast<std::size_t>(field - width), ' ');
        put_attr(text.c_str(), 1);
    }
}

void draw_drive_size(int64_t blocks, long block_bytes, int width)
{
    if (blocks < 0) {
        term_printf("%*s", width, "?");
        return;
    }
    int64_t bytes = blocks * block_bytes;
    // Exact bytes are shown only up to 0x7FFFFFFF and only when the grouped digits plus the 6
    // columns of " bytes" fit the field; otherwise the value falls through to Kbytes.
    if (bytes <= 0x7FFFFFFF) {
        int digits = format_stream(nullptr, "%'qd", bytes);
        if (digits + 6 <= width) {
            term_printf("%<'*qd%s", width - 6, bytes, " bytes");
            return;
        }
    }
    int64_t kbytes = blocks * (block_bytes / 1024 > 0 ? block_bytes / 1024 : 1);
    // Blocks smaller than 1024 bytes hold no whole Kbyte, so the total is divided instead: 10
    // blocks of 512 bytes give 5.
    if (block_bytes < 1024)
        kbytes = bytes / 1024;
    term_printf("%<>'*qd", width, kbytes);
}

void draw_size_line()
{
    if (!config.sizeinfo || traditional() || !current_dir[0])
        return;
    int b = lead_blank();
    clear_row(1);
    put_label(b, 1, "Size:");
    if (config.sizeunit)
        term_printf("%>'*qd/%>'*qd", 14, marked_bytes, 14, total_bytes);
    else
        term_printf("%<'*qd/%<'*qd", 14, marked_bytes, 14, total_bytes);
    // The limits follow from the columns: the total field ends at column 57 and the free field at
    // 78, so each is left out on screens that cannot hold it.
    if (n_columns < 58)
        return;
    int64_t total = 0, free = 0;
    long bytes = 0;
    bool known = drive_space(&total, &free, &bytes);
    put_label(b + 36, 1, "Total:");
    draw_space_field(total, bytes, known, 15);
    if (n_columns >= 78) {
        put_label(b + 58, 1, "Free:");
        draw_space_field(free, bytes, known, 15);
    }
}

void draw_info_line()
{
    if (traditional()) {
        draw_traditional_lines();
        return;
    }
    const dir_window& w = cur_win();
    int row = config.sizeinfo ? 2 : 1;
    int b = lead_blank();
    int p = page_digits(), m = count_digits();
    int per = std::max(1, column_mode * std::max(1, w.height));
    clear_row(row);
    put_label(b, row, "Page:");
    term_printf("%<*d/%<*d", p, w.cursor / per + 1, p, (std::max(w.count, 1) - 1) / per + 1);
    put_label(b + 7 + 2 * p, row, "Mark:");
    term_printf("%<*d/%<*d", m, marked_count, m, w.count);
    // "Page:" and "Mark:" with their numbers and blanks take 14 + 2p + 2m columns. The sort field
    // takes 20 more, and below 58 columns it is dropped and "Find:" moves into its place.
    int find_column = b + 14 + 2 * p + 2 * m;
    if (n_columns >= 58) {
        put_label(find_column, row, "Sort:");
        draw_sort_name(w);
        find_column += 20;
    }
    put_label(find_column, row, "Find:");
    if (!w.find_mask.empty())
        put_limited(w.find_mask.c_str(), n_columns - find_column - 5);
}

void draw_path_line()
{
    if (traditional())
        return;
    int row = config.sizeinfo ? 3 : 2;
    int b = lead_blank();
    clear_row(row);
    std::string path;
    const char* label = path_line(cur_win(), path, false);
    put_label(b, row, label);
    put_limited(path.c_str(), n_columns - b - 5);
}

void draw_file_info()
{
    const dir_window& w = cur_win();
    int row = n_lines - 1;
    clear_row(row);
    if (w.count == 0 || w.cursor < 0 || w.cursor >= static_cast<int>(w.entries.size()))
        return;
    const file_entry& e = w.entries[static_cast<std::size_t>(w.cursor)];
    // In precede mode the status may not have been read yet; the line then stays blank until
    // redraw_precede_entry draws it.
    if (!entry_has_status(e))
        return;
    char mode[8];
    host::local_time t{};
    host::local_time_of(e.st_mtim, &t);
    std::string text;
    format_string(text, traditional() ? "%s %<*d %02d-%02d-%02d %2d:%02d " : "%s %<*d %02d-%02d-%02d %02d:%02d ",
                  mode_string(e.st_mode, mode), 3, e.st_nlink, t.year % 100, t.month, t.day, t.hour, t.minute);
    locate(0, row);
    term_write(text.data(), text.size());
    // The last column is left free: writing it would scroll the screen.
    put_limited(e.name.c_str(), n_columns - 1 - string_width(text.c_str()));
}

void redraw_screen(int mode)
{
    dir_window& w = cur_win();
    if (w.entries.empty())
        return;
    if (colors_on())
        put_cap(CAP_ATTR_OFF);
    // A positive mode draws everything, zero leaves out the title, function and file information
    // lines, and a negative one refreshes only the header lines and the pushed line.
    if (mode > 0) {
        draw_title_line();
        draw_function_line();
        draw_file_info();
    }
    draw_size_line();
    draw_info_line();
    draw_pushed_line();
    draw_path_line();
    if (mode >= 0) {
        draw_separators();
        for (int i = 0; i < window_count; ++i)
            if (i == current_window && !w.tree_path.empty())
                redraw_tree_view();  // the tree view shows in place of the list
            else
                draw_window(i);
    }
    if (!w.tree_path.empty()) {
        term_flush();  // the tree view keeps the cursor on its own row
        return;
    }
    entry_position(w.cursor);
    place_cursor();
}

void redraw_cursor_move(int old_cursor)
{
    dir_window& w = cur_win();
    if (w.entries.empty())
        return;
    // w.cursor must already hold the new position. A move to another page redraws the window and
    // the info line with its page number; within a page only the two slots change, the old one
    // first without its highlight.
    if (old_cursor < 0 || old_cursor >= static_cast<int>(w.entries.size()) ||
        page_of(current_window, old_cursor) != page_of(current_window, w.cursor)) {
        draw_window(current_window);
        draw_info_line();
    } else {
        if (old_cursor != w.cursor)
            draw_entry_in(current_window, old_cursor, 0);
        draw_entry_in(current_window, w.cursor, 1);
    }
    draw_file_info();
    entry_position(w.cursor);
    // Moves the cursor as place_cursor does, but does not flush the output.
    if (override_x >= 0 && override_y >= 0)
        locate(override_x, override_y);
    else
        locate(cursor_x, cursor_y);
}

void place_cursor()
{
    if (override_x >= 0 && override_y >= 0)
        locate(override_x, override_y);
    else
        locate(cursor_x, cursor_y);
    term_flush();
}

void redraw_precede_entry(int index)
{
    // Nothing is drawn while a full redraw is pending, as that will show the new status anyway,
    // nor for an entry on a page that is not visible. The totals on screen wait for a later redraw
    // in both cases.
    if (redraw_request || page_of(current_window, index) != page_of(current_window, cur_win().cursor))
        return;
    draw_entry_in(current_window, index, index == cur_win().cursor);
    if (index == cur_win().cursor)
        draw_file_info();
    draw_size_line();
    draw_info_line();
    place_cursor();
}

void redraw_everything()
{
    // Cleared before drawing starts, so a request raised during the drawing is not lost.
    redraw_request = 0;
    put_cap(CAP_ATTR_OFF);
    put_cap(CAP_CLEAR_SCREEN);
    // redraw_screen returns without output when no list has been read, so the title is drawn and
    // flushed here.
    if (cur_win().entries.empty()) {
        draw_title_line();
        term_flush();
        return;
    }
    redraw_screen(1);
}
