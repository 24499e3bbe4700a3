// The line editor: the one line-input operation behind every prompt.
//
// Provides: input_line (a prompt, in-place editing of a Shift JIS line that
// never splits a double-byte character, the emacs, vi and wordstar key
// layouts of QV_EDITMODE, history browsing and incremental search, file-name
// completion, insertion of the current file's name); read_edit_key (a key
// after the layout, for the editor, the dialogs and the file browser); the
// layout requests of the next call; beep; the hooks through which the
// editor reaches the histories, completion and the screen it sits in.
//
// The editor needs nothing from the file manager: every hook may stay null.
// It works in three ways:
//  - full screen (the file manager's screen is up): the prompt on the input
//    row, the text wrapping over the rows the caller allows;
//  - on a line of the terminal (the shell's prompt): from the cursor's
//    column on, wrapping onto the rows below;
//  - one-line mode (a dumb terminal, or QV_DUMBSHELL, outside full screen):
//    one row that scrolls sideways, drawn with CR, BS and blanks only.
// Without a terminal the line is read from the standard input as it comes.
#pragma once
#include <string>

// Bits of edit_state::vi_state.
enum : int {
    vi_read_again = 1,   // read another key before acting
    vi_insert = 2,       // insert state, else command state
    vi_replace_one = 4,  // replace exactly one character, then command state
    vi_applied = 8,      // the vi layout handled the current key
};

// The line being edited (active while input_line runs).
struct edit_state {
    int active = 0;
    std::string buffer;  // the line; the cursor and length are byte offsets into it
    int cursor = 0;
    int cursor_column = 0;   // display columns from the line start to the cursor
    int prompt_width = 0;
    int row_width = 0;       // columns usable per screen row
    int left_margin = 0;
    int edit_row = 0;        // screen row of the prompt (full screen)
    int area_top = 0;        // rows the text may occupy, bottom exclusive
    int area_bottom = 0;
    int overwrite = 0;
    int one_line_mode = 0;
    int vi_state = vi_insert;
    int last_raw_key = -1;
    int search_direction = 0;  // 1 forward, -1 backward, 2/-2 the last search failed, 0 none
    std::string search_text;
    int history_index = 0;     // 0 the line being typed, n the n-th newest entry
    std::string saved_line;
    bool have_saved_line = false;
    int quote_next = 0;
    int completion_list_shown = 0;
    int completion_selection = 0;
    int completion_step = 1;
    int horizontal_offset = 0;  // one-line mode: byte offset of the first visible character
};
extern edit_state edit;

// Layout requests for the next call of input_line or a dialog; every call
// puts them back to 0 on its way out.
//   input_row_request: 0 the second last screen row, > 0 that row, < 0 the last row.
//   input_row_count: 0 the text may use every row from 0 to the bottom; n > 0
//   rows edit_row to edit_row + n - 1.
extern int input_row_request;
extern int input_row_count;
// Set by the shell before reading a continuation line (the interrupt key
// does not end those); reset by every call.
extern int input_continuation;
// Set by the shell before reading a line of its dialogue (either prompt):
// the terminal's end-of-file key typed on an empty line then ends the input,
// and input_line returns nullptr.  Elsewhere, and on a line that holds text,
// the key keeps its editing meaning.  Reset by every call.
extern int input_dialogue;

// The name of the file under the cursor of the current window, inserted by
// the ENTER key (the file browser sets it before each command).
extern std::string current_file_name;
// True while the shell, not the file manager, reads lines: ESC is ignored
// then, and the interrupt key empties the line at the primary prompt.
extern bool shell_mode;
// The signal the key wait raises once a second (0: none); the file manager
// sets it while its clock runs.
extern int edit_tick_signal;

// What the editor asks of the rest of the program.  Every hook may be null.
struct line_editor_hooks {
    // History kind 0 (commands) or 1 (directories): the number of entries,
    // or -1 when that history does not exist.
    int (*history_count)(int kind) = nullptr;
    // Entry n of a history, 1 the newest; null when the slot is empty.
    const char* (*history_entry)(int kind, int n) = nullptr;
    // Adds a line to a history, an equal entry moving to the front.
    void (*history_add_unique)(int kind, const char* line) = nullptr;

