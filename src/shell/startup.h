// The shell's outer frame: the stand-alone shell under its own names, its
// options and start-up files, scripts, -c strings and the interactive
// dialogue with its prompts; the reading of files line by line (start-up
// files, "."), and the file manager's entries into all of it.
#pragma once
#include <string>

// The stand-alone shell (argv[0] names it: a leading "-" makes a login
// shell, then a leading "r" or "R" a restricted one).  Runs the start-up
// files, then a -c string, a script or the dialogue, and ends the process
// through the shell's exit; it returns only when that exit returns (tests).
int shell_main(int argc, char** argv);

// Option processing and defaults: argv[0] is the shell's name, then option
// words, then (stand-alone) -c's string or a script and its arguments.  The
// file manager calls it with the options of its own command line.  0, or -1
// after the failure was reported (the caller exits with status 1).
int shell_initialise(int argc, char** argv);

// The shell's tables and hooks, empty: the execution hooks, the built-in
// table, no aliases, functions or hashed programs.  Part of
// shell_initialise; the file manager calls it when it sets its shell up.
void shell_prepare();

// Runs a start-up file: PATH is expanded (tilde and parameters); a name that
// is then not absolute, or a file that does not exist, is skipped (a file
// of "~QV" that no drive reaches is skipped with a warning and counts as
// one failed line).  Errors
// are echoed as "file:line: text" when `echo_errors` is set; a syntax or
// shell error stops this file only (the next one still runs).  Returns the
// number of lines that failed (1 when the file could not be opened, 0 when
// it was skipped or ran cleanly).
int run_startup_file(const char* path, bool echo_errors = true);

// The prompt text of PS1, or of PS2 with `continuation` (the configuration's,
// so QV_PS1 and PS1 are one setting), expanded by the line editor's prompt
// expansion; *width (when given) gets its display width.
std::string prompt_text(bool continuation, int* width);

// The shell's own start-up files in their order (the program's "qv2rc",
// ENV, then "vezu.rc" for a login shell or "qv2.rc" in HOME); none with
// option N.  The number of lines that failed in all of them.
int run_startup_files(bool echo_errors);

// Reads HANDLE line by line and runs each complete command at once, in the
// current shell, non-interactive for the time (LINENO counting from 1);
// a syntax error or a shell error stops the reading.  NAME names the file
// in echoed errors.  The number of lines that failed; the last status is the
// file's (1 after a shell error, 2 after a syntax error).
int run_file(int handle, const char* name, bool echo_errors);

// Runs TEXT line by line in the current shell as `eval` does (LINENO from 1
// inside, as it was afterwards); the status.
int run_text_lines(const char* text);

// The dialogue (also scripts and standard input): reads lines from the
// terminal through the line editor with the prompts PS1 and PS2, or from
// the input handle, and runs them.  With `subshell` it is the file
// manager's sub-shell: `exit` there ends only the loop.  The last status.
int interactive_loop(bool subshell);

// A command line of the file manager: an empty text is the interactive
// sub-shell (`exit` there comes back with its status), anything else runs
// as a command string.  The status.
int run_manager_command_line(const char* text);

// The handle commands are read from (0, or a script's handle).
extern int shell_input_handle;

// The shell's own input handles (a script's, a file read by "." or at
// start-up) are kept at 10 or above, closed on exec, so that the commands
// may use every lower number for themselves.  own_input_handle moves the
// handle at *WHERE there (unless it cannot be moved) and keeps track of
// the variable; release_input_handle forgets it before the handle is
// closed.  make_room_for_handle: a redirection is about to replace or close
// HANDLE, so an own handle there (or the terminal's) moves to another
// number first, every variable that holds it following.
void own_input_handle(int* where);
void release_input_handle(int* where);
void make_room_for_handle(int handle);

// True while a start-up file is being read.
extern bool reading_startup;

// Runs the file manager's main loop with these directories (the `qv`
// built-in of the stand-alone shell); set by the program entry.  While it
// runs, `file_manager_running` is set.
extern int (*run_file_manager_hook)(int count, char** directories);
extern bool file_manager_running;
