// The program as a whole: its name and folders, the mode it runs in, the
// redraw request, and the two exits every part of the program may take (the
// fatal error and the shell's exit) with the clean-up registry they run.
#pragma once
#include <string>

extern std::string program_name;          // base name of argv[0] without extension
extern std::string program_directory;     // DOS form of the folder holding the program ("" when no drive reaches it)
// Where the message catalog and qv-unicd.tbl are looked for: a DOS path, ""
// for the current directory, or "~QV" for the program's folder reached by
// its host path (when it has no DOS form).
extern std::string catalog_directory;
extern std::string code_table_directory;
extern bool file_manager_mode;
extern bool interactive;
extern int fatal_depth;
extern int redraw_request;

// Ends the program with status 2 after restoring the terminal: writes the
// message (or the program name) and, when errno is set, ": " and its text.
[[noreturn]] void fatal_error(const char* message);

// Leaves the file manager's session through the shell's exit: the session's
// end with `status` in the main process, the exit clean-ups, then the
// process ends.
[[noreturn]] void session_exit(int status);
// True in the process that started the program (not a child of the shell).
bool main_process();

// Work that fatal_error and the fatal-signal handler must do before the
// process ends (restore the terminal, release raw disks, remove temporary
// trees).  Each subsystem registers its own; they run last-registered first,
// and only in the main process.
void add_exit_cleanup(void (*cleanup)());
void run_exit_cleanups();

// The version text (at most 7 characters).
const char* version_text(int* length);

// What the exits and the tick signal's owner ask of the floors above; the
// session fills the table at start-up, and each step stays null (skipped)
// until then.
struct program_hook_table {
    // The tick signal's owner: 1 while the file manager's screen shows the
    // clock, 0 for the shell.  Returns the previous mode.
    int (*set_signal_mode)(int mode) = nullptr;
    // Before a fatal error's message, in the main process: the archive
    // browser's temporary tree removed and the screen left.
    void (*leave_screen)() = nullptr;
    void (*restore_terminal)() = nullptr;  // the terminal as the program found it
    void (*flush_keys)() = nullptr;        // keys typed ahead dropped
    // The orderly end of a file-manager session (log line, histories, back
    // to the start directory).
    void (*end_session)(int status) = nullptr;
};
extern program_hook_table program_hooks;
