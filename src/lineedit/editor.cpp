// input_line: the editing loop, its commands, the history steps and the
// incremental search, and the drawing of the line in its three ways (full
// screen, a line of the terminal, one sideways-scrolling row).
//
// The text is laid out row after row: the first row holds the prompt and
// then text, every row at most n_columns - 1 columns (the last column is
// never written, so no terminal wraps on its own).  A double-byte character
// that would not fit at a row's end goes whole to the next row.
//
// Choices made here: HOME and END act as BEG and EOL; BS in the search
// removes its last character; a match never begins inside a double-byte
// character; RET does not discard the keys typed after it (they belong to
// what comes next); after "r" in the vi layout the cursor stays on the
// replaced character; an initial text wider than the input area is kept
// whole (the rows beyond the area are not drawn) but cannot grow.
#include "lineedit/editor.h"

#include <cerrno>
#include <cstring>

#include "base/alloc.h"
#include "config/config.h"
#include "format/format.h"
#include "format/text.h"
#include "fs/stream.h"
#include "host/console.h"
#include "host/sjis.h"
#include "lineedit/dialogs.h"
#include "lineedit/internal.h"
#include "locale/catalog.h"
#include "term/keyboard.h"
#include "term/terminal.h"
#include "variables/variables.h"

edit_state edit;
int input_row_request = 0;
int input_row_count = 0;
int input_continuation = 0;
int input_dialogue = 0;
std::string current_file_name;
bool shell_mode = false;
int edit_tick_signal = 0;
line_editor_hooks editor_hooks;

