// Session state and the two exits every part of the program may take.
#pragma once
#include <cstdint>
#include <string>

extern std::string program_name;          // base name of argv[0] without extension
extern std::string program_directory;     // DOS form of the folder holding the program
extern std::string catalog_directory;     // where the message catalog is looked for
extern std::string code_table_directory;  // where qv-unicd.tbl is looked for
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
