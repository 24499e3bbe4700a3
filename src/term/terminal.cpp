// Terminal output and screen control: the capability table and its writers,
// text with TAB expansion, attributes and colours, the screen size from the
// terminal's answer to the cursor-position query, the console's states and
// the exits that restore it.
//
// On this host the console is the terminal device of host/console.h, which
// keeps the type-ahead apart from the terminal's answers; so the position
// query, TAB expansion and the size check keep the keys typed meanwhile
// instead of discarding them.
#include "term/terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/program.h"
#include "host/console.h"
#include "host/sjis.h"
#include "term/keyboard.h"

int console_handle = -1;
std::string console_stream;
int term_flags = 0;
int raw_level = 0;
int suppress_modes = 0;
int n_columns = -1;
int n_lastcolumn = -1;
int n_lines = -1;
int function_line_state = 0;
int saved_stdin = -1;
int saved_stdout = -1;

const char* const default_caps[CAP_COUNT] = {
    /*  0 begin full-screen use     */ "",
    /*  1 end full-screen use       */ "\x1b[>1l",
    /*  2 console to single-byte    */ "\x1b)3",
    /*  3 console to double-byte    */ "\x1b)0",
    /*  4 reserved                  */ "",
    /*  5 keypad on                 */ "",
    /*  6 keypad off                */ "",
    /*  7 normal cursor             */ "\x1b[>5l",
    /*  8 highlighted cursor        */ "\x1b[>5l",
    /*  9 invisible cursor          */ "\x1b[>5h",
    /* 10 save cursor position      */ "\x1b[s",
    /* 11 restore cursor position   */ "\x1b[u",
    /* 12 bell                      */ "",
    /* 13 visible bell              */ "",
    /* 14 clear screen and home     */ "\x1b[;H\x1b[2J",
    /* 15 all attributes off        */ "\x1b[m",
    /* 16 bold                      */ "\x1b[1m",
    /* 17 reverse                   */ "\x1b[7m",
    /* 18 dim                       */ "\x1b[2m",
    /* 19 blink                     */ "\x1b[5m",
    /* 20 standout on               */ "\x1b[7m",
    /* 21 underline on              */ "\x1b[4m",
    /* 22 standout off              */ "\x1b[m",
    /* 23 underline off             */ "\x1b[m",
    /* 24 clear to end of line      */ "\x1b[K",
    /* 25 clear to beginning of line*/ "\x1b[1K",
    /* 26 insert line               */ "\x1b[L",
    /* 27 delete line               */ "\x1b[M",
    /* 28 insert character          */ "",
    /* 29 delete character          */ "",
    /* 30 cursor to row;column      */ "\x1b[%d;%dH",
    /* 31 cursor home               */ "\x1b[H",
    /* 32 carriage return           */ "",
    /* 33 newline                   */ "",
    /* 34 scroll forward            */ "",
    /* 35 scroll reverse            */ "",
    /* 36 cursor up                 */ "\x1b[A",
    /* 37 cursor down               */ "",
    /* 38 cursor right              */ "\x1b[C",
    /* 39 cursor left               */ "",
    /* 40 cursor up n               */ "\x1b[%dA",
    /* 41 cursor down n             */ "\x1b[%dB",
    /* 42 cursor right n            */ "\x1b[%dC",
    /* 43 cursor left n             */ "\x1b[%dD",
    /* 44 foreground colour n       */ "\x1b[3%dm",
    /* 45 background colour n       */ "\x1b[4%dm",
};
const char* caps[CAP_COUNT];

namespace {

constexpr std::size_t flush_threshold = 16384;
constexpr int longest_reply = 44;
constexpr char position_reply_format[] = "\x1b[%d;%dR";

bool modes_allowed() { return (term_flags & TERM_CAPS_READY) && suppress_modes == 0; }

void write_cap_text(const char* text)
{
    if (text && *text)
        term_write(text, std::strlen(text));
}

// Formats into a new string; running out of memory is fatal.
int format_new(std::string& out, const char* format, format_args args)
{
    try {
        return format_string_v(out, format, args);
    } catch (const std::bad_alloc&) {
        term_fatal("malloc()");
    }
}

// Matches a reply against a format of literal characters and "%d"; the
// numbers read go to numbers[].  Returns how many were read, or -1 when the
// reply does not fit the format.
int match_reply(const char* reply, const char* format, int* numbers, int max)
{
    int count = 0, i = 0;
    for (const char* f = format; *f; ++f) {
        if (f[0] == '%' && f[1] == 'd') {
            int value = parse_decimal(reply, &i);
            if (value < 0)
                return -1;
            if (count < max)
                numbers[count] = value;
            ++count;
            ++f;
        } else if (reply[i++] != *f) {
            return -1;
        }
    }
    return reply[i] == '\0' ? count : -1;
}

// Width of one character for the column kept during TAB expansion:
// 1 or 2 columns, or 0 when the cursor's place is no longer known.
int tracked_width(const unsigned char* p, int* bytes)
{
    *bytes = 1;
    if (*p >= 0x20 && *p < 0x7F)
        return 1;
    if (*p >= 0xA1 && *p <= 0xDF)
        return 1;
    if (is_double_byte(reinterpret_cast<const char*>(p))) {
        *bytes = 2;
        return 2;
    }
    return 0;
}

}  // namespace

