// The file manager's commands: the table of the 69 internal commands (name,
// handler, help message, flags), the key binding table with its built-in
// defaults and working copy, the user command lines bound to keys, the
// lookup of a key's command, and the handlers of the cursor, marking,
// directory, window, mode, sort, search and quit commands.
//
// A handler takes an argument text (only when the command is run from the
// shell; nullptr when started by a key) and returns a result code for the
// main loop (commands/main_loop.h): 0 nothing to redraw, 1 the cursor may
// have moved, 2 and 3 redraw what the command's flags name (3 also the
// function-key line), 4 and above re-read the directory, -1 leave back in
// the start directory, -2 and below leave where we are.
#pragma once
#include <string>
#include <vector>

// Command numbers, in table order.  Numbers from command_count on are user
// command lines.
enum command_number : int {
    CUR_UP, CUR_DOWN, CUR_RIGHT, CUR_LEFT, ROLL_UP, ROLL_DOWN, CUR_TOP, CUR_BOTTOM,
    FNAME_RIGHT, FNAME_LEFT, ONE_COLUMN, TWO_COLUMNS, THREE_COLUMNS, FIVE_COLUMNS,
    MARK_FILE, MARK_FILE2, MARK_FILE3, MARK_ALL, MARK_REVERSE, MARK_FIND,
    IN_DIR, OUT_DIR, LOG_TOP, REREAD_DIR, PUSH_FILE, POP_FILE, LOG_DIR,
    ATTR_FILE, EXECUTE_FILE, INFO_FILESYS, COPY_FILE, MOVE_FILE, DELETE_FILE, DELETE_DIR,
    RENAME_FILE, MAKE_DIR, SORT_DIR, EXECUTE_SH, FIND_FILE, WRITE_DIR, TREE_DIR,
    BACKUP_TAPE, EDIT_FILE, VIEW_FILE, UNPACK_FILE, PACK_FILE, LOG_TREE, COPY_TREE,
    MOVE_TREE, UNPACK_TREE, FIND_DIR, ATTR_DIR, SYMLINK_MODE, FILETYPE_MODE,
    DOTFILE_MODE, FILEFLG_MODE, LAUNCH_FILE, SEARCH_FORW, SEARCH_BACK, SPLIT_WINDOW,
    NEXT_WINDOW, WIDEN_WINDOW, NARROW_WINDOW, KILL_WINDOW, EDIT_CONFIG, HELP_MESSAGE,
    QUIT_SYSTEM, WARNING_BELL, NO_OPERATION,
    command_count  // 69: the first user command
};

// command_entry::cmd_flags
enum : unsigned char {
    cmd_redraw_mask = 0x03,   // redraw level after a result of 2 or 3 (0-3)
    cmd_header = 0x04,        // after 2 or 3 also the title, function-key and header lines
    cmd_put_back = 0x08,      // may leave or re-read the directory: pushed files back, order written
    cmd_archive = 0x10,       // allowed in a window that browses an archive
    cmd_empty = 0x20,         // allowed in an empty list
    cmd_restricted = 0x40,    // refused in a restricted shell
    cmd_status = 0x80,        // needs the status of the entry under the cursor
};
// What a user command line behaves as: redraw level 3 with the header,
// pushed files put back; not in an empty list nor in an archive window.
constexpr unsigned char user_command_flags = 0x0F;

using command_handler = int (*)(const char* argument);

struct command_entry {
    command_handler handler;
    const char* name;
    short help_message;
    unsigned char cmd_flags;
};
extern const command_entry command_table[command_count];

// The flags of a command number (user commands: user_command_flags).
unsigned char command_flags(int command);
// The internal command of a name (case ignored), or -1.
int command_by_name(const char* name);

// One key binding: the command for files and, when not -1, another for
// directories.
struct bind_entry {
    int key;
    int file_cmd;
    int dir_cmd;
};
constexpr int default_binding_count = 94;
// The built-in bindings, ended by a row whose key is -1.
extern const bind_entry default_bindings[default_binding_count + 1];
// The working copy (made at start-up; the binding builtins change it).
extern std::vector<bind_entry> key_bindings;
void copy_key_bindings();