namespace {

constexpr int ctrl(char letter) { return letter & 0x1F; }
constexpr int one_line_room = 4096;  // columns a one-line edit may grow to

enum class display { full_screen, terminal_line, one_line };

// How the line is shown.
struct view_state {
    display mode = display::terminal_line;
    int limit = 79;             // columns per row: the text stops before this column
    int start_column = 0;       // terminal line: where the prompt began
    int text_row = 0;           // terminal line: the text row the terminal's cursor is on
    int rows_allowed = 1;       // rows the text may take
    int own_top = 0, own_end = 0;  // full screen: the input rows of the call
    int drawn_rows = 0;         // rows the last drawing used
    int drawn_width = 0;        // one-line mode: columns written after the prompt
    int lowest_top = 0;         // full screen: the highest row the text reached
    int highest_end = 0;        // full screen: one below the lowest row the text reached
    bool scrolled = false;
    int history_kind = -1;
    int request_row = 0, request_count = 0;
    std::string prompt;         // as given (or expanded)
    int given_prompt_width = 0;
    int match_start = 0;        // incremental search: where the current match begins
};
view_state view;

struct place {
    int row;
    int column;
};

int char_bytes(const std::string& text, int index)
{
    int bytes, columns;
    char_width(text.c_str(), index, &bytes, &columns);
    if (index + bytes > static_cast<int>(text.size()))
        bytes = static_cast<int>(text.size()) - index;
    return bytes;
}

int char_columns(const std::string& text, int index)
{
    int bytes, columns;
    char_width(text.c_str(), index, &bytes, &columns);
    return columns;
}

// The character boundary before `index`.
int previous_char(const std::string& text, int index)
{
    int i = 0, last = 0;
    while (i < index) {
        last = i;
        i += char_bytes(text, i);
    }
    return last;
}

int width_of(const std::string& text, int from, int to)
{
    int columns = 0;
    for (int i = from; i < to; i += char_bytes(text, i))
        columns += char_columns(text, i);
    return columns;
}

bool boundary(const std::string& text, int index) { return index == 0 || !is_second_byte(text.c_str(), index); }

bool vi_command_state() { return config.editmode == "vi" && !(edit.vi_state & vi_insert); }

// Where the text begins: just after the prompt.
place text_origin()
{
    place p{0, (view.mode == display::terminal_line ? view.start_column : 0) + edit.prompt_width};
    while (view.limit > 0 && p.column >= view.limit) {
        p.column -= view.limit;
        ++p.row;
    }
    return p;
}

// Where the character at `index` of `text` is drawn (or the cursor stands,
// at the end).  `raw_end`: just after the character before it, unwrapped.
place place_of(const std::string& text, int index, bool raw_end = false)
{
    place p = text_origin();
    int length = static_cast<int>(text.size());
    for (int i = 0; i < index && i < length; i += char_bytes(text, i)) {
        int w = char_columns(text, i);
        if (p.column + w > view.limit && p.column > 0) {
            ++p.row;
            p.column = 0;
        }
        p.column += w;
    }
    if (raw_end)
        return p;
    int w = index < length ? char_columns(text, index) : 0;
    if ((index < length && p.column + w > view.limit) || (index >= length && p.column >= view.limit)) {
        ++p.row;
        p.column = 0;
    }
    return p;
}

// Whether `text` fits the input area with the cursor after its end.
bool fits(const std::string& text)
{
    if (view.mode == display::one_line)
        return string_width(text.c_str()) < one_line_room;
    return place_of(text, static_cast<int>(text.size())).row < view.rows_allowed;
}

// ---- drawing ----------------------------------------------------------------

void write_char(const std::string& text, int index, int bytes)
{
    unsigned char c = static_cast<unsigned char>(text[index]);
    char shown[4];
    if (bytes == 2 || (c >= 0x20 && c < 0x7F) || is_kana_byte(c)) {
        term_write(text.data() + index, static_cast<std::size_t>(bytes));
    } else if (is_control_byte(c)) {
        shown[0] = '^';
        shown[1] = static_cast<char>(c == 0x7F ? '?' : c + 0x40);
        term_write(shown, 2);
    } else {
        shown[0] = '\\';
        shown[1] = static_cast<char>('0' + (c >> 6));
        shown[2] = static_cast<char>('0' + ((c >> 3) & 7));
        shown[3] = static_cast<char>('0' + (c & 7));
        term_write(shown, 4);
    }
}

void move_to(place p)
{
    if (view.mode == display::full_screen) {
        locate(p.column, edit.edit_row + p.row);
        return;
    }
    int down = p.row - view.text_row;
    if (down < 0)
        move_cursor_by(CAP_CURSOR_UP_N, CAP_CURSOR_UP, -down);
    for (int i = 0; i < down; ++i)
        term_write("\r\n", 2);  // opens a row at the bottom as it goes
    term_write("\r", 1);
    if (p.column > 0)
        move_cursor_by(CAP_CURSOR_RIGHT_N, CAP_CURSOR_RIGHT, p.column);
    view.text_row = p.row;
}

bool row_visible(int row)
{
    if (view.mode != display::full_screen)
        return true;
    int screen_row = edit.edit_row + row;
    return screen_row >= 0 && screen_row < n_lines && screen_row < edit.area_bottom;
}

void note_rows(int rows)
{
    if (view.mode != display::full_screen)
        return;
    if (edit.edit_row < view.lowest_top)
        view.lowest_top = edit.edit_row;
    if (edit.edit_row + rows > view.highest_end)
        view.highest_end = edit.edit_row + rows;
}

// The shown prompt: the search prompt while searching.
std::string shown_prompt()
{
    if (edit.search_direction == 0)
        return view.prompt;
    int message = edit.search_direction == 1 ? 111 : edit.search_direction == -1 ? 112
                : edit.search_direction == 2 ? 113 : 114;
    return std::string(get_message(message)) + edit.search_text;
}

void set_prompt_width()
{
    edit.prompt_width = edit.search_direction == 0 ? view.given_prompt_width
                                                    : string_width(shown_prompt().c_str());
}

// One-line mode: CR, the prompt, the visible part of the text, blanks over
// what the last drawing left, and BS back to the cursor.
void draw_one_line()
{
    std::string prompt = shown_prompt();
    int prompt_width = string_width(prompt.c_str());
    int field = view.limit - prompt_width;
    if (field < 8) {
        prompt.resize(cut_columns(prompt.c_str(), view.limit > 8 ? view.limit - 8 : 0, &prompt_width));
        field = view.limit - prompt_width;
    }
    const std::string& text = edit.buffer;
    int length = static_cast<int>(text.size());
    if (edit.horizontal_offset > edit.cursor)
        edit.horizontal_offset = edit.cursor;
    while (width_of(text, edit.horizontal_offset, edit.cursor) >= field)
        edit.horizontal_offset += char_bytes(text, edit.horizontal_offset);
    term_write("\r", 1);
    term_write(prompt.data(), prompt.size());
    int written = 0, cursor_at = -1;
    for (int i = edit.horizontal_offset; i < length;) {
        int bytes = char_bytes(text, i), w = char_columns(text, i);
        if (written + w > field)
            break;
        if (i == edit.cursor)
            cursor_at = written;
        write_char(text, i, bytes);
        written += w;
        i += bytes;
    }
    if (cursor_at < 0)
        cursor_at = written;
    int end = written;
    for (; end < view.drawn_width; ++end)
        term_write(" ", 1);
    view.drawn_width = written;
    for (int i = cursor_at; i < end; ++i)
        term_write("\b", 1);
    edit.cursor_column = width_of(text, 0, edit.cursor);
    term_flush();
}

void place_cursor()
{
    edit.cursor_column = width_of(edit.buffer, 0, edit.cursor);
    if (view.mode == display::one_line) {
        draw_one_line();
        return;
    }
    place p = place_of(edit.buffer, edit.cursor);
    if (row_visible(p.row))
        move_to(p);
    term_flush();
}

// Full screen: scrolls the screen up when the text needs rows below the
// area's bottom.
void make_room()
{
    if (view.mode != display::full_screen)
        return;
    int rows = place_of(edit.buffer, static_cast<int>(edit.buffer.size())).row + 1;
    int over = edit.edit_row + rows - edit.area_bottom;
    if (over > edit.edit_row - edit.area_top)
        over = edit.edit_row - edit.area_top;
    if (over <= 0)
        return;
    locate(0, n_lines - 1);
    for (int i = 0; i < over; ++i)
        term_write("\r\n", 2);
    edit.edit_row -= over;
    view.scrolled = true;
}

// Draws the text from byte `index` to its end and clears what the last
// drawing left below it, then puts the cursor in place.
void draw_from(int index)
{
    if (view.mode == display::one_line) {
        draw_one_line();
        return;
    }
    make_room();
    const std::string& text = edit.buffer;
    int length = static_cast<int>(text.size());
    place p = index == 0 ? text_origin() : place_of(text, index, true);
    if (row_visible(p.row))
        move_to(p);
    for (int i = index; i < length;) {
        int bytes = char_bytes(text, i), w = char_columns(text, i);
        if (p.column + w > view.limit && p.column > 0) {
            if (row_visible(p.row))
                put_cap(CAP_CLEAR_EOL);
            ++p.row;
            p.column = 0;
            if (row_visible(p.row))
                move_to(p);
        }
        if (row_visible(p.row))
            write_char(text, i, bytes);
        p.column += w;
        i += bytes;
    }
    if (row_visible(p.row))
        put_cap(CAP_CLEAR_EOL);
    for (int row = p.row + 1; row < view.drawn_rows; ++row) {
        if (row_visible(row)) {
            move_to({row, 0});
            put_cap(CAP_CLEAR_EOL);
        }
    }
    view.drawn_rows = p.row + 1;
    note_rows(view.drawn_rows);
    place_cursor();
}

// The prompt and the whole line.
void draw_all()
{
    set_prompt_width();
    if (view.mode == display::one_line) {
        draw_one_line();
        return;
    }
    std::string prompt = shown_prompt();
    if (view.mode == display::full_screen) {
        locate(0, edit.edit_row);
        put_cap(CAP_CLEAR_EOL);
    } else {
        move_to({0, view.start_column});
    }
    term_write(prompt.data(), prompt.size());
    draw_from(0);
}

// ---- geometry --------------------------------------------------------------

void set_geometry()
{
    edit.left_margin = 0;
    edit.row_width = n_columns - 1 - edit.left_margin;
    view.limit = edit.row_width + edit.left_margin;
    if (view.limit < 1)
        view.limit = 1;
    if (view.mode == display::full_screen) {
        int row = view.request_row == 0 ? n_lines - 2 : view.request_row > 0 ? view.request_row : n_lines - 1;
        if (row >= n_lines)
            row = n_lines - 1;
        if (row < 0)
            row = 0;
        edit.edit_row = row;
        if (view.request_count > 0) {
            edit.area_top = row;
            edit.area_bottom = row + view.request_count < n_lines ? row + view.request_count : n_lines;
        } else {
            edit.area_top = 0;
            edit.area_bottom = n_lines;
        }
        view.rows_allowed = edit.area_bottom - edit.area_top;
        view.own_top = row;
        view.own_end = view.request_count > 0 ? edit.area_bottom
                     : view.request_row == 0 ? n_lines : row + 1;
        view.lowest_top = row;
        view.highest_end = row + 1;
    } else {
        edit.edit_row = 0;
        edit.area_top = 0;
        edit.area_bottom = n_lines;
        view.rows_allowed = n_lines > 0 ? n_lines : 1;
    }
}

// ---- editing ---------------------------------------------------------------

// Replaces the bytes from `from` to `to` by `text` and redraws from there.
void replace_range(int from, int to, const std::string& text, int new_cursor)
{
    edit.buffer.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), text);
    edit.cursor = new_cursor;
    draw_from(from);
}

