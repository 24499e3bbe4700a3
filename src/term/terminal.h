// Terminal output and screen control.
//
// Provides: the console handle and its output buffer; the table of 46
// terminal capabilities; writing capabilities, text (with TAB expansion),
// formatted lines and attributes; colours; cursor movement; the screen size
// from the terminal's own answer; the console's prepared state, raw mode and
// full-screen mode; the exits that restore the terminal (term_exit,
// term_fatal).  All screen output goes through here to the console device,
// never to the standard output.
#pragma once
#include <string>

#include "format/format.h"

// Capability indexes, in the order of the table.
enum cap_index : int {
    CAP_BEGIN_SCREEN = 0,   // begin full-screen use
    CAP_END_SCREEN,         // end full-screen use (the system's function-key line back)
    CAP_SINGLE_BYTE,        // before a raw key read
    CAP_DOUBLE_BYTE,        // after a raw key read
    CAP_RESERVED,
    CAP_KEYPAD_ON,
    CAP_KEYPAD_OFF,
    CAP_CURSOR_NORMAL,
    CAP_CURSOR_HIGHLIGHT,
    CAP_CURSOR_INVISIBLE,
    CAP_SAVE_CURSOR,
    CAP_RESTORE_CURSOR,
    CAP_BELL,
    CAP_VISIBLE_BELL,
    CAP_CLEAR_SCREEN,       // clear screen and home
    CAP_ATTR_OFF,
    CAP_BOLD,
    CAP_REVERSE,
    CAP_DIM,
    CAP_BLINK,
    CAP_STANDOUT_ON,
    CAP_UNDERLINE_ON,
    CAP_STANDOUT_OFF,
    CAP_UNDERLINE_OFF,
    CAP_CLEAR_EOL,
    CAP_CLEAR_BOL,
    CAP_INSERT_LINE,
    CAP_DELETE_LINE,
    CAP_INSERT_CHAR,
    CAP_DELETE_CHAR,
    CAP_CURSOR_MOVE,        // row;column, 1-based
    CAP_CURSOR_HOME,
    CAP_CARRIAGE_RETURN,
    CAP_NEWLINE,
    CAP_SCROLL_FORWARD,
    CAP_SCROLL_REVERSE,
    CAP_CURSOR_UP,
    CAP_CURSOR_DOWN,
    CAP_CURSOR_RIGHT,
    CAP_CURSOR_LEFT,
    CAP_CURSOR_UP_N,
    CAP_CURSOR_DOWN_N,
    CAP_CURSOR_RIGHT_N,
    CAP_CURSOR_LEFT_N,
    CAP_FOREGROUND,
    CAP_BACKGROUND,
    CAP_COUNT
};

// Bits of term_flags.
enum : int {
    TERM_PREPARED = 1,      // term_setup done
    TERM_CAPS_READY = 2,    // term_caps_init done
    TERM_SCREEN_MODE = 4,   // full-screen mode on
    TERM_SETTING_UP = 16,   // guard against re-entry while setting up
};

// The ANSI colour numbers.
enum : int { COLOR_BLACK, COLOR_RED, COLOR_GREEN, COLOR_YELLOW, COLOR_BLUE, COLOR_MAGENTA, COLOR_CYAN, COLOR_WHITE };

extern int console_handle;       // the console "CON", -1 while closed
extern std::string console_stream;  // output not yet written to the console
extern int term_flags;
extern int raw_level;            // 0 normal, else one more than raw_mode_on's level
extern int suppress_modes;       // non-zero: mode-switching sequences are not sent
extern int n_columns;
extern int n_lastcolumn;
extern int n_lines;
extern int function_line_state;
extern int saved_stdin;
extern int saved_stdout;
extern const char* caps[CAP_COUNT];
extern const char* const default_caps[CAP_COUNT];

// The console: opens "CON" when console_handle is negative.  0 or -1.
int open_console();
void close_console();

void term_setup(int end);  // 0 prepare, non-zero restore
void term_caps_init(const char* terminal_name);

void put_cap(int index);
int put_cap_args(int index, int first, int second, int count);
void move_cursor_by(int n_index, int single_index, int n);
void locate(int column, int row);  // 0-based
void term_flush();
void term_write(const char* data, std::size_t size);  // bytes as they are
void put_char(int c);
void put_string(const char* text);  // TAB expanded
void put_newline();
void put_kanji(const char* text);
void put_attr(const char* text, int standout);
void put_kanji_attr(const char* text, int standout);
void change_color(int color, int reverse);

int term_printf_v(const char* format, format_args args);
int put_cap_printf_v(const char* format, int count, format_args args);
int printf_attr_v(const char* format, int standout, format_args args);
template <class... A>
int term_printf(const char* format, const A&... a) { QV_FORMAT_ARGS_; return term_printf_v(format, list); }
template <class... A>
int put_cap_printf(const char* format, int count, const A&... a) { QV_FORMAT_ARGS_; return put_cap_printf_v(format, count, list); }
template <class... A>
int printf_attr(const char* format, int standout, const A&... a) { QV_FORMAT_ARGS_; return printf_attr_v(format, standout, list); }

// The cursor position, 1-based, as the terminal answers it.  0 or -1.
int query_cursor(int* column, int* row);
// Screen size: the terminal's answer, else the host's window size; -1 and -1
// when neither is known.
void query_screen_size(int* lines, int* columns);
// Measures the screen; null, "Column size too small" or "Line size too small".
const char* check_screen_size(int min_columns, int min_lines);

int set_function_line(int value);
void raw_mode_on(int level);
void raw_mode_off();
void screen_mode_on();
void screen_mode_off();

[[noreturn]] void term_exit(int status);
[[noreturn]] void term_fatal(const char* text);

// Attributes off, full-screen and raw mode left, the terminal as found at
// start: what every exit path runs (registered as an exit clean-up by
// term_setup).  Safe to call more than once.
void term_restore_at_exit();
