// The attribute dialog: the mode positions (read, write, execute, archive)
// and the date and time of the modification stamp, present and new side by
// side over the current window.
//
// The dialog shows four bits of the mode; a change is applied with every
// other bit left as each file has it, so several files (or a tree) keep
// their own execute, group and other bits.  A date that does not exist (31
// April) is refused like a month 13.
#include <cstring>

#include "browser/screen.h"
#include "commands/file_commands.h"
#include "format/format.h"
#include "host/clock.h"
#include "lineedit/editor.h"
#include "locale/catalog.h"
#include "term/keyboard.h"
#include "term/terminal.h"

namespace {

// An attribute_editor holds one entry's present values and an edited copy, and the code turns the
// difference into an attribute_request without touching a file itself. start_attribute_editor must
// fill it first. attribute_dialog then draws it and passes each key to attribute_editor_key, whose
// answer says whether to redraw, beep or finish. On acceptance attribute_editor_request checks the
// values and builds the request. Row 0 is the mode, 1 the date and 2 the time, and the column
// indexes directly into these bits or into the text.
constexpr unsigned position_bits[4] = {0400, 0200, 0100, 01000};
constexpr char position_letters[4] = {'r', 'w', 'x', 'a'};
constexpr int execute_position = 2;
constexpr int archive_position = 3;
// Together 01700; the remaining permission bits, 06077, are the ones the dialog cannot show.
constexpr unsigned dialog_bits = 0400 | 0200 | 0100 | 01000;

// Keeps the low five bits, so 'L' (0x4C) gives 12, the code the control key sends.
constexpr int ctrl(char letter) { return letter & 0x1F; }

// Mode-only is tested first and wins if both flags are set; with neither, all three rows are open.
bool row_allowed(const attribute_editor& e, int row)
{
    if (e.flags & attributes_mode_only)
        return row == 0;
    if (e.flags & attributes_time_only)
        return row != 0;
    return true;
}

// The mode has four positions, 0 to 3; a date or time text has eight characters, 0 to 7, with
// separators at 2 and 5.
int last_column(int row) { return row == 0 ? 3 : 7; }
bool is_separator(int row, int column) { return row != 0 && (column == 2 || column == 5); }

// Makes the column valid after a change of row. Column 7 of the date becomes 3 in the mode row;
// column 2 of the mode row would land on a separator in the date and becomes 3.
void clamp_column(attribute_editor& e)
{
    if (e.column > last_column(e.row))
        e.column = last_column(e.row);
    if (is_separator(e.row, e.column))
        ++e.column;
}

// One position left; from the time row's first to the date row's last.
bool step_left(attribute_editor& e)
{
    if (e.column > 0) {
        --e.column;
        // Separators are never adjacent or at an end, so one extra step is enough: from 3 over 2
        // to 1.
        if (is_separator(e.row, e.column))
            --e.column;
        return true;
    }
    if (e.row == 2 && row_allowed(e, 1)) {
        e.row = 1;
        e.column = 7;
        return true;
    }
    return false;
}

// One position right; from the date row's last to the time row's first.
bool step_right(attribute_editor& e)
{
    if (e.column < last_column(e.row)) {
        ++e.column;
        if (is_separator(e.row, e.column))
            ++e.column;
        return true;
    }
    if (e.row == 1 && row_allowed(e, 2)) {
        e.row = 2;
        e.column = 0;
        return true;
    }
    return false;
}

// Execute is shown but can never be changed or marked; archive only where the caller said it is
// settable.
bool changeable_position(const attribute_editor& e)
{
    if (e.row != 0 || e.column == execute_position)
        return false;
    return e.column != archive_position || e.archive_settable;
}

// Both buffers need nine bytes, eight characters and the terminator. A time that cannot be
// converted is shown as the start of 1970, so the texts are valid digits in either case.
void stamp_texts(int64_t when, char* date, char* time)
{
    host::local_time t;
    if (host::local_time_of(when, &t) < 0)
        t = host::local_time{1970, 1, 1, 0, 0, 0, 0, 0};
    format_buffer(date, 9, "%02d-%02d-%02d", t.year % 100, t.month, t.day);
    format_buffer(time, 9, "%02d:%02d:%02d", t.hour, t.minute, t.second);
}

// Two digits at TEXT[AT]; -1 when they are not digits.
int two_digits(const char* text, int at)
{
    char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

}  // namespace

void start_attribute_editor(attribute_editor& e, const file_entry& entry, int flags, bool archive_settable)
{
    e = attribute_editor{};
    e.flags = flags;
    // Kept whole, because the mode text takes its first character from the file type; the editable
    // copy below holds only the low twelve bits.
    e.entry_mode = entry.st_mode;
    e.entry_time = entry.st_mtim;
    e.name = entry.name;
    e.mode = entry.st_mode & 07777;
    e.keep_mask = 0;
    stamp_texts(entry.st_mtim, e.entry_date, e.entry_time_text);
    // The new texts start as exact copies, so a later comparison tells whether the user changed
    // anything.
    std::memcpy(e.date, e.entry_date, sizeof e.date);
    std::memcpy(e.time, e.entry_time_text, sizeof e.time);
    e.request_flags = request_dialog;
    if (flags & attributes_several)
        e.request_flags |= request_mode | request_mtime;
    e.row = row_allowed(e, 0) ? 0 : 1;
    e.column = 0;
    e.archive_settable = archive_settable;
}

// Changes only the editor, never the screen. A refused key leaves the editor as it was.
int attribute_editor_key(attribute_editor& e, int key)
{
    switch (key) {
    case KEY_RET:
        return editor_accept;
    case KEY_ESC:
        return editor_cancel;
    case ctrl('L'):
        return editor_redraw;
    case KEY_UP:
    case KEY_DOWN: {
        int row = e.row;
        // Adding 2 modulo 3 is one row up without going negative: from 0 to 2. The loop ends
        // because the starting row is itself allowed, so in mode-only editing it comes round to
        // row 0 again.
        do
            row = (row + (key == KEY_UP ? 2 : 1)) % 3;
        while (!row_allowed(e, row));
        e.row = row;
        clamp_column(e);
        return editor_continue;
    }
    case KEY_LEFT:
        return step_left(e) ? editor_continue : editor_refused;
    // Backspace moves left without erasing; the texts keep their eight characters.
    case KEY_BS:
        if (e.row == 0)
            return editor_refused;
        return step_left(e) ? editor_continue : editor_refused;
    case KEY_RIGHT:
        return step_right(e) ? editor_continue : editor_refused;
    case KEY_SPACE:
        if (!changeable_position(e))
            return editor_refused;
        e.mode ^= position_bits[e.column];
        e.request_flags |= request_mode;
        return editor_continue;
    // Marks a position to be left as each file has it, which has a meaning only for several files;
    // a second press removes the mark.
    case 'M':
    case 'm':
        if (!(e.flags & attributes_several) || !changeable_position(e))
            return editor_refused;
        e.keep_mask ^= position_bits[e.column];
        e.request_flags |= request_keep;
        return editor_continue;
    case 'A':
    case 'a':
        if (!row_allowed(e, 0))
            return editor_refused;
        e.row = 0;
        e.column = 0;
        return editor_continue;
    case 'D':
    case 'd':
    case 'T':
    case 't':
        if (!row_allowed(e, 1))
            return editor_refused;
        e.row = key == 'D' || key == 'd' ? 1 : 2;
        e.column = 0;
        return editor_continue;
    default:
        break;
    }
    // The column never rests on a separator, so a digit always replaces a digit. The step
    // afterwards runs on from date to time and stays put at the last digit of the time.
    if (key >= '0' && key <= '9' && e.row != 0) {
        (e.row == 1 ? e.date : e.time)[e.column] = static_cast<char>(key);
        e.request_flags |= request_mtime;
        step_right(e);
        return editor_continue;
    }
    return editor_refused;
}

// The buffer needs six bytes: type, four positions and terminator. For mode 0640 the positions
// read "rw--"; a kept one shows '*' in place of its letter.
const char* attribute_editor_mode_text(const attribute_editor& e, unsigned mode, bool with_keep, char* buffer)
{
    char full[8];
    mode_string(e.entry_mode, full);
    buffer[0] = full[0];
    for (int i = 0; i < 4; ++i) {
        if (with_keep && (e.keep_mask & position_bits[i]))
            buffer[i + 1] = '*';
        else
            buffer[i + 1] = (mode & position_bits[i]) ? position_letters[i] : '-';
    }
    buffer[5] = '\0';
    return buffer;
}

// Returns -1 with the request untouched when a value is out of range or the time cannot be
// converted.
int attribute_editor_request(const attribute_editor& e, attribute_request& request)
{
    // An untouched stamp is passed on as it was, not rebuilt from the text, which has lost the
    // century: 2075 shows as 75 and would come back as 1975.
    bool time_typed = std::strcmp(e.date, e.entry_date) != 0 || std::strcmp(e.time, e.entry_time_text) != 0;
    int64_t when = e.entry_time;
    int year = two_digits(e.date, 0), month = two_digits(e.date, 3), day = two_digits(e.date, 6);
    int hour = two_digits(e.time, 0), minute = two_digits(e.time, 3), second = two_digits(e.time, 6);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60)
        return -1;
    if (time_typed) {
        // 70-99 are the twentieth century, 00-69 the twenty-first.
        host::local_time t;
        t.year = year + (year < 70 ? 2000 : 1900);
        t.month = month;
        t.day = day;
        t.hour = hour;
        t.minute = minute;
        t.second = second;
        // Day 31 passes the range check for every month, so a day the month lacks is left for this
        // conversion to refuse.
        if (host::time_of_local(t, &when) < 0)
            return -1;
    }