// Inserts the bytes of one character (or a run of them) at the cursor, by
// the insert or overwrite mode.  0, or -1 when they do not fit.
int insert_text(const std::string& bytes)
{
    int from = edit.cursor, to = edit.cursor;
    if (edit.overwrite) {
        int want = width_of(bytes, 0, static_cast<int>(bytes.size()));
        int removed = 0, length = static_cast<int>(edit.buffer.size());
        while (to < length && removed < want) {
            removed += char_columns(edit.buffer, to);
            to += char_bytes(edit.buffer, to);
        }
    }
    std::string changed = edit.buffer;
    changed.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), bytes);
    if (!fits(changed)) {
        beep();
        flush_keys();
        return -1;
    }
    replace_range(from, to, bytes, from + static_cast<int>(bytes.size()));
    return 0;
}

void delete_range(int from, int to) { replace_range(from, to, std::string(), from); }

// In vi command state the cursor rests on the last character, not after it.
void keep_on_last_char()
{
    if (vi_command_state() && edit.cursor > 0 && edit.cursor >= static_cast<int>(edit.buffer.size()))
        edit.cursor = previous_char(edit.buffer, static_cast<int>(edit.buffer.size()));
}

// The line becomes `text`, the cursor at its end.
void set_line(const std::string& text)
{
    edit.buffer = text;
    edit.cursor = static_cast<int>(text.size());
    keep_on_last_char();
    edit.horizontal_offset = 0;
    draw_from(0);
}

