// The dialogs of the input line: the warning, the yes/no question, the
// one-row choice menu and the interrupt check.
//
// In full screen they sit on the screen's rows; on a terminal line (the
// shell) they are written where the cursor is and end with a new line;
// without a terminal the warning and the question use the standard streams.
// Their texts are shown as every screen line shows names (visible_text):
// a name holding an escape sequence can neither drive the terminal nor make
// it answer.
#include "lineedit/dialogs.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "format/text.h"
#include "fs/stream.h"
#include "host/sjis.h"
#include "lineedit/editor.h"
#include "lineedit/internal.h"
#include "locale/catalog.h"
#include "term/keyboard.h"
#include "term/terminal.h"

namespace {

constexpr int ctrl(char letter) { return letter & 0x1F; }

// The columns a dialog may write on one row (the last is never written).
int row_room() { return n_columns > 1 ? n_columns - 1 : 1; }

// Starts a dialog's row: in full screen the given row, else the terminal's
// current line; the row is cleared.
void begin_row(int row)
{
    if (full_screen())
        locate(0, row);
    else
        term_write("\r", 1);
    put_cap(CAP_CLEAR_EOL);
}

// Moves from the end of what begin_row wrote (`width` columns) to `column`.
void to_column(int row, int column, int width)
{
    if (full_screen()) {
        locate(column, row);
        return;
    }
    for (int i = column; i < width; ++i)
        term_write("\b", 1);
}

// The screen changed size while a dialog waits: the screen it sits in is
// laid out and drawn again (the dialog then draws itself on its new row).
// True when the size really changed.
bool take_dialog_resize()
{
    if (!take_screen_resize())
        return false;
    if (editor_hooks.screen_resized)
        editor_hooks.screen_resized();
    else
        check_screen_size(0, 0);
    return true;
}

// Waits for one key in raw mode (whatever the mode was); a change of the
// screen's size calls `redraw` and waits on.
template <typename Redraw>
int wait_any_key(Redraw redraw)
{
    bool entered_raw = raw_level == 0;
    if (entered_raw)
        raw_mode_on(1);
    int key;
    while ((key = read_key(edit_tick_signal, 0)) == KEY_NONE && console_handle >= 0 && take_dialog_resize())
        redraw();
    if (entered_raw)
        raw_mode_off();
    return key;
}

// Cuts the text between the first "[" and the following "]" at its end so
// that the whole is at most `room` columns; then the whole if still wider.
std::string fit_question(std::string text, int room)
{
    int width = string_width(text.c_str());
    if (width <= room)
        return text;
    const char* open = find_character(text.c_str(), '[');
    const char* close = open ? find_character(open + 1, ']') : nullptr;
    if (open && close) {
        std::size_t inner_start = static_cast<std::size_t>(open - text.c_str()) + 1;
        std::string inner = text.substr(inner_start, static_cast<std::size_t>(close - open - 1));
        int keep = string_width(inner.c_str()) - (width - room);
        if (keep < 0)
            keep = 0;
        std::size_t cut = cut_columns(inner.c_str(), keep);
        text.replace(inner_start, inner.size(), inner.substr(0, cut));
    }
    if (string_width(text.c_str()) > room)
        text.resize(cut_columns(text.c_str(), room));
    return text;
}

}  // namespace

int read_dialog_key()
{
    int key = read_edit_key(0, 1);
    if (edit_raw_key == interrupt_key() && key != KEY_ESC && key != KEY_RET)
        return -2;
    return key;
}

// ---- the warning -------------------------------------------------------------

void show_warning(const char* text, int message, int error)
{
    int number = error < 0 ? errno : error;
    int saved = errno;
    std::string shown = text ? text : get_message(message);
    if (number > 0) {
        shown += ": ";
        shown += error_text(number);
    }
    shown = visible_text(shown.c_str());
    if (full_screen()) {
        int row = 0;
        auto draw = [&] {
            row = input_row_request > 0 ? requested_row() : n_lines - 1;
            begin_row(row);
            term_write(shown.data(), cut_columns(shown.c_str(), row_room()));
            term_flush();
        };
        beep();
        draw();
        wait_any_key(draw);
        begin_row(row);
        term_flush();
    } else {
        if (console_handle >= 0)
            beep();
        format_stream(stream_stderr, "%k\n", shown.c_str());
        stream_flush(stream_stderr);
        if (console_handle >= 0)
            wait_any_key([] {});
    }
    reset_requests();
    errno = saved;
}

// ---- the yes/no question -------------------------------------------------------

