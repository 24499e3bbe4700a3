// What the line editor's files share among themselves.
#pragma once

// The key read_edit_key read last, before the layout changed it.
extern int edit_raw_key;

// The terminal's interrupt character (Ctrl-C unless it was set otherwise).
int interrupt_key();
// The file manager's screen is up.
bool full_screen();
// The row input_row_request names: the second last row, that row, or the last.
int requested_row();
// Puts the layout requests of one call back to 0.
void reset_requests();
// Reads one key for a dialog (the layout for menus applied), with the
// interrupt character told apart: -2 for it.
int read_dialog_key();
