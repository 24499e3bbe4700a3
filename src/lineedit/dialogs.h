// The small dialogs of the input line: the warning, the yes/no question, the
// one-row choice menu and the interrupt check of long operations.
#pragma once

// Shows a warning on the message row: the text (a catalog message number when
// `message` > 0 and `text` is null), and, for error -1 the current errno, for
// a positive error that error's text, for 0 none.  Waits for a key.
void show_warning(const char* text, int message, int error);

// Asks a yes/no question by message number; 1 yes, 0 no, -1 ESC.
int ask_yes_no(int message, const char* argument = nullptr);

// Returns non-zero when the user pressed the interrupt key (without waiting
// when `wait` is 0).
int check_interrupt(int wait);
