// The shell's table of built-in commands, in the order `enable` lists them.
//
// The rows of the system command set (dir, copy, del ...) have their
// handlers in dos_*.cpp.  A row without a handler is left out of the
// installed table (the name is then looked up as a program).
#include <cstring>
#include <vector>

#include "format/text.h"
#include "shell/builtin_common.h"
#include "shell/builtins.h"
#include "shell/builtin_handlers.h"
#include "shell/dos_commands.h"

namespace {

// Keeps the built-in rows twice: a master list in fixed order, whose handlers can be replaced at
// run time, and an installed copy that is handed to the registry. Installing skips master rows
// without a handler, carries the disabled marks over from the previous copy by name, and then
// passes the new rows on. Replacing a handler edits the master row and installs again, because the
// installed copy does not follow the master list by itself.
int no_op(int, char**) { return 0; }
int always_false(int, char**) { return 1; }

// Names that share a handler, such as "del" and "erase", are still separate rows, so each has its
// own flags and its own disabled mark.
builtin_entry master_rows[] = {
    {no_op, ":", 0},
    {builtin_break, "break", 0},
    {builtin_continue, "continue", 0},
    {builtin_return, "return", 0},
    {builtin_exec, "exec", 0},
    {no_op, "login", 0},
    {builtin_logout, "logout", 0},
    {builtin_eval, "eval", 0},
    {builtin_exit, "exit", 0},
    {builtin_read, "read", 0},
    {builtin_shift, "shift", 0},
    {builtin_set, "set", 0},
    {builtin_unset, "unset", 0},
    {builtin_hash, "hash", 0},
    {builtin_cd, "cd", builtin_restricted},
    {builtin_pwd, "pwd", 0},
    {builtin_source, ".", 0},
    {builtin_source, "source", 0},
    {builtin_export, "export", 0},
    {builtin_readonly, "readonly", 0},
    {builtin_times, "times", 0},
    {no_op, "wait", 0},
    {builtin_umask, "umask", 0},
    {builtin_ulimit, "ulimit", 0},
    {builtin_trap, "trap", 0},
    {builtin_type, "type", 0},
    {no_op, "rem", 0},
    {holding_drives<dos_dir>, "dir", builtin_no_glob},
    {builtin_cd, "chdir", builtin_restricted},
    {holding_drives<dos_mkdir>, "mkdir", builtin_restricted},
    {holding_drives<dos_rmdir>, "rmdir", builtin_restricted},
    {holding_drives<dos_mkdir>, "md", builtin_restricted},
    {holding_drives<dos_rmdir>, "rd", builtin_restricted},
    {holding_drives<dos_erase>, "erase", builtin_no_glob | builtin_restricted},
    {holding_drives<dos_erase>, "del", builtin_no_glob | builtin_restricted},
    {holding_drives<dos_rename>, "rename", builtin_no_glob | builtin_restricted},
    {holding_drives<dos_rename>, "ren", builtin_no_glob | builtin_restricted},
    {holding_drives<dos_copy>, "copy", builtin_no_glob | builtin_restricted},
    {dos_cls, "cls", 0},
    {holding_drives<dos_dtype>, "dtype", 0},
    {builtin_alias, "alias", 0},
    {builtin_unalias, "unalias", builtin_no_glob},
    {builtin_echo, "echo", 0},
    {builtin_kill, "kill", 0},
    {builtin_test, "test", 0},
    {builtin_test, "[", 0},
    {no_op, "true", 0},
    {always_false, "false", 0},
    {builtin_command, "command", 0},
    {builtin_getopts, "getopts", 0},
    {no_op, "newgrp", builtin_restricted},
    {builtin_pushd, "pushd", builtin_restricted},
    {builtin_popd, "popd", 0},
    {builtin_dirs, "dirs", 0},
    {builtin_enable, "enable", 0},
    {builtin_builtin, "builtin", 0},
    {builtin_addcr, "addcr", 0},
    {builtin_qv, "qv", 0},
};
constexpr int master_count = static_cast<int>(sizeof master_rows / sizeof master_rows[0]);

// The registry is given a pointer into this vector, so any change that moves its storage must be
// followed by another install_builtin_table call.
std::vector<builtin_entry> installed;

}  // namespace

void install_shell_builtins()
{
    // Keep the disabled marks of rows already installed.
    std::vector<builtin_entry> rows;
    for (const builtin_entry& row : master_rows) {
        if (!row.handler)
            continue;
        // Only the disabled bit comes from the old row, the other flags from the master row:
        // master flags 0x02 with old flags 0x12 give 0x12. A name that was not installed before
        // starts with its master flags.
        builtin_entry e = row;
        for (const builtin_entry& old : installed)
            if (std::strcmp(old.name, row.name) == 0)
                e.flags = (e.flags & ~builtin_disabled) | (old.flags & builtin_disabled);
        rows.push_back(e);
    }
    // The old rows are read in the loop above, so they can be replaced only now.
    installed = std::move(rows);
    install_builtin_table(installed.data(), static_cast<int>(installed.size()));
}

// Changes one row by name, ignoring case; another name with the same handler keeps it. A null
// handler takes the row out of the installed table. An unknown name gives -1 and nothing is
// reinstalled.
int set_builtin_handler(const char* name, builtin_handler handler)
{
    for (builtin_entry& row : master_rows) {
        if (equal_ignore_case(row.name, name)) {
            row.handler = handler;
            install_shell_builtins();
            return 0;
        }
    }
    return -1;
}

// Counts the master rows, including those without a handler, so it can exceed the number
// installed.
int shell_builtin_row_count()
{
    return master_count;
}