namespace {

int ask(const std::string& formatted)
{
    if (console_handle < 0) {
        format_stream(stream_stderr, "%k[Y/N] ", formatted.c_str());
        stream_flush(stream_stderr);
        std::string line;
        reset_requests();
        return stream_read_line(stream_stdin, line) && (line[0] == 'y' || line[0] == 'Y') ? 1 : 0;
    }
    term_caps_init(nullptr);
    bool requested = input_row_request != 0;
    int row = 0, width = 0;
    std::string question;
    auto fit = [&] {
        row = requested_row();
        question = fit_question(formatted, n_columns - 5 > 0 ? n_columns - 6 : 0);
        width = string_width(question.c_str());
    };
    fit();
    bool entered_raw = raw_level == 0;
    if (entered_raw)
        raw_mode_on(1);
    int answer = 1;  // the current selection
    auto draw = [&] {
        begin_row(row);
        term_write(question.data(), question.size());
        term_write("[Y/N]", 5);
        to_column(row, width + (answer ? 1 : 3), width + 5);
        term_flush();
    };
    draw();
    int result = -1;
    while (result < 0) {
        int key = read_dialog_key();
        switch (key) {
        case KEY_LEFT:
            answer = 1;
            draw();
            break;
        case KEY_RIGHT:
            answer = 0;
            draw();
            break;
        case 'Y':
        case 'y':
            result = 1;
            break;
        case 'N':
        case 'n':
        case KEY_SPACE:
        case KEY_ESC:
        case -2:
            result = 0;
            break;
        case KEY_RET:
            result = answer;
            break;
        case ctrl('L'):
            draw();
            break;
        case KEY_NONE:
            if (take_dialog_resize()) {
                fit();
                draw();
            } else if (console_handle < 0) {
                result = 0;
            }
            break;
        default:
            break;
        }
    }
    if (full_screen()) {
        if (requested) {
            to_column(row, width + 5, width + 5);
            term_write(result ? "Y" : "N", 1);
        } else {
            begin_row(row);
        }
    } else {
        to_column(row, width + 5, width + 5);
        term_write(result ? " Y\r\n" : " N\r\n", 4);
    }
    term_flush();
    if (entered_raw)
        raw_mode_off();
    reset_requests();
    return result;
}

}  // namespace

int ask_yes_no_v(const char* format, format_args args)
{
    std::string question;
    if (format_string_v(question, format ? format : "", args) < 0)
        question = format ? format : "";
    return ask(visible_text(question.c_str()));
}

int ask_yes_no_message_v(int message, format_args args) { return ask_yes_no_v(get_message(message), args); }

// ---- the choice menu -----------------------------------------------------------