    // The mode and time bits collected while typing are dropped and decided anew below, so a bit
    // switched on and off again asks for nothing. In the mode-only and time-only forms the request
    // is made even when nothing was edited, which gives several files the shown value.
    unsigned flags = e.request_flags & (request_dialog | request_keep | request_dialog_extra);
    if (e.flags & attributes_mode_only) {
        flags |= request_mode;
    } else if (e.flags & attributes_time_only) {
        flags |= request_mtime;
    } else {
        if (e.mode != (e.entry_mode & 07777))
            flags |= request_mode;
        if (time_typed)
            flags |= request_mtime;
    }
    request = attribute_request{};
    request.flags = flags;
    request.mode = e.mode & 07777;
    request.keep_mask = e.keep_mask;
    request.mtime = when;
    if (flags & request_mode) {
        // Only what the dialog shows changes.
        request.flags |= request_keep;
        // Adds 06077, then execute, then archive where it cannot be set. The mask is then 07177,
        // leaving only read and write (0600) to change, less whatever the user marked to keep.
        request.keep_mask |= 07777 & ~dialog_bits;
        request.keep_mask |= 0100;
        if (!e.archive_settable)
            request.keep_mask |= 01000;
    }
    return 0;
}

// ---- on the screen ----

namespace {

// Screen positions for one screen size; they must be computed again after a resize.
struct dialog_layout {
    int top;
    int label;
    int value;
    int name_width;
};

dialog_layout layout_now()
{
    dialog_layout d;
    int columns = n_columns > 1 ? n_columns : 80;
    int lines = n_lines > 3 ? n_lines : 25;
    d.top = window_top(current_window);
    // Six rows must fit above the two bottom lines: with 25 lines the top is at most 17, filling
    // rows 17 to 22. On a very low screen the top stops at 1.
    while (d.top + 6 > lines - 2 && d.top > 1)
        --d.top;
    bool narrow = columns < 42;
    // At 80 columns labels start at 20, present values at 40 and new ones at 50. At 40 columns
    // these are 4, 17 and 27, so the eight characters of a date still fit.
    d.label = columns / 2 - (narrow ? 16 : 20);
    d.value = columns / 2 - (narrow ? 3 : 0);
    if (d.label < 0)
        d.label = 0;
    d.name_width = narrow ? 12 : 16;
    return d;
}

// Leaves the cursor at the start of the row, which the help line in draw_dialog relies on.
void clear_row(int row)
{
    locate(0, row);
    put_cap(CAP_CLEAR_EOL);
}

// Redraws only the new values, the part a key can change; labels and present values stay on
// screen.
void draw_values(const attribute_editor& e, const dialog_layout& d)
{
    char text[8];
    locate(d.value + 10, d.top + 2);
    term_printf("%s", attribute_editor_mode_text(e, e.mode, true, text));
    locate(d.value + 10, d.top + 3);
    term_printf("%s", e.date);
    locate(d.value + 10, d.top + 4);
    term_printf("%s", e.time);
}

void draw_dialog(const attribute_editor& e, const dialog_layout& d)
{
    for (int r = 0; r < 6; ++r)
        clear_row(d.top + r);
    locate(d.label, d.top + 1);
    term_printf("[%^-*.*k]", d.name_width, d.name_width, e.name.c_str());
    locate(d.value + 3, d.top + 1);
    term_printf("%k", get_message(87));
    locate(d.value + 13, d.top + 1);
    term_printf("%k", get_message(88));
    const int labels[3] = {83, 84, 85};
    // The present mode text lives in this buffer, so it must last until the loop has printed it.
    char text[8];
    const char* present[3] = {attribute_editor_mode_text(e, e.entry_mode & 07777, false, text), e.entry_date,
                              e.entry_time_text};
    for (int r = 0; r < 3; ++r) {
        locate(d.label, d.top + 2 + r);
        term_printf("%k", get_message(labels[r]));
        locate(d.value, d.top + 2 + r);
        term_printf("%s", present[r]);
    }
    draw_values(e, d);
    // The menu that chose what to change goes; the keys' help comes.
    int lines = n_lines > 3 ? n_lines : 25;
    clear_row(lines - 2);
    clear_row(lines - 1);
    // One column less than the width keeps the last cell of the bottom row free, since filling it
    // makes many terminals scroll.
    term_printf("%^.*k", (n_columns > 1 ? n_columns : 80) - 1, get_message(86));
}

void place_dialog_cursor(const attribute_editor& e, const dialog_layout& d)
{
    // The mode text begins with the file type, which is no position, so its columns sit one
    // further right: with values at 40, column 0 is at 51 for the mode and 50 for the date.
    locate(d.value + 10 + (e.row == 0 ? 1 + e.column : e.column), d.top + 2 + e.row);
    term_flush();
}

}  // namespace

// Returns 1 when accepted, 0 when cancelled and -1 for an invalid date or time. The editor keeps
// what was typed, so the caller can report the error and call again with the same one.
int attribute_dialog(attribute_editor& e, attribute_request& request)
{
    dialog_layout d = layout_now();
    draw_dialog(e, d);
    for (;;) {
        place_dialog_cursor(e, d);
        int key = read_edit_key(0, 1);
        if (key == KEY_NONE) {
            // Without a console no key can come, so this ends as a cancel instead of looping
            // forever.
            if (console_handle < 0)
                return 0;
            // A new screen size: the screen is laid out and drawn for it
            // first, then the dialog on top.
            if (take_screen_resize() && editor_hooks.screen_resized)
                editor_hooks.screen_resized();
            d = layout_now();
            draw_dialog(e, d);
            continue;
        }
        switch (attribute_editor_key(e, key)) {
        case editor_accept:
            return attribute_editor_request(e, request) == 0 ? 1 : -1;
        case editor_cancel:
            return 0;
        case editor_redraw:
            d = layout_now();
            draw_dialog(e, d);
            break;
        case editor_refused:
            beep();
            break;
        default:
            draw_values(e, d);
            break;
        }
    }
}
