// The file manager proper: the windows set up for the directories named at
// start, then the cycle of reading the current directory, drawing it and
// running the commands its keys are bound to, until a command leaves.
//
// Result codes of commands (commands/commands.h): 0 nothing to redraw; 1 the
// cursor may have moved (a changed directory makes it 4); 2 and 3 redraw
// what the command's flags name, 3 also the function-key line; 4 and above
// re-read the directory; -1 leave back in the directory where the file
// manager started; -2 and below leave it where it is.
#pragma once

// Set when the current directory changed during the command just run.
extern int dir_changed;
// Incremental search: the direction (1 forward, -1 backward) times the
// phase (1 just started, 2 the last step found nothing, 3 it found a
// match); 0 while no search runs.
extern int search_active;

// Runs the file manager on up to five directories (argv[0..argc-1]);
// `expanded`: the arguments are expanded already (else "~" and variables are
// expanded here unless QV_THRUARGS is set).  Returns when a command left
// with a negative result; the current directory is then the start one for
// -1, the current one for -2 and below.
int file_manager(int argc, const char* const* argv, bool expanded);

// One cycle in the current directory: read, draw, keys until a command
// asks for a re-read or leaves.  Its result code.
int directory_cycle();

// Runs a command (internal, or a user command line from command_count on)
// under the rules of the current window: refused in an empty list, an
// archive window or a restricted shell as its flags say; pushed-aside files
// put back and a changed order written first for commands that may leave
// the directory.  `argument` reaches the handler only when
// `from_shell`.  *flags (when given) receives the command's flags.
int run_command(int command, const char* argument, bool from_shell, int* flags);

// Runs a user command line (a key bound to a command line) as the exec
// prompt runs a typed one, through run_user_command_hook; without the hook
// it rings the bell, result 0.
int run_user_command(const char* command_line);
extern int (*run_user_command_hook)(const char* command_line);

// Status message MESSAGE on the last line (while a directory is read or written).
void show_status(int message);
// Writes the current window's order into its directory (the current one),
// KIND being fs_write_kind's value; failures are shown as warnings.
void write_directory_order(int kind);