int open_console()
{
    if (console_handle < 0) {
        console_handle = host::console_open();
        if (console_handle < 0)
            return -1;
    }
    return 0;
}

void close_console()
{
    term_flush();
    if (console_handle >= 0)
        host::console_close();
    console_handle = -1;
    console_stream.clear();
}

void term_write(const char* data, std::size_t size)
{
    console_stream.append(data, size);
    if (console_stream.size() >= flush_threshold)
        term_flush();
}

void term_flush()
{
    if (console_handle >= 0 && !console_stream.empty())
        host::console_write(console_stream.data(), console_stream.size());
    console_stream.clear();
}

void term_caps_init(const char*)
{
    if (term_flags & TERM_CAPS_READY)
        return;
    for (int i = 0; i < CAP_COUNT; ++i)
        caps[i] = default_caps[i];
    if (n_columns < 0)
        n_columns = 80;
    n_lastcolumn = n_columns - 1;
    if (n_lines < 0)
        n_lines = 25;
    term_flags |= TERM_CAPS_READY;
}

void term_restore_at_exit()
{
    if (console_handle < 0)
        return;
    if (modes_allowed())
        put_cap(CAP_ATTR_OFF);
    screen_mode_off();
    raw_mode_off();
    term_flush();
    host::console_restore();
}

void term_setup(int end)
{
    if (!end) {
        if (term_flags & (TERM_PREPARED | TERM_SETTING_UP))
            return;
        term_flags |= TERM_SETTING_UP;
        if (open_console() < 0)
            term_fatal("opentty()");
        record_key_position();
        // The state found at open is the one every exit path restores.
        add_exit_cleanup(term_restore_at_exit);
        if (host::std_to_console(0, &saved_stdin) < 0 || host::std_to_console(1, &saved_stdout) < 0)
            term_fatal("dup2()");
        term_flags |= TERM_PREPARED;
        return;
    }
    if (!(term_flags & TERM_PREPARED))
        return;
    term_flush();
    host::console_restore();
    if (host::std_restore(0, &saved_stdin) < 0 || host::std_restore(1, &saved_stdout) < 0) {
        term_flags &= ~TERM_PREPARED;
        term_fatal("dup2()");
    }
    term_flags &= ~TERM_SETTING_UP;
}

void put_cap(int index)
{
    if (index >= 0 && index < CAP_COUNT && (term_flags & TERM_CAPS_READY))
        write_cap_text(caps[index]);
}

int put_cap_args(int index, int first, int second, int)
{
    if (index < 0 || index >= CAP_COUNT || !(term_flags & TERM_CAPS_READY) || !caps[index] || !*caps[index])
        return -1;
    std::string text;
    const format_arg items[2] = {make_format_arg(first), make_format_arg(second)};
    format_new(text, caps[index], format_args{items, 2});
    if (text.empty())
        return -1;
    term_write(text.data(), text.size());
    return 0;
}

void move_cursor_by(int n_index, int single_index, int n)
{
    if (put_cap_args(n_index, n, 0, 1) >= 0)
        return;
    for (int i = 0; i < n; ++i)
        put_cap(single_index);
}

void locate(int column, int row) { put_cap_args(CAP_CURSOR_MOVE, row + 1, column + 1, 1); }

void put_char(int c)
{
    char byte = static_cast<char>(c);
    term_write(&byte, 1);
}

