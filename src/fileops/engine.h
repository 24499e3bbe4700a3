// The file operation engine: applies an action to the marked files of a
// window (or to the file under its cursor), walks directory trees with
// actions for files and for directories, keeps the progress bar, asks for
// and prepares destinations, and settles what happens when a target exists
// (the copy menu: update, rename, overwrite, skip, forward) or a file is
// write-protected (the protect menu).  The copy, move and delete operations
// built from these pieces are here too; the single-file work is in
// fileops/primitives.h.
//
// Paths are the program's DOS paths, relative to the current directory
// (the window's) or full.  Every file-system call goes through the logged
// calls.  Every dialog and every screen write goes through `fileops_ui`, so
// a test answers the questions itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "browser/dir_list.h"
#include "fs/calls.h"
#include "lineedit/dialogs.h"

// ---- results ----

// What an action answers.
enum : int {
    action_done = 0,
    action_skipped = 1,   // nothing happened, nothing to say
    action_failed = -1,   // the caller warns with the name and the error text
    action_abort = -2,    // the whole operation stops, without a completion message
};

// Handler results for the main loop.
enum : int {
    handler_nothing = 0,
    handler_cursor = 1,    // redraw the cursor entries and the function-key line
    handler_redraw = 2,    // redraw as the command's flags say
    handler_reread = 4,    // re-read the directory and redraw
};

// An action on one file or directory.  STATUS is its lstat record when the
// caller has one at hand (a tree walk), else null.
using file_action = int (*)(const char* path, const fs::file_status* status);

// ---- the operation state (one command at a time) ----

// copy_policy values: what to do when a target exists.
enum : int {
    policy_ask = 0,
    policy_update = 1,           // copy when the source is not older
    policy_rename = 2,           // ask a new name for each target
    policy_overwrite = 3,
    policy_skip = 4,
    policy_forward_update = 5,   // move the target into the forward directory, then as update
    policy_forward_overwrite = 6,
    policy_here = 8,             // added: the destination is the current directory
};
// protect_policy values.
enum : int { protect_ask = 0, protect_skip_all = 1, protect_all = 2 };

struct operation_state {
    std::string destination;        // of a copy or move; the found path of a tree search
    int copy_policy = policy_ask;
    int protect_policy = protect_ask;
    std::string forward_directory;  // receives displaced targets (policies 5 and 6)

    // Progress: bytes and 32 units for each file and directory.
    uint64_t progress_total = 0;
    uint64_t progress_done = 0;  // in units of progress_total / (columns - 1)
    int progress_row = 0;
    int progress_cells = -1;     // cells drawn; -1 draw again
    bool progress_on = false;    // a bar is kept for this command
    bool in_tree = false;        // the actions run inside a tree walk
};
extern operation_state operation;

// Clears the operation state (destination, policies, progress, the
// directories a copy made); the command's clean-up.
void reset_operation();

// ---- what the engine asks of the screen and the user ----

struct fileops_hooks {
    // The dialogs (lineedit/dialogs.h by default).
    char* (*input_line)(const char* prompt, bool confirm_trailing_blanks, int cursor_position,
                        const char* initial_text, int history_kind);
    int (*ask_yes_no)(const char* question);  // 1 yes, 0 no
    // -1 ESC, -2 the interrupt key or another key; else the index, *value set.
    int (*select_choice)(const menu_choice* choices, int count, int current, int* value);
    // error: -1 the current errno, 0 none, > 0 that error's text.
    void (*show_warning)(const char* text, int error);
    int (*check_interrupt)();  // 1 when the user interrupted (the interrupt key or ESC)
    void (*beep)();

    // The screen.  Each may be null (nothing drawn).
    void (*show_title)(const char* text);       // on the row above the input row
    void (*show_directory)(const char* path);   // the walked directory on the status row
    void (*show_notice)(int message);           // a catalog message on the last row
    void (*draw_progress)(int row, int cells, int width);
    // The window's cursor moved onto entry INDEX (to show the file being
    // processed), or back.
    void (*show_entry)(dir_window& window, int index);

    // A typed name expanded like a shell word (tilde, variables); false
    // when expansion failed.  Null: the text as typed.
    bool (*expand_name)(const char* text, std::string& result);
    // A prepared destination, for the directory history.  May be null.
    void (*remember_directory)(const char* path);

    // check_interrupt in two halves, so that a copy removes what it wrote
    // before the user is told: whether the user interrupted (nothing shown),
    // and "Interrupted." itself.  Null: check_interrupt serves.
    int (*interrupt_requested)();
    void (*report_interrupt)();
};
extern fileops_hooks fileops_ui;
// The default hooks: the real dialogs and screen.
void reset_fileops_ui();

