// The file commands: copy and move (into a typed directory or one chosen in
// the tree view), rename, delete (files, a whole tree, a link to a
// directory), make a directory, the find filter, finding a name in the tree
// below, and the attribute dialog for mode bits and time stamps.
//
// The work on many files is the file operation engine's (fileops/engine.h).
// Every question and warning goes through its dialog hooks (fileops_ui), so
// a test answers them; typed names are expanded like shell words (tilde,
// variables, quotes) before use.  Each handler returns a result code for the
// main loop (commands/commands.h).
#pragma once
#include <cstdint>
#include <string>

#include "browser/dir_list.h"
#include "fileops/primitives.h"

int copy_file_command(const char* argument);
int copy_tree_command(const char* argument);
int move_file_command(const char* argument);
int move_tree_command(const char* argument);
int rename_file_command(const char* argument);
int delete_file_command(const char* argument);
int delete_dir_command(const char* argument);
int make_dir_command(const char* argument);
int find_file_command(const char* argument);
int find_dir_command(const char* argument);
int attr_file_command(const char* argument);
int attr_dir_command(const char* argument);

// Puts the engine's hooks for typed names and for showing the file being
// processed in place where they are still empty.
void install_file_command_hooks();

// ---- the attribute dialog ----

// Dialog flags.
enum : int {
    attributes_mode_only = 1,  // only the mode can be changed
    attributes_time_only = 2,  // only the time stamp can be changed
    attributes_several = 4,    // the result goes to several files ("M" keeps a bit as each file has it)
    attributes_tree = 8,       // ... to a whole tree
};

// The dialog's state apart from the screen: the entry's values, the edited
// ones, and the field under the cursor.  Field rows: 0 the mode (positions
// 0-3: read, write, execute, archive), 1 the date (yy-mm-dd), 2 the time
// (hh:mm:ss); positions 2 and 5 of date and time are separators.
struct attribute_editor {
    std::string name;  // the entry shown
    int flags = 0;
    unsigned entry_mode = 0;  // type and permission bits of the entry
    int64_t entry_time = 0;
    unsigned mode = 0;        // edited permission bits (07777)
    unsigned keep_mask = 0;   // bits left as each file has them (shown "*")
    char date[9] = {};
    char time[9] = {};
    char entry_date[9] = {};
    char entry_time_text[9] = {};
    int row = 0;
    int column = 0;
    unsigned request_flags = 0;
    bool archive_settable = false;  // the archive position means something on this drive
};

// What a key did.
enum : int {
    editor_continue = 0,  // the field or the cursor changed (draw them)
    editor_accept = 1,
    editor_cancel = 2,
    editor_redraw = 3,    // draw the whole dialog again
    editor_refused = 4,   // nothing done (ring the bell)
};

void start_attribute_editor(attribute_editor& editor, const file_entry& entry, int flags, bool archive_settable);
int attribute_editor_key(attribute_editor& editor, int key);
// The edited mode as the dialog shows it: the type letter and the four
// positions, "*" where a bit is kept.  BUFFER holds 6 bytes.
const char* attribute_editor_mode_text(const attribute_editor& editor, unsigned mode, bool with_keep, char* buffer);
// The request of an accepted dialog: 0 with REQUEST filled, -1 when the date
// or time is not a real one.
int attribute_editor_request(const attribute_editor& editor, attribute_request& request);

// Runs the dialog on the screen over the current window: 1 accepted
// (REQUEST filled), 0 cancelled, -1 an invalid date or time (EDITOR keeps
// what was typed, so the dialog can start again from it).
int attribute_dialog(attribute_editor& editor, attribute_request& request);