void put_string(const char* text)
{
    if (!text)
        return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* run = p;
    int column = 0;  // 1-based column of the cursor, 0 when not known
    while (*p) {
        if (*p != '\t') {
            int bytes;
            int width = tracked_width(p, &bytes);
            if (column > 0)
                column = width > 0 && column + width <= n_columns ? column + width : 0;
            p += bytes;
            continue;
        }
        term_write(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (column == 0) {
            int row;
            if (query_cursor(&column, &row) < 0)
                column = 1;
        }
        int blanks = 8 - (column - 1) % 8;
        static constexpr char spaces[] = "        ";
        term_write(spaces, static_cast<std::size_t>(blanks));
        column += blanks;
        if (column > n_columns)
            column = 0;
        run = ++p;
    }
    term_write(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
}

void put_newline()
{
    term_write("\r\n", 2);
    term_flush();
}

int term_printf_v(const char* format, format_args args)
{
    std::string text;
    int n = format_new(text, format, args);
    put_string(text.c_str());
    return n;
}

int put_cap_printf_v(const char* format, int, format_args args)
{
    std::string text;
    int n = format_new(text, format, args);
    term_write(text.data(), text.size());
    return n;
}

void put_kanji(const char* text) { term_printf("%k", text); }

void put_attr(const char* text, int standout)
{
    if (!text || !*text)
        return;
    if (standout)
        put_cap(CAP_STANDOUT_ON);
    put_string(text);
    if (standout)
        put_cap(CAP_STANDOUT_OFF);
}

int printf_attr_v(const char* format, int standout, format_args args)
{
    std::string text;
    int n = format_new(text, format, args);
    put_attr(text.c_str(), standout);
    return n;
}

void put_kanji_attr(const char* text, int standout) { printf_attr("%k", standout, text); }

// Colours 8 and 9 stand for the terminal's own foreground and background
// (the browser's "normal" and "none"); they get the default-colour codes
// rather than a bad "\e[38m".
void change_color(int color, int reverse)
{
    int foreground = color, background = -1;
    if (reverse) {
        foreground = color == 0 ? 7 : 0;
        background = color;
    }
    if (foreground > 7)
        put_cap_printf("\x1b[39m", 1);
    else if (put_cap_args(CAP_FOREGROUND, foreground, 0, 1) < 0)
        put_cap_printf("\x1b[%dm", 1, 30 + foreground);
    if (background > 7)
        put_cap_printf("\x1b[49m", 1);
    else if (background >= 0 && put_cap_args(CAP_BACKGROUND, background, 0, 1) < 0)
        put_cap_printf("\x1b[%dm", 1, 40 + background);
}

int query_cursor(int* column, int* row)
{
    if (console_handle < 0)
        return -1;
    term_flush();
    char reply[128];
    int length = host::console_query_position(reply, sizeof reply);
    if (length < 0 || length > longest_reply)
        return -1;
    int numbers[2];
    if (match_reply(reply, position_reply_format, numbers, 2) != 2)
        return -1;
    *row = numbers[0];
    *column = numbers[1];
    return 0;
}

void query_screen_size(int* lines, int* columns)
{
    *lines = *columns = -1;
    int old_column = 0, old_row = 0;
    bool known = query_cursor(&old_column, &old_row) == 0;
    put_cap_args(CAP_CURSOR_MOVE, 1, 999, 1);
    put_cap_args(CAP_CURSOR_DOWN_N, 999, 0, 1);
    int row, column;
    if (query_cursor(&column, &row) == 0) {
        *lines = row;
        *columns = column;
    } else if (host::console_window_size(&row, &column) == 0) {
        *lines = row;
        *columns = column;
    }
    if (known)
        locate(old_column - 1, old_row - 1);
    term_flush();
}

const char* check_screen_size(int min_columns, int min_lines)
{
    int lines, columns;
    query_screen_size(&lines, &columns);
    if (columns > 0) {
        n_lastcolumn = n_lastcolumn < n_columns ? columns - 1 : columns;
        n_columns = columns;
    }
    if (lines > 0)
        n_lines = lines;
    if (n_columns <= 0 || (min_columns > 0 && min_columns > n_columns))
        return "Column size too small";
    if (n_lines <= 0 || (min_lines > 0 && min_lines > n_lines))
        return "Line size too small";
    return nullptr;
}

int set_function_line(int value)
{
    int previous = function_line_state;
    if (value >= 0 && value != function_line_state) {
        if (modes_allowed()) {
            put_cap(value ? CAP_BEGIN_SCREEN : CAP_END_SCREEN);
            term_flush();
        }
        function_line_state = value;
    }
    return previous;
}

void raw_mode_on(int level)
{
    if (console_handle >= 0)
        host::console_set_raw(1);
    if (modes_allowed()) {
        put_cap(CAP_KEYPAD_ON);
        term_flush();
    }
    raw_level = level + 1;
}

void raw_mode_off()
{
    if (modes_allowed())
        put_cap(CAP_KEYPAD_OFF);
    term_flush();
    if (console_handle >= 0)
        host::console_set_raw(0);
    raw_level = 0;
}

void screen_mode_on()
{
    term_caps_init(nullptr);
    set_function_line(1);
    if (modes_allowed()) {
        put_cap(CAP_KEYPAD_ON);
        term_flush();
    }
    term_flags |= TERM_SCREEN_MODE;
}

void screen_mode_off()
{
    if (!(term_flags & TERM_SCREEN_MODE))
        return;
    set_function_line(0);
    if (modes_allowed())
        put_cap(CAP_KEYPAD_OFF);
    term_flush();
    term_flags &= ~TERM_SCREEN_MODE;
}

void term_exit(int status)
{
    if (modes_allowed())
        put_cap(CAP_ATTR_OFF);
    screen_mode_off();
    term_setup(1);
    flush_keys();
    std::exit(status);
}

void term_fatal(const char* text)
{
    int error = errno;
    if (term_flags & TERM_PREPARED) {
        if (modes_allowed())
            put_cap(CAP_ATTR_OFF);
        screen_mode_off();
        term_flush();
        host::console_restore();
    }
    if ((term_flags & TERM_CAPS_READY) && suppress_modes <= 2)
        std::fputc('\a', stderr);
    std::fflush(stderr);
    std::fputs(text, stderr);
    if (error != 0) {
        std::fputs(": ", stderr);
        std::fputs(error_text(error), stderr);
    }
    std::fputc('\n', stderr);
    std::fflush(stderr);
    term_setup(1);
    std::exit(2);
}