bool history_exists(int kind)
{
    return (kind == 0 || kind == 1) && editor_hooks.history_count && editor_hooks.history_entry &&
           editor_hooks.history_count(kind) > 0;
}

const char* history_line(int n)
{
    if (n == 0)
        return edit.saved_line.c_str();
    return editor_hooks.history_entry(view.history_kind, n);
}

void save_typed_line()
{
    if (edit.history_index == 0 && !edit.have_saved_line) {
        edit.saved_line = edit.buffer;
        edit.have_saved_line = true;
    }
}

// One step through the history: +1 older, -1 newer.
void history_step(int step)
{
    if (!history_exists(view.history_kind)) {
        beep();
        return;
    }
    int n = edit.history_index + step;
    if (n < 0 || n > editor_hooks.history_count(view.history_kind)) {
        beep();
        return;
    }
    if (n == 0) {
        std::string typed = edit.saved_line;
        edit.history_index = 0;
        edit.saved_line.clear();
        edit.have_saved_line = false;
        set_line(typed);
        return;
    }
    const char* entry = history_line(n);
    if (!entry || !*entry) {
        beep();
        return;
    }
    save_typed_line();
    edit.history_index = n;
    set_line(entry);
}

// UP and DOWN inside a line of several rows: the cursor one row up or down,
// at the same column or the nearest one left of it.  False when there is
// no such row.
bool move_row(int step)
{
    place here = place_of(edit.buffer, edit.cursor);
    int target = here.row + step;
    int length = static_cast<int>(edit.buffer.size());
    if (target < 0 || target > place_of(edit.buffer, length).row)
        return false;
    int best = -1;
    for (int i = 0;; i += char_bytes(edit.buffer, i)) {
        place p = place_of(edit.buffer, i);
        if (p.row > target)
            break;
        if (p.row == target && (p.column <= here.column || best < 0))
            best = i;
        if (i >= length)
            break;
    }
    if (best < 0)
        return false;
    edit.cursor = best;
    return true;
}

// ---- incremental search ----------------------------------------------------

// Looks for the search text in `text` from `from` on in the direction
// (backward: starting positions from `from` down to 0); the start or -1.
int find_in(const std::string& text, int from, int direction)
{
    const std::string& s = edit.search_text;
    int last = static_cast<int>(text.size()) - static_cast<int>(s.size());
    if (from > last)
        from = direction < 0 ? last : last + 1;
    for (int p = from; direction < 0 ? p >= 0 : p <= last; p += direction < 0 ? -1 : 1)
        if (p >= 0 && text.compare(static_cast<std::size_t>(p), s.size(), s) == 0 && boundary(text, p))
            return p;
    return -1;
}

// Runs the search; `again` looks past the present match.
void run_search(bool again)
{
    int direction = edit.search_direction < 0 ? -1 : 1;
    if (edit.search_text.empty()) {
        edit.search_direction = direction;
        draw_all();
        return;
    }
    int from = view.match_start + (again ? direction : 0);
    int count = history_exists(view.history_kind) ? editor_hooks.history_count(view.history_kind) : 0;
    for (int index = edit.history_index;;) {
        std::string text;
        bool have = true;
        if (index == edit.history_index) {
            text = edit.buffer;
        } else {
            const char* entry = history_line(index);
            have = entry != nullptr;
            text = have ? entry : "";
        }
        int found = have ? find_in(text, from, direction) : -1;
        if (found >= 0) {
            if (index != edit.history_index) {
                save_typed_line();
                edit.history_index = index;
                edit.buffer = text;
                if (index == 0) {
                    edit.saved_line.clear();
                    edit.have_saved_line = false;
                }
            }
            edit.cursor = found + static_cast<int>(edit.search_text.size());
            view.match_start = found;
            edit.search_direction = direction;
            draw_all();
            return;
        }
        index += direction < 0 ? 1 : -1;
        if (index > count || index < 0 || (index == 0 && !edit.have_saved_line))
            break;
        from = direction < 0 ? 1 << 30 : 0;
    }
    beep();
    edit.search_direction = direction * 2;
    draw_all();
}

