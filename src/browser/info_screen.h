// The full-window displays: the rows of the current window used as a page
// (row 0 left empty, entries from row 1, a full page waits for a key with
// message 2 and the next one overwrites it), and the file-system
// information screen.
#pragma once

// Clears row 0 of the current window; the first row for entries (1).
int begin_window_page();
// Positions on ROW of the current window's list, clearing it when CLEAR.
void locate_window_row(int row, bool clear);
// Draws the entries of a display from entry FIRST on, as many as the page
// holds (at least one row); the row below the last one written.  *NEXT
// becomes the first entry left for the next page (the count when none is).
using window_page_drawer = int (*)(int first, int* next);
// Shows a display of COUNT entries page by page: each page is drawn, the rows below it are
// cleared and message 2 waits for a key; the next page overwrites it.  A
// change of the screen's size while a page waits lays the screen out and
// draws it again, and the same page on it.
void show_window_pages(int count, window_page_drawer draw_page);
// Whether ROW is past the page in the current window (a page holds one
// row at least).
bool window_page_full(int row);

// Shows the file-system information of PATH in the current window: 1, or
// 0 after a warning with the path and the failure's text.
int show_fs_info(const char* path);