    // TAB (second_tab: it directly follows a TAB), and RET while the list of
    // possibilities is shown: completes the word before the cursor through
    // the editing calls below.  0 changed or nothing to do, -1 the bell rang
    // or the list was shown.
    int (*complete)(int history_kind, int command_position, int second_tab) = nullptr;
    // While edit.completion_list_shown: moves the selection by `step`
    // (negative backwards), or erases the list and gives its rows back.
    void (*move_selection)(int step) = nullptr;
    void (*erase_possibilities)() = nullptr;

    // The prompt when input_line is given none: the expanded text of
    // QV_PS1 and its display width (QV_PS1 as it stands without the hook).
    std::string (*expand_prompt)(const char* text, int* width) = nullptr;
    // Full screen: the edit's text covered rows of the screen that are not
    // the input rows (or scrolled it): redraw the screen below them.
    void (*redraw_screen)() = nullptr;
    // The screen size changed during a key wait: lay the screen out again
    // (the editor then draws its line afresh).
    void (*screen_resized)() = nullptr;
    // Before a directory prompt: the directory of the window before the
    // current one (offered first by UP), or null with one window.
    const char* (*previous_window_directory)() = nullptr;
};
extern line_editor_hooks editor_hooks;

// Reads one line.  prompt null: QV_PS1 (expanded by the hook) and the
// initial text protected for the macro expander.  cursor_position < 0 puts
// the cursor at the end of the initial text.  history_kind 0 commands, 1
// directories, -1 none.  With confirm_trailing_blanks, a line ending in
// blanks asks whether to remove them.  Returns a new block (checked_free
// it), or nullptr when the user cancelled.
char* input_line(const char* prompt, bool confirm_trailing_blanks, int cursor_position, const char* initial_text,
                 int history_kind);

// The next key after the layout of QV_EDITMODE ("emacs", "wordstar", "vi";
// anything else none); a negative key from the keyboard comes back as ESC.
// for_menu: the key is for a menu, a dialog or the file browser, not for
// text: the vi layout then maps only its control keys and passes letters,
// so they stay hot keys.  With timeout_mode < 0 nothing is read: vi_state
// becomes `for_menu` and the last key is forgotten (returns 0).
int read_edit_key(int timeout_mode, int for_menu);

// Rings the bell (BEL on a terminal whose bell capability is empty) and
// flushes the output.
void beep();

// A terminal of the dumb kinds: TERM unset, empty, "dumb" or "unknown", or
// no terminal at all.
bool dumb_terminal();
// TERM (nullptr when unset) names no terminal to drive a screen on: unset,
// empty, "dumb" or "unknown".
bool dumb_terminal_type(const char* term);

// Quotes a name for a command line as typed text: "%" goes before each of
// "\"", "$", "%", "`" and "!", and a name holding a character that the
// shell splits or expands (blank, TAB, CR, LF, "\"!#$%&'()*;<=>?[]`|") goes
// in double quotes.  With `cursor`, a byte offset into the name becomes the
// offset of the same place in the result.
std::string quote_for_line(const char* name, int* cursor = nullptr);

// ---- editing calls for completion (valid while edit.active) ----

// Inserts text at the cursor as typed; -1 (and a beep) when it does not fit
// the input area, nothing being inserted.
int edit_insert(const char* text, int length);
// Deletes the bytes from `from` to `to` (character boundaries), the cursor
// moving with them.
void edit_delete(int from, int to);
// Writes the prompt and the whole line again.
void edit_redraw();
// Replaces the bytes from `from` to the cursor by TEXT (inserted whatever
// the overwrite mode), the cursor after it; false, the line unchanged, when
// the result would not fit the input area.
bool edit_replace_before_cursor(int from, const std::string& text);
// The edit is on the file manager's screen.
bool edit_full_screen();
// On a terminal line or in one-line mode: the cursor goes to a new row below
// the line, where the caller may write rows of its own; edit_draw_again
// then writes the prompt and the line afresh where the cursor stands.
void edit_leave_line();
void edit_draw_again();