void end_search()
{
    edit.search_direction = 0;
    edit.search_text.clear();
    draw_all();
}

// The bytes of a typed character, reading the second byte of a double-byte
// one; empty when the key is nothing that can be inserted.
std::string typed_character(int key)
{
    if (key < 0 || key > 255)
        return std::string();
    unsigned char c = static_cast<unsigned char>(key);
    if ((c >= 0x20 && c < 0x7F) || is_kana_byte(c))
        return std::string(1, static_cast<char>(c));
    if (!is_lead_byte(c))
        return std::string();
    int trail = read_key(0, 0);
    if (trail >= 0 && trail < 256 && is_trail_byte(static_cast<unsigned char>(trail))) {
        std::string pair(1, static_cast<char>(c));
        pair += static_cast<char>(trail);
        return pair;
    }
    if (trail >= 0 && trail < 256)
        push_back_key(trail, false);
    return std::string();
}

// A key while searching; false when it ends the search and is to be run as
// a command.
bool search_key(int key)
{
    if (key == KEY_BS) {
        if (edit.search_text.empty()) {
            beep();
            return true;
        }
        edit.search_text.resize(static_cast<std::size_t>(
            previous_char(edit.search_text, static_cast<int>(edit.search_text.size()))));
        run_search(false);
        return true;
    }
    if (key == ctrl('R') || key == ctrl('S')) {
        edit.search_direction = key == ctrl('R') ? -1 : 1;
        run_search(true);
        return true;
    }
    std::string typed = typed_character(key);
    if (!typed.empty()) {
        edit.search_text += typed;
        run_search(false);
        return true;
    }
    end_search();
    return false;
}

// ---- the loop --------------------------------------------------------------

enum class ending { none, done, cancelled, interrupted };

void case_change(bool upper)
{
    if (edit.cursor >= static_cast<int>(edit.buffer.size())) {
        beep();
        return;
    }
    int bytes = char_bytes(edit.buffer, edit.cursor);
    std::string c = edit.buffer.substr(static_cast<std::size_t>(edit.cursor), static_cast<std::size_t>(bytes));
    if (bytes == 1)
        c[0] = upper ? upper_byte(c[0]) : lower_byte(c[0]);
    replace_range(edit.cursor, edit.cursor + bytes, c, edit.cursor + bytes);
}

void completion(int key)
{
    if (!editor_hooks.complete) {
        beep();
        return;
    }
    int command_position = view.history_kind == 0 && !input_continuation;
    editor_hooks.complete(view.history_kind, command_position, key == KEY_TAB && edit.last_raw_key == KEY_TAB);
}

// Outside full screen: a new row below the line as drawn, where nothing of
// it is on screen any more.
void step_below_line()
{
    if (view.mode == display::terminal_line)
        move_to({view.drawn_rows > 0 ? view.drawn_rows - 1 : 0, 0});
    term_write("\r\n", 2);
    view.text_row = 0;
    view.start_column = 0;
    view.drawn_rows = 0;
    view.drawn_width = 0;
}

// C-L: the prompt and the line written again (in the shell on a new row).
void redraw_request()
{
    if (view.mode == display::full_screen) {
        for (int row = edit.edit_row; row < edit.edit_row + view.drawn_rows && row < n_lines; ++row) {
            locate(0, row);
            put_cap(CAP_CLEAR_EOL);
        }
    } else if (view.mode == display::terminal_line) {
        step_below_line();
    }
    view.drawn_rows = 0;
    view.drawn_width = 0;
    draw_all();
}