// DIRECTORY and NAME with one separator between them (none added after a
// separator or a bare drive); NAME alone when DIRECTORY is empty.
std::string join_path(const std::string& directory, const char* name);

// ---- applying and walking ----

// Applies ACTION to each marked entry of WINDOW in list order, or to the
// entry under the cursor when nothing is marked; warns for each failure.
// With COMPLETION_MESSAGE (> 0) the bar is drawn full and the message shown
// once at the end, unless the work was interrupted.  Returns the cursor
// index the window is to get: the first entry after the run of processed
// entries that began at the cursor.
int apply_to_marked(dir_window& window, file_action action, int completion_message);

// Walk orders.
enum : int {
    walk_files = 0,       // the files of the directory only
    walk_depth = 1,       // enter; each subdirectory the same way; the files; leave
    walk_listed = 2,      // every directory below listed first; then enter each, its files, leave it
    walk_no_enter = 3,    // as walk_depth without enter actions
};
// Walks DIRECTORY (null: "." without a status line; ".." becomes its full
// path).  Symbolic links are never followed, a directory is never entered
// twice on one path (no loops through bind mounts), and the directories a
// copy made are never walked.  Returns the last action result, -2 when
// aborted or interrupted.  The completion message (> 0) is shown once, at
// the end of the top-level walk.
int walk_tree(const char* directory, file_action file_action_, file_action enter_action, file_action leave_action,
              int order, int completion_message);
// The directories below DIRECTORY (depth 0 every level, parents before
// children; 1 the direct children), symbolic links left out.
std::vector<std::string> collect_subdirectories(const char* directory, int depth);

// ---- progress ----

// Clears the counters; with QV_PROGRESSBAR computes the total with PRESCAN
// over the marked files (tree false) or the tree under the cursor.
int prepare_progress(dir_window& window, bool tree, file_action prescan);
void progress_add(int64_t bytes);
void progress_file_done(const char* path);  // 32 units for a finished file or directory
void draw_progress(int cells);
// The prescan actions: 32 for each file and directory, plus the size of a
// file that is copied (a move counts it only across drives).
int copy_prescan(const char* path, const fs::file_status* status);
int move_prescan(const char* path, const fs::file_status* status);
int delete_prescan(const char* path, const fs::file_status* status);

// ---- destinations and conflicts ----

// The destination of a copy or move: GIVEN when not empty, else asked with
// MESSAGE; expanded; a missing directory is made (one level) after the user
// agreed.  True with RESULT set; false when cancelled or refused (warned).
bool ask_destination(int message, const char* given, std::string& result);
// A and B (null: the current directory) name the same existing directory.
bool same_directory(const char* a, const char* b);
// The window's entry under the cursor is a directory (not a link) and the
// destination is that directory or lies below it.
bool destination_inside_source(const dir_window& window);
// Where SOURCE goes: the destination, the target names of the directories
// entered above it (renamed ones too), and its own name.
std::string target_path(const char* source);
// Settles an existing target for SOURCE (a file or directory about to be
// copied or moved); TARGET receives the path to use.  0 the target is free;
// 1 it exists and is overwritten (files) or merged into (directories); 2 it
// is out of the way or to be replaced; -1 skip; -2 abort.
int resolve_conflict(const char* source, std::string& target, fs::file_status* source_status,
                     fs::file_status* target_status);
// The copy menu (message TITLE above it); the policy chosen, -1 or -2.
int copy_menu(int title);
// The write-protect menu; AHEAD asks once before the command.  The value
// chosen (0 go on, -1 skip this one, 1 skip all, 2 all), -1 ESC or -2.
int protect_menu(const char* title, bool ahead);
// May PATH be removed (ACCESS 2 a file, 7 a directory)?  0 go on, -1 skip, -2 abort.
int check_writable(const char* path, int access);

// ---- the operations ----

// Copies the marked files (or the entry under the cursor, a directory with
// its tree) into a destination: with TREE 0, GIVEN is the binding's argument
// (asked when empty); with TREE 1 it is the directory chosen in the tree
// view (null: nothing chosen).  Returns the handler result.
int copy_marked_or_tree(dir_window& window, const char* given, int tree);
// The same for a move.  A directory is renamed whole where it can be, else
// (across drives or host file systems) copied and removed file by file.
int move_marked_or_tree(dir_window& window, const char* given, int tree);
// Copies the whole current directory tree into DESTINATION (unpacking an
// archive).  The result of the walk.
int copy_tree_into(const char* destination);

// Deleting (the delete commands): prepare, then apply_to_marked(delete_one)
// or walk_tree(directory, delete_one, null, delete_leave_dir, walk_no_enter).
int prepare_for_delete(dir_window& window, bool tree, int count);
int delete_one(const char* path, const fs::file_status* status);
int delete_leave_dir(const char* path, const fs::file_status* status);
