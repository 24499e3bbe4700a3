// The error report of the file manager's built-in commands: the command's
// name, the offending word and a text of the table below, each followed by
// ": ", on the standard error output.  It sits beside the registry of the
// built-in tables (shell/builtins.h), so the file manager's commands report
// through it from whichever floor holds them.
#pragma once

// Error numbers of the table (0: the system's text for the current errno).
enum builtin_error_number : int {
    builtin_system_error,          // 0
    builtin_argument_count,        // 1 "Too few or many arguments"
    builtin_out_of_limits,         // 2
    builtin_no_entry,              // 3
    builtin_syntax_error,          // 4
    builtin_entry_exists,          // 5
    builtin_invalid_device,        // 6
    builtin_event_not_found,       // 7
    builtin_unknown_option,        // 8
    builtin_no_argument,           // 9
    builtin_not_in_shell_mode,     // 10
    builtin_not_in_startup_file,   // 11
    builtin_not_recursively,       // 12
    builtin_not_on_dumb_terminal,  // 13
    builtin_error_count,
};

// The texts, indexed by error number; row 0 stands for the system's text.
extern const char* const builtin_error_texts[builtin_error_count];

// Writes "NAME: " (when argv is given), "WORD: " (when word is given) and the
// text of ERROR with ".\n"; a negative ERROR (or 0) takes the system's text
// for the current errno.  Numbers past the table write nothing.
void builtin_error(const char* const* argv, const char* word, int error);
