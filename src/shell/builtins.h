// The registry of built-in commands: the shell's own table and the file
// manager's second table, which the command lookup consults after it.
//
// A built-in receives the words of its command (argv[0] is its own name as
// typed, argv[argc] is nullptr) and returns the exit status.  It reports its
// refusals through the shell error report (exec.h).
//
// The tables are installed by the code that owns their rows (the built-in
// commands install the shell's table when the shell is set up; the file
// manager installs its own).  The rows stay owned by the installer; their
// order is the listing order of `enable`, and `enable -n` sets the disabled
// flag in the row itself.
//
// The handlers of the control built-ins (break, continue, return, exec) are
// the execution code's and are exported here so the table can name them.
#pragma once

using builtin_handler = int (*)(int argc, char** argv);

// Row flags.
enum : unsigned {
    builtin_no_glob = 0x01,     // arguments get no pathname expansion (the command matches names itself)
    builtin_restricted = 0x02,  // refused in a restricted shell ("restricted")
    builtin_disabled = 0x10,    // switched off by `enable -n`: the lookup skips the row
};

struct builtin_entry {
    builtin_handler handler;
    const char* name;
    unsigned flags;
};

// Installs a table (nullptr, 0 removes it).  The rows must live as long as
// the table is installed.
void install_builtin_table(builtin_entry* rows, int count);
void install_manager_builtin_table(builtin_entry* rows, int count);

// The installed rows and their count (nullptr and 0 when none).
builtin_entry* builtin_rows(int* count);
builtin_entry* manager_builtin_rows(int* count);

// The row whose name equals `name` without regard to case (single-byte
// letters folded), or nullptr.  Disabled rows are skipped unless asked for.
builtin_entry* find_builtin(const char* name, bool include_disabled = false);
builtin_entry* find_manager_builtin(const char* name);

// The file manager's internal commands (CUR_UP ...): while the file manager
// runs and the shell is not in shell mode, the lookup asks `find` for the
// command number of a name (-1: none) and the execution calls `run` with it
// (the status of the command).  Both nullptr outside the file manager.
struct manager_internal_hooks {
    int (*find)(const char* name) = nullptr;
    int (*run)(int number, int argc, char** argv) = nullptr;
};
extern manager_internal_hooks manager_internals;

// The control built-ins of the execution code.
int builtin_break(int argc, char** argv);
int builtin_continue(int argc, char** argv);
int builtin_return(int argc, char** argv);
int builtin_exec(int argc, char** argv);
