// The small dialogs of the input line: the warning, the yes/no question, the
// one-row choice menu and the interrupt check of long operations.  They use
// the line editor's key reading (lineedit/editor.h), so the key layout of
// QV_EDITMODE applies, and its layout requests (input_row_request).
#pragma once
#include "format/format.h"
#include "lineedit/editor.h"

// Shows a warning: the text (catalog message `message` when `text` is null)
// and, for error -1 the current errno, for a positive error that error's
// text after ": ", for 0 none.  In full screen it goes on the message row
// (the requested row, else the last), rings the bell, waits for a key and
// clears the row; elsewhere it is a line on the error output.
void show_warning(const char* text, int message, int error);

// Asks a yes/no question (a format with its arguments, or a catalog message
// used as the format) followed by "[Y/N]"; 1 yes, 0 no (ESC answers no).
int ask_yes_no_v(const char* format, format_args args);
template <class... A>
int ask_yes_no(const char* format, const A&... a) { QV_FORMAT_ARGS_; return ask_yes_no_v(format, list); }
int ask_yes_no_message_v(int message, format_args args);
template <class... A>
int ask_yes_no(int message, const A&... a) { QV_FORMAT_ARGS_; return ask_yes_no_message_v(message, list); }

// One choice of a menu: the text (a leading capital letter is its hot key;
// "X: word" shows only the word) and the value stored when it is chosen.
struct menu_choice {
    const char* text;
    int value;
};
// The single-choice menu on the input row: returns the index accepted (with
// RET or its hot key) and stores its value in *value; -1 for ESC or a menu
// that cannot fit, -2 for the interrupt key or another key that ends it.
// Empty choices are skipped.
int select_choice(const menu_choice* choices, int count, int current, int* value);
// The marking form: SPACE or a hot key toggles marks[i]; RET accepts and
// returns the current index; -1 and -2 as above.
int select_choice(const char* const* choices, int count, int current, bool* marks);

// 1 when the user pressed the interrupt key (the terminal's interrupt
// character, Ctrl-C by default) or `extra_key` (0: none) since the last
// check, after showing "Interrupted."; else 0, any other key read being
// pushed back.  wait_ms > 0 waits that long for a key first.
int check_interrupt(int extra_key, int wait_ms = 0);
// check_interrupt's two halves: the check without a word, and the report
// ("Interrupted." as a warning in the file manager, a line on the error
// output in the shell).
int interrupt_requested(int extra_key, int wait_ms = 0);
void report_interrupt();