// Runs one key.  Returns how the line ends, or ending::none.
ending run_key(int key)
{
    bool list = edit.completion_list_shown != 0 && editor_hooks.move_selection;
    int length = static_cast<int>(edit.buffer.size());
    if (key == KEY_HOME)
        key = KEY_BEG;
    else if (key == KEY_END)
        key = KEY_EOL;
    switch (key) {
    case KEY_RIGHT:
        if (list)
            editor_hooks.move_selection(edit.completion_step);
        else if (edit.cursor >= length ||
                 (vi_command_state() && edit.cursor + char_bytes(edit.buffer, edit.cursor) >= length))
            beep();
        else
            edit.cursor += char_bytes(edit.buffer, edit.cursor);
        break;
    case KEY_LEFT:
        if (list)
            editor_hooks.move_selection(-edit.completion_step);
        else if (edit.cursor == 0)
            beep();
        else
            edit.cursor = previous_char(edit.buffer, edit.cursor);
        break;
    case KEY_UP:
        if (list)
            editor_hooks.move_selection(-1);
        else if (!move_row(-1))
            history_step(1);
        break;
    case KEY_DOWN:
        if (list)
            editor_hooks.move_selection(1);
        else if (!move_row(1))
            history_step(-1);
        break;
    case KEY_BEG:
        edit.cursor = 0;
        break;
    case KEY_EOL:
        edit.cursor = length;
        break;
    case KEY_BS:
        if (edit.cursor == 0)
            beep();
        else
            delete_range(previous_char(edit.buffer, edit.cursor), edit.cursor);
        break;
    case KEY_DEL:
        if (edit.cursor >= length)
            beep();
        else
            delete_range(edit.cursor, edit.cursor + char_bytes(edit.buffer, edit.cursor));
        break;
    case KEY_DELLIN:
        if (edit.cursor >= length)
            beep();
        else
            delete_range(edit.cursor, length);
        break;
    case KEY_INS:
        edit.overwrite = !edit.overwrite;
        break;
    case KEY_INSLIN:
        edit.quote_next = 1;
        break;
    case KEY_PPAGE:
    case KEY_NPAGE:
        case_change(key == KEY_NPAGE);
        break;
    case KEY_ENTER:
        if (current_file_name.empty())
            beep();
        else
            insert_text(quote_for_line(current_file_name.c_str()));
        break;
    case ctrl('L'):
        redraw_request();
        break;
    case ctrl('R'):
    case ctrl('S'):
        if (!history_exists(view.history_kind)) {
            beep();
            break;
        }
        edit.search_direction = key == ctrl('R') ? -1 : 1;
        edit.search_text.clear();
        view.match_start = edit.cursor;
        draw_all();
        break;
    case KEY_TAB:
        if (view.history_kind < 0 || edit.completion_list_shown)
            beep();
        else
            completion(key);
        break;
    case KEY_RET:
        if (list) {
            completion(key);
            break;
        }
        return ending::done;
    case KEY_ESC:
        if (!shell_mode)
            return ending::cancelled;
        break;
    default: {
        std::string typed = typed_character(key);
        if (typed.empty()) {
            beep();
            break;
        }
        bool replacing = config.editmode == "vi" && (edit.vi_state & vi_replace_one) && !(edit.vi_state & vi_insert);
        if (insert_text(typed) == 0 && replacing)
            edit.cursor -= static_cast<int>(typed.size());
        break;
    }
    }
    if (config.editmode == "vi" && !(edit.vi_state & vi_insert))
        edit.vi_state &= ~vi_replace_one;
    keep_on_last_char();
    return ending::none;
}

// Keys before which the type-ahead is discarded: every command but the
// insertion of a character and the end of the line.
bool is_editing_command(int key)
{
    if (key == KEY_RET)
        return false;
    return !(key >= 0x20 && key < 256 && key != 0x7F);
}

void take_screen_change()
{
    if (editor_hooks.screen_resized)
        editor_hooks.screen_resized();
    else
        check_screen_size(0, 0);
    set_geometry();
    view.drawn_rows = 0;
    view.drawn_width = 0;
    if (view.mode == display::terminal_line) {
        term_write("\r\n", 2);
        view.text_row = 0;
        view.start_column = 0;
    }
    draw_all();
}

// The key after INSLIN, inserted whatever it is.
void insert_literal(int key)
{
    if (key == KEY_BS)
        key = 8;
    else if (key == KEY_DEL)
        key = 0x7F;
    if (key <= 0 || key > 255) {
        beep();
        return;
    }
    insert_text(std::string(1, static_cast<char>(key)));
}