namespace {

struct menu_item {
    const char* shown;  // the text as shown
    int hot_key;        // the capital letter, or 0
    int width;
};

// The hot key and shown text of a choice: "X: word" shows "word".
menu_item item_of(const char* text)
{
    menu_item item{text, 0, 0};
    if (text[0] >= 'A' && text[0] <= 'Z') {
        item.hot_key = text[0];
        if (text[1] == ':') {
            item.shown = text + 2;
            while (*item.shown == ' ')
                ++item.shown;
        }
    }
    item.width = string_width(item.shown);
    return item;
}

bool empty_choice(const char* text) { return !text || !*text; }

// Runs the menu; `marks` null for the single-choice form.  The index
// accepted, -1 (ESC, no room) or -2 (interrupt, another key).
int run_menu(const char* const* texts, int count, int current, bool* marks)
{
    std::vector<menu_item> items(static_cast<std::size_t>(count > 0 ? count : 0));
    int shown_count = 0, widest = 0;
    for (int i = 0; i < count; ++i) {
        if (empty_choice(texts[i]))
            continue;
        items[static_cast<std::size_t>(i)] = item_of(texts[i]);
        ++shown_count;
        if (items[static_cast<std::size_t>(i)].width > widest)
            widest = items[static_cast<std::size_t>(i)].width;
    }
    if (shown_count == 0 || console_handle < 0) {
        reset_requests();
        return -1;
    }
    term_caps_init(nullptr);
    // Each choice takes a blank, its mark in the marking form, its text and a blank.
    int extra = marks ? 3 : 2;
    int cut = widest;
    auto total = [&](int limit) {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            if (!empty_choice(texts[i]))
                sum += extra + (items[static_cast<std::size_t>(i)].width < limit ? items[static_cast<std::size_t>(i)].width : limit);
        return sum;
    };
    auto fit = [&] {
        cut = widest;
        while (cut > 0 && total(cut) > row_room())
            --cut;
    };
    fit();
    if (cut == 0) {
        reset_requests();
        return -1;
    }
    if (current < 0 || current >= count || empty_choice(texts[current])) {
        current = 0;
        while (current < count && empty_choice(texts[current]))
            ++current;
    }
    int row = requested_row();
    bool entered_raw = raw_level == 0;
    if (entered_raw)
        raw_mode_on(1);
    auto draw = [&] {
        begin_row(row);
        int column = 0, cursor_column = 0;
        for (int i = 0; i < count; ++i) {
            if (empty_choice(texts[i]))
                continue;
            const menu_item& item = items[static_cast<std::size_t>(i)];
            int used;
            std::size_t bytes = cut_columns(item.shown, cut, &used);
            if (i == current) {
                put_cap(CAP_STANDOUT_ON);
                cursor_column = column + 1;
            }
            term_write(" ", 1);
            if (marks)
                term_write(marks[i] ? "*" : " ", 1);
            term_write(item.shown, bytes);
            term_write(" ", 1);
            if (i == current)
                put_cap(CAP_STANDOUT_OFF);
            column += extra + used;
        }
        to_column(row, cursor_column, column);
        term_flush();
    };
    auto step = [&](int direction) {
        int i = current;
        do
            i = (i + direction + count) % count;
        while (empty_choice(texts[i]));
        current = i;
    };
    draw();
    int result = -3;
    while (result == -3) {
        int key = read_dialog_key();
        if (key == KEY_LEFT || key == KEY_RIGHT) {
            step(key == KEY_LEFT ? -1 : 1);
        } else if (key == KEY_SPACE) {
            if (marks)
                marks[current] = !marks[current];
        } else if (key == ctrl('L')) {
        } else if (key == KEY_RET) {
            result = current;
        } else if (key == KEY_ESC) {
            result = -1;
        } else if (key == KEY_NONE) {
            if (take_dialog_resize()) {
                row = requested_row();
                fit();
                if (cut == 0)
                    result = -1;
            } else if (console_handle < 0) {
                result = -1;
            }
        } else {
            int letter = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
            int hit = -1;
            for (int i = 0; i < count && hit < 0 && key > 0 && key < 128; ++i)
                if (!empty_choice(texts[i]) && items[static_cast<std::size_t>(i)].hot_key == letter)
                    hit = i;
            if (hit < 0) {
                result = -2;
            } else {
                current = hit;
                if (marks)
                    marks[hit] = !marks[hit];
                else
                    result = hit;
            }
        }
        if (result == -3)
            draw();
    }
    if (!full_screen())
        term_write("\r\n", 2);
    term_flush();
    if (entered_raw)
        raw_mode_off();
    reset_requests();
    return result;
}

}  // namespace

int select_choice(const menu_choice* choices, int count, int current, int* value)
{
    std::vector<const char*> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(choices[i].text);
    int chosen = run_menu(texts.data(), count, current, nullptr);
    if (chosen >= 0 && value)
        *value = choices[chosen].value;
    return chosen;
}

int select_choice(const char* const* choices, int count, int current, bool* marks)
{
    return run_menu(choices, count, current, marks);
}

// ---- the interrupt check ---------------------------------------------------------

int check_interrupt(int extra_key, int wait_ms)
{
    if (!interrupt_requested(extra_key, wait_ms))
        return 0;
    report_interrupt();
    return 1;
}

int interrupt_requested(int extra_key, int wait_ms)
{
    if (console_handle < 0)
        return 0;
    if (wait_ms > 0 && !key_available(0))
        wait_for_key(wait_ms);
    if (!key_available(0))
        return 0;
    int c = read_raw_key();
    if (c < 0)
        return 0;
    if (c == 0) {
        // A special key: its scan code follows; both go back.
        int scan = key_available(0) ? read_raw_key() : -1;
        if (scan >= 0)
            push_back_key(scan, false);
        push_back_key(0, false);
        return 0;
    }
    bool interrupted = c == interrupt_key() || (extra_key > 0 && extra_key < 256 && c == extra_key);
    if (!interrupted) {
        push_back_key(c, false);
        return 0;
    }
    return 1;
}

void report_interrupt()
{
    if (full_screen() && !shell_mode) {
        show_warning(nullptr, 11, 0);
    } else {
        format_stream(stream_stderr, "%k\n", get_message(11));
        stream_flush(stream_stderr);
    }
}
