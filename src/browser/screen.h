// The file manager's screen: header lines, the file-list windows in 1, 2, 3
// or 5 columns, the function-key line and the file information line, in
// standout or ANSI colours; where an entry lies on the screen, which fields
// an entry line can show, and how the window heights are shared.
//
// Line plan: 0 title and clock (browser/clock.h), the header lines (size line
// only with QV_SIZEINFO, information line, path line), the windows each
// followed by one separator line, the function-key line (n_lines - 2), the
// file information / message line (n_lines - 1).
#pragma once
#include <cstdint>
#include <string>

#include "browser/dir_list.h"

extern int column_mode;   // 1, 2, 3 or 5
extern int header_lines;  // 3, or 4 with the size line or the traditional layout
extern int name_shift;    // columns the name under the cursor is scrolled left
extern int cursor_x;      // screen position of the entry under the cursor
extern int cursor_y;
extern int override_x;    // a position that replaces it (prompts); -1 when unset
extern int override_y;

constexpr int function_label_count = 20;
extern const char* const default_function_labels[function_label_count];
// The working copy of the labels (made at start-up; changed by the binding builtins).
extern std::string function_labels[function_label_count];
void copy_function_labels();

// Recomputes header_lines from the settings and the screen width (also
// installed as config_update_header_rows).
void update_header_lines();

// Redraws the screen.  Nothing happens while the current window has no
// list.  mode > 0: title line, function-key line and file information line
// first; every mode: the header lines; mode >= 0: all windows with their
// separators, the current one with its cursor; mode 0 puts the cursor back
// where it was.  Ends with the terminal cursor at the entry (or the override
// position) and a flush.  Mode -1 thus redraws only the header lines.
void redraw_screen(int mode);
// Draws one entry of the current window in its slot; highlight 1 for the cursor.
void draw_entry(const file_entry* entries, int index, int highlight);
// Sets cursor_x/cursor_y to the slot of entry `index` of the current
// window; returns the slot width.
int entry_position(int index);
// The first screen line of window w's list.
int window_top(int w);
// The width of the name field in the current column mode.
int name_width();
// The width of a slot and of the text of an entry line in the current column mode.
int slot_width();
int entry_line_width();
// Entries on one page of window w, and the page of an index in it.
int page_size(int w);
int page_of(int w, int index);
// Shares the lines among the windows (the last window takes the rest).
void layout_windows();
// Draws the page of window w holding its cursor (the cursor highlighted
// when w is current).
void draw_window(int w);
// The separator lines of all windows and the pushed-entries line.
void draw_separators();
// After a cursor move from `old_cursor` to the window's cursor: redraws the
// two entries, or the whole page when the page changed.  Ends with the
// terminal cursor on the entry; no flush.
void redraw_cursor_move(int old_cursor);
// Puts the terminal cursor at the override position, else at the entry
// under the cursor (entry_position of the cursor); flushes.
void place_cursor();

void draw_function_line();
void draw_path_line();
void draw_info_line();
void draw_size_line();
void draw_drive_size(int64_t blocks, long block_bytes, int width);
void draw_pushed_line();
void draw_file_info();
// After the idle step read entry `index`'s status: that entry (when on the
// page shown), the file information and the header lines again.
void redraw_precede_entry(int index);
// A full redraw: redraw_request cleared, the screen cleared, then
// everything (redraw_screen(1)).
void redraw_everything();

// The 5-character mode text: the type letter ("d", "l", "-", "b", "c", "p",
// "s") and the owner's r, w, x and the archive position a (each letter or "-").
// `buffer` holds at least 6 bytes.
char* mode_string(unsigned mode, char* buffer);
// An entry's colour class (0-10) and the colour of a class (the palette
// with QV_ANSIPALETTE, colours 8 and 9 resolved to real colours or -1 for
// "the terminal's default").
int entry_color_class(const file_entry& entry);
int class_color(int color_class);
// Switches to the colour of a class (reversed: the highlighted form).
void set_class_color(int color_class, bool reverse);

// Blocks until the screen has the given size and the windows fit; a
// negative argument re-checks after a change of the screen size (34
// columns).  Shares the window heights again when the line count changed.
// ESC while waiting ends the program.
void wait_screen_size(int min_columns, int min_lines);

// After a key wait ended because the screen size changed: checks the size
// again (waiting while it is too small), shares the window heights again
// and redraws everything.  False when the size did not change.
bool handle_screen_resize();

// LINES and COLUMNS, when set, get the screen's size.
void export_screen_size();