ending edit_loop()
{
    int interrupt = interrupt_key();
    int end_of_file = shell_mode && input_dialogue ? host::console_eof_byte() : -1;
    for (;;) {
        int key;
        if (edit.quote_next) {
            key = read_key(edit_tick_signal, 0);
            if (key == KEY_NONE && take_screen_resize()) {
                take_screen_change();
                continue;
            }
            edit.quote_next = 0;
            insert_literal(key);
            edit.last_raw_key = key;
            place_cursor();
            continue;
        }
        key = read_edit_key(0, 0);
        if (key == KEY_NONE) {
            if (take_screen_resize())
                take_screen_change();
            else if (console_handle < 0)
                return ending::cancelled;
            continue;
        }
        if (edit_raw_key == interrupt && shell_mode && !input_continuation)
            return ending::interrupted;
        if (end_of_file >= 0 && edit_raw_key == end_of_file && edit.buffer.empty() && edit.search_direction == 0)
            return ending::cancelled;  // the end of the dialogue's input
        if (edit.search_direction != 0 && search_key(key)) {
            edit.last_raw_key = key;
            continue;
        }
        if (is_editing_command(key))
            flush_keys();
        bool list_before = edit.completion_list_shown != 0;
        ending end = run_key(key);
        if (list_before && edit.completion_list_shown && key != KEY_TAB && key != KEY_RIGHT && key != KEY_LEFT &&
            key != KEY_UP && key != KEY_DOWN && !(key == KEY_RET && end == ending::none)) {
            if (editor_hooks.erase_possibilities)
                editor_hooks.erase_possibilities();
            edit.completion_list_shown = 0;
        }
        edit.last_raw_key = key;
        if (end != ending::none)
            return end;
        place_cursor();
    }
}

// Without a terminal: the prompt on the error output, the line from the
// standard input.
char* plain_line(const std::string& prompt)
{
    stream_puts(prompt.c_str(), stream_stderr);
    stream_flush(stream_stderr);
    std::string line;
    if (!stream_read_line(stream_stdin, line))
        return nullptr;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return checked_strdup(line.c_str());
}

// The end of an edit in full screen: the rows the text used are cleared and
// the screen redrawn when the text reached beyond the input rows.
void finish_full_screen()
{
    int top = view.lowest_top < edit.edit_row ? view.lowest_top : edit.edit_row;
    int end = view.highest_end;
    if (edit.edit_row + view.drawn_rows > end)
        end = edit.edit_row + view.drawn_rows;
    for (int row = top < 0 ? 0 : top; row < end && row < n_lines; ++row) {
        locate(0, row);
        put_cap(CAP_CLEAR_EOL);
    }
    bool beyond = view.scrolled || top < view.own_top || end > view.own_end;
    if (beyond && editor_hooks.redraw_screen)
        editor_hooks.redraw_screen();
}

}  // namespace

// ---- the calls ---------------------------------------------------------------

bool dumb_terminal_type(const char* term)
{
    return !term || !*term || std::strcmp(term, "dumb") == 0 || std::strcmp(term, "unknown") == 0;
}

bool dumb_terminal()
{
    return console_handle < 0 || dumb_terminal_type(get_variable("TERM"));
}

int interrupt_key() { return host::console_interrupt_byte(); }
bool full_screen() { return console_handle >= 0 && (term_flags & TERM_SCREEN_MODE); }

int requested_row()
{
    int row = input_row_request == 0 ? n_lines - 2 : input_row_request > 0 ? input_row_request : n_lines - 1;
    if (row >= n_lines)
        row = n_lines - 1;
    return row < 0 ? 0 : row;
}

void reset_requests()
{
    input_row_request = 0;
    input_row_count = 0;
    input_continuation = 0;
    input_dialogue = 0;
}

void beep()
{
    if (console_handle < 0)
        return;
    if ((term_flags & TERM_CAPS_READY) && caps[CAP_BELL] && *caps[CAP_BELL])
        put_cap(CAP_BELL);
    else
        term_write("\a", 1);
    term_flush();
}

std::string quote_for_line(const char* name, int* cursor)
{
    static constexpr char special[] = " \t\r\n\"!#$%&'()*;<=>?[]`|";
    std::string out;
    bool quote = false;
    int new_cursor = -1;
    for (std::size_t i = 0; name[i];) {
        if (cursor && new_cursor < 0 && static_cast<int>(i) >= *cursor)
            new_cursor = static_cast<int>(out.size());
        if (is_double_byte(name + i)) {
            out.append(name + i, 2);
            i += 2;
            continue;
        }
        char c = name[i++];
        if (std::strchr(special, c))
            quote = true;
        if (c == '"' || c == '$' || c == '%' || c == '`' || c == '!')
            out += '%';
        out += c;
    }
    if (cursor) {
        if (new_cursor < 0)
            new_cursor = static_cast<int>(out.size()) + (quote ? 2 : 0);
        else if (quote)
            ++new_cursor;
        *cursor = new_cursor;
    }
    return quote ? "\"" + out + "\"" : out;
}

int edit_insert(const char* text, int length)
{
    if (!edit.active)
        return -1;
    if (length <= 0)
        return 0;
    return insert_text(std::string(text, static_cast<std::size_t>(length)));
}

