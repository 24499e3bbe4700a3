// Session state and the two exits every part of the program may take.
#pragma once
#include <cstdint>
#include <string>

extern std::string program_name;          // base name of argv[0] without extension
extern std::string program_directory;     // DOS form of the folder holding the program ("" when no drive reaches it)
// Where the message catalog and qv-unicd.tbl are looked for: a DOS path, ""
// for the current directory, or "~QV" for the program's folder reached by
// its host path (when it has no DOS form).
extern std::string catalog_directory;
extern std::string code_table_directory;
extern std::string start_directory;
extern char current_dir[];                // the file manager's text of the current directory
constexpr int current_dir_size = 1024;
extern bool file_manager_mode;
extern bool interactive;
extern bool reading_startup;
extern int fatal_depth;
extern int redraw_request;

// Ends the program with status 2 after restoring the terminal: writes the
// message (or the program name) and, when errno is set, ": " and its text.
[[noreturn]] void fatal_error(const char* message);

// The orderly end of a file-manager session (log line, histories, back to
// the start directory).
void session_end(int status);

// Work that fatal_error and the fatal-signal handler must do before the
// process ends (restore the terminal, release raw disks, remove temporary
// trees).  Each subsystem registers its own; they run last-registered first.
void add_exit_cleanup(void (*cleanup)());
void run_exit_cleanups();

// The version text (at most 7 characters).
const char* version_text(int* length);

// The tick signal's owner: 1 while the file manager's screen shows the
// clock, 0 for the shell.  Returns the previous mode.
extern int signal_mode;
int set_signal_mode(int mode);

// The clock on the title line.
extern int64_t clock_time;     // the clock's idea of the time (seconds)
extern int clock_countdown;    // ticks until the time is read again
// Called once a second: advances the clock and, unless `suppress`, draws it
// (every 10 ticks, or every tick with seconds shown).
void draw_clock(int suppress);
// The title line at line 0, then the clock read afresh.
void draw_title_line();
// The clock's column on the title line.
int clock_column();

// Blocks until the screen has the given size and the windows fit; a
// negative argument re-checks after a change of the screen size (34
// columns).  Shares the window heights again when the line count changed.
// ESC while waiting ends the program.
void wait_screen_size(int min_columns, int min_lines);

// After a key wait ended because the screen size changed: checks the size
// again (waiting while it is too small), shares the window heights again
// and redraws everything.  False when the size did not change.
bool handle_screen_resize();

// The start and end records of the operation log.
void log_session_start(int argc, const char* const* argv);
void log_session_end(int status);

// What the session calls in parts that other subsystems provide; each stays
// null (the step does nothing) until its subsystem sets it.
struct session_hook_table {
    void (*init_histories)() = nullptr;         // both history lists empty
    void (*copy_tables)() = nullptr;            // working copies of the launcher and archiver tables
    int (*run_startup_file)(const char* path) = nullptr;  // the shell's file execution; 0 success
    void (*load_histories)() = nullptr;         // command and directory histories from their files
    void (*enter_directory_history)(const char* path) = nullptr;
    void (*save_histories)() = nullptr;
    void (*remove_archive_temp)() = nullptr;    // the archive browser's temporary tree
    void (*init_shell)() = nullptr;             // the shell's state from the environment
    int (*run_shell)(int argc, char** argv) = nullptr;      // the stand-alone shell; its status
};
extern session_hook_table session_hooks;

// Leaves the file manager's session through the shell's exit: session_end
// with `status` in the main process, the exit clean-ups, then the process
// ends.
[[noreturn]] void session_exit(int status);
// True in the process that started the program (not a child of the shell).
bool main_process();

// The interrupt signal ignored; the abort, floating-point, hang-up,
// termination and quit signals end the session with the terminal restored
// and the end record written, then take their default action.
void install_signal_handlers();

// LINES and COLUMNS, when set, get the screen's size.
void export_screen_size();
