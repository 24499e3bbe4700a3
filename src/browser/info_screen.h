// The full-window displays: the rows of the current window used as a page
// (row 0 left empty, entries from row 1, a full page waits for a key with
// message 2 and the next one overwrites it), and the file-system
// information screen.
#pragma once

// Clears row 0 of the current window; the first row for entries (1).
int begin_window_page();
// Positions on ROW of the current window's list, clearing it when CLEAR.
void locate_window_row(int row, bool clear);
// The page check after an entry: the row to write next, 1 again after a
// full page was shown and acknowledged.
int check_window_page(int row);
// The end of a display: when anything was written (ROW above 1), the rows
// from ROW to the window's last are cleared and message 2 waits for a key.
void end_window_page(int row);

// Shows the file-system information of PATH in the current window: 1, or
// 0 after a warning with the path and the failure's text.
int show_fs_info(const char* path);