// The user command lines: number command_count + i is user_commands[i].
extern std::vector<std::string> user_commands;
// The command line of a user command number; "" for a number naming none.
const char* user_command_text(int command);
// Keeps a command line and returns its command number: a released slot
// (see below) is taken again, else one is added.
int add_user_command(const char* text);
// Frees the text of every command line that no binding uses any more.
void release_user_commands();

// The command a key runs in the current window: 364 (an expired key wait)
// is REREAD_DIR; an unbound key NO_OPERATION; a row with a command for
// directories uses it on a directory.  A missing status that the choice
// needs is read first (precede mode); when that fails, WARNING_BELL.
// *flags (when given) receives the command's flags.
int command_for_key(int key, int* flags = nullptr);

// ---- handlers (the table's entries) ----
int cur_up(const char* argument);
int cur_down(const char* argument);
int cur_right(const char* argument);
int cur_left(const char* argument);
int roll_up(const char* argument);
int roll_down(const char* argument);
int cur_top(const char* argument);
int cur_bottom(const char* argument);
int fname_right(const char* argument);
int fname_left(const char* argument);
int one_column(const char* argument);
int two_columns(const char* argument);
int three_columns(const char* argument);
int five_columns(const char* argument);
int mark_file(const char* argument);
int mark_file2(const char* argument);
int mark_file3(const char* argument);
int mark_all(const char* argument);
int mark_reverse(const char* argument);
int mark_find(const char* argument);
int in_dir(const char* argument);
int out_dir(const char* argument);
int log_top(const char* argument);
int reread_dir(const char* argument);
int push_file(const char* argument);
int pop_file(const char* argument);
int log_dir(const char* argument);
int sort_dir(const char* argument);
int write_dir(const char* argument);
int symlink_mode(const char* argument);
int filetype_mode(const char* argument);
int dotfile_mode(const char* argument);
int fileflg_mode(const char* argument);
int search_forw(const char* argument);
int search_back(const char* argument);
int split_window(const char* argument);
int next_window(const char* argument);
int widen_window(const char* argument);
int narrow_window(const char* argument);
int kill_window(const char* argument);
int edit_config(const char* argument);
int quit_system(const char* argument);
int warning_bell(const char* argument);
int no_operation(const char* argument);
// commands/program_commands.cpp: the pager, the editor, a command line or
// an interactive shell, the backup.
int view_file(const char* argument);
int edit_file(const char* argument);
int execute_sh(const char* argument);
int backup_tape(const char* argument);
// commands/help_screen.cpp: the help screen and the file-system information.
int help_message(const char* argument);
int info_filesys(const char* argument);
// commands/launch_command.cpp: a file run by its launcher.
int launch_file(const char* argument);
int pack_file(const char* argument);
int execute_file(const char* argument);
int unpack_file(const char* argument);
int unpack_tree(const char* argument);
// The commands whose work lives elsewhere and is not in this build yet:
// each rings the bell.
int not_available(const char* argument);

// ---- shared by the handlers ----

// A count argument: a decimal number; missing, zero or negative is 1.
int count_argument(const char* argument);

// The sort key an argument of SORT_DIR selects from `current` (the
// window's key): 100 and above are taken modulo 100; v sets the key v & 7
// and the direction v & 8 when v is 0-13 or v & 7 is at most 5; any other
// value keeps the current key.
int sort_key_from_argument(int current, int value);

// Incremental search: the step for one key while search_active is set;
// 0 or 1 (redraw request), or -1 when the search ended on a key that the
// main loop is then to run as a command (RET).
int search_step(int key);
// Writes the search prompt again while a search runs (after the whole
// screen was redrawn).
void redraw_search_prompt();

// Changes to a directory as the file manager does (the cursor target on
// the directory left, the find mask dropped).  LITERAL: the name as it is
// (no special names).  4, or 1 after the warning with the system's error.
int enter_directory(const char* path, bool literal);
// The warning for a directory that could not be entered (errno set by the
// change): a name that is there but is no directory says so.
void warn_not_entered(const char* path, int error);
