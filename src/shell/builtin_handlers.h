// The handlers of the shell's built-in commands (the control built-ins
// break, continue, return and exec are the execution code's, builtins.h).
#pragma once
#include "shell/builtins.h"

int builtin_logout(int argc, char** argv);
int builtin_eval(int argc, char** argv);
int builtin_exit(int argc, char** argv);
int builtin_read(int argc, char** argv);
int builtin_shift(int argc, char** argv);
int builtin_set(int argc, char** argv);
int builtin_unset(int argc, char** argv);
int builtin_hash(int argc, char** argv);
int builtin_cd(int argc, char** argv);
int builtin_pwd(int argc, char** argv);
int builtin_source(int argc, char** argv);
int builtin_export(int argc, char** argv);
int builtin_readonly(int argc, char** argv);
int builtin_times(int argc, char** argv);
int builtin_umask(int argc, char** argv);
int builtin_ulimit(int argc, char** argv);
int builtin_trap(int argc, char** argv);
int builtin_type(int argc, char** argv);
int builtin_alias(int argc, char** argv);
int builtin_unalias(int argc, char** argv);
int builtin_echo(int argc, char** argv);
int builtin_kill(int argc, char** argv);
int builtin_test(int argc, char** argv);
int builtin_command(int argc, char** argv);
int builtin_getopts(int argc, char** argv);
int builtin_pushd(int argc, char** argv);
int builtin_popd(int argc, char** argv);
int builtin_dirs(int argc, char** argv);
int builtin_enable(int argc, char** argv);
int builtin_builtin(int argc, char** argv);
int builtin_addcr(int argc, char** argv);
int builtin_qv(int argc, char** argv);

// Gives a row of the table its handler (the system command set fills its
// rows this way) and installs the table again.  0, or -1 for a name the
// table does not have.
int set_builtin_handler(const char* name, builtin_handler handler);
// The number of rows of the table, filled or not.
int shell_builtin_row_count();