void edit_delete(int from, int to)
{
    if (edit.active && from >= 0 && from < to && to <= static_cast<int>(edit.buffer.size()))
        delete_range(from, to);
}

void edit_redraw()
{
    if (edit.active)
        redraw_request();
}

bool edit_replace_before_cursor(int from, const std::string& text)
{
    if (!edit.active || from < 0 || from > edit.cursor)
        return false;
    std::string changed = edit.buffer;
    changed.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(edit.cursor - from), text);
    if (!fits(changed))
        return false;
    replace_range(from, edit.cursor, text, from + static_cast<int>(text.size()));
    return true;
}

bool edit_full_screen() { return edit.active && view.mode == display::full_screen; }

void edit_leave_line()
{
    if (!edit.active || view.mode == display::full_screen)
        return;
    step_below_line();
}

void edit_draw_again()
{
    if (!edit.active)
        return;
    view.drawn_rows = 0;
    view.drawn_width = 0;
    draw_all();
}

char* input_line(const char* prompt, bool confirm_trailing_blanks, int cursor_position, const char* initial_text,
                 int history_kind)
{
    view = view_state();
    view.history_kind = history_kind;
    view.request_row = input_row_request;
    view.request_count = input_row_count;
    if (prompt) {
        view.prompt = prompt;
        view.given_prompt_width = string_width(prompt);
    } else if (editor_hooks.expand_prompt) {
        view.prompt = editor_hooks.expand_prompt(config.ps1.c_str(), &view.given_prompt_width);
    } else {
        view.prompt = config.ps1;
        view.given_prompt_width = string_width(view.prompt.c_str());
    }
    int cursor = cursor_position;
    std::string initial = initial_text ? initial_text : "";
    if (!prompt && initial_text) {
        // A command line: the name typed for the user must reach the shell as it is.
        int position = cursor;
        initial = quote_for_line(initial_text, &position);
        if (cursor >= 0)
            cursor = position;
    }

    if (console_handle < 0) {
        reset_requests();
        return plain_line(view.prompt);
    }

    if (history_kind == 1 && editor_hooks.previous_window_directory && editor_hooks.history_add_unique) {
        const char* previous = editor_hooks.previous_window_directory();
        if (previous && *previous)
            editor_hooks.history_add_unique(1, previous);
    }

    term_caps_init(nullptr);
    bool entered_raw = raw_level == 0;
    if (entered_raw)
        raw_mode_on(1);
    edit = edit_state();
    edit.active = 1;
    read_edit_key(-1, vi_insert);
    if (full_screen())
        view.mode = display::full_screen;
    else if (dumb_terminal() || config.dumbshell)
        view.mode = display::one_line;
    else
        view.mode = display::terminal_line;
    edit.one_line_mode = view.mode == display::one_line;
    set_geometry();
    if (view.mode == display::terminal_line) {
        int column, row;
        view.start_column = query_cursor(&column, &row) == 0 ? column - 1 : 0;
        if (view.start_column >= view.limit) {
            term_write("\r\n", 2);
            view.start_column = 0;
        }
    }
    if (view.mode == display::full_screen)
        put_cap(CAP_CURSOR_NORMAL);
    edit.buffer = initial;
    int length = static_cast<int>(edit.buffer.size());
    edit.cursor = cursor < 0 || cursor > length ? length : cursor;
    while (edit.cursor > 0 && !boundary(edit.buffer, edit.cursor))
        --edit.cursor;
    draw_all();

    ending end = edit_loop();

    if (edit.completion_list_shown && editor_hooks.erase_possibilities)
        editor_hooks.erase_possibilities();
    edit.completion_list_shown = 0;
    edit.cursor = static_cast<int>(edit.buffer.size());
    if (view.mode != display::full_screen)
        place_cursor();
    if (end == ending::interrupted || end == ending::cancelled) {
        edit.buffer.clear();
        if (end == ending::interrupted)
            term_write("^C", 2);
    }
    if (view.mode == display::full_screen)
        finish_full_screen();
    else
        term_write("\r\n", 2);
    term_flush();
    edit.active = 0;
    edit.saved_line.clear();
    edit.have_saved_line = false;
    edit.search_text.clear();
    read_edit_key(-1, vi_insert);
    reset_requests();

    std::string line = edit.buffer;
    if (end != ending::cancelled && confirm_trailing_blanks && !line.empty() && line.back() == ' ' &&
        ask_yes_no(10)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
    }
    if (entered_raw)
        raw_mode_off();
    if (end == ending::cancelled)
        return nullptr;
    return checked_strdup(line.c_str());
}
