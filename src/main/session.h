// The file manager's session: its orderly end, the operation log's start
// and end records, the signals, and the parts it calls in other subsystems.
#pragma once

// The orderly end of a file-manager session (log line, histories, back to
// the start directory).
void session_end(int status);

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

// The interrupt signal ignored; the abort, floating-point, hang-up,
// termination and quit signals end the session with the terminal restored
// and the end record written, then take their default action.
void install_signal_handlers();

// Fills the hook tables of the lower floors (program_hooks, dialog_hooks,
// variable_hooks, command_hooks) with the parts above them.  Called first
// thing at start-up.
void fill_hook_tables();
