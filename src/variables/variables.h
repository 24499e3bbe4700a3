// The variable store every floor reads: names compared without regard to
// case and stored in upper case, with export and read-only marks.  It also
// holds the configuration variables: every assignment and unset tells the
// configuration layer (variable_hooks.changed).
//
// Provides:
//  - lookup, assignment (NAME=value or name and value), export, read-only
//    marks, unset, with the refusals of the shell's error table;
//  - the sorted listing for `set`, the export and read-only lists;
//  - the environment for programs, in host form, with the spelling each
//    name was imported or first written with (a child still sees
//    http_proxy);
//  - the positional parameters and shift;
//  - the special names PATH (forgets the command hash table), OPTIND (the
//    getopts position), LINENO (kept by the line counter until the user
//    takes it over);
//  - the import of the environment and the defaults at start.
//
// Inside the shell PATH (and CDPATH) separate their elements with ":";
// programs receive them with ";" (a colon after a drive letter stays).
#pragma once
#include <string>
#include <vector>

#include "host/environment.h"

// Numbers of the shell's error table used by the store and the options.
enum : int {
    shell_error_cannot_unset = 10,
    shell_error_read_only = 11,
    shell_error_cannot_shift = 12,
    shell_error_bad_option = 13,
    shell_error_parameter_not_set = 14,
    shell_error_restricted = 15,
};

// How a refusal is reported: the shell error report (error number, the
// argument it names, level).  Filled by the execution code; when empty,
// refusals are only returned.
extern void (*variable_error_report)(int error, const char* argument, int level);
// The error number of the last refusal, 0 when the last call succeeded.
extern int variable_error;

// Hooks of the special names, set by the parts that own what they touch.
extern void (*forget_hash_table)();                     // PATH assigned
extern void (*remove_function)(const char* upper_name);  // same-named function goes
// What the store asks of the shell and the configuration; each stays null
// (no, nothing to tell) until start-up fills it.
struct variable_hook_table {
    bool (*export_all)() = nullptr;  // the shell's allexport option
    bool (*restricted)() = nullptr;  // a restricted shell: PATH, QV_SHELL (SHELL), ENV refused
    // After every assignment and unset, and for each name a restored scope
    // changed (the configuration layer's config_changed).
    void (*changed)(const char* upper_name, int length) = nullptr;
};
extern variable_hook_table variable_hooks;

// --- lookup and assignment -------------------------------------------------

// The value of a variable, or nullptr when it is unset.  `length` < 0 means
// the whole of `name`.
const char* get_variable(const char* name, int length = -1);

// Assigns "NAME=value" (`name_length` < 0: up to the first "=").  0, or -1
// with variable_error set (restricted, read only) and the refusal reported.
int set_variable(const char* text, int name_length = -1);

// Assigns and exports "NAME=value".
int set_and_export(const char* text, int name_length = -1);

// Sets NAME to value (nullptr unsets it), exporting it when asked; 0 or -1.
int set_variable_value(const char* name, const char* value, bool export_it = false);

// Marks a name for export; its value (if any) goes to the programs'
// environment.  0 (never refused).
int export_name(const char* name, int length = -1);

// Marks a name read-only.  0.
int mark_readonly(const char* name, int length = -1);

// Unsets a name: -1 with "cannot unset" (PATH, IFS, and PS1/PS2 in an
// interactive shell), "restricted" or "is read only"; 0 otherwise, also for
// a name that was not set.
int unset_variable(const char* name, int length = -1);

bool is_exported(const char* name, int length = -1);
bool is_readonly(const char* name, int length = -1);

// Every variable with a value as "NAME=value", sorted by name (byte order).
std::vector<std::string> list_variables();
// The names marked for export (read-only), in the order they were marked.
const std::vector<std::string>& exported_names();
const std::vector<std::string>& readonly_names();

// --- the environment for programs -----------------------------------------

// The exported variables with a value, in the order of exported_names(),
// in the DOS form: spelled as imported or as first written in the shell,
// PATH with ";".
std::vector<host::env_variable> export_list();
// The byte size of that list: each NAME=value string's length plus one.
long export_list_size();
// The same list in host form, "NAME=value" strings for a started program
// (kept until the list changes; valid until the next call).
const std::vector<std::string>& program_environment();

// --- positional parameters -------------------------------------------------

// $0 and the parameters: words[0] is $0.
void set_positional_parameters(std::vector<std::string> words);
// Replaces $1... and keeps $0 (`set` with arguments).
void set_arguments(std::vector<std::string> words);
// Swaps in a whole new list (function calls, scripts) and gives back the old
// one, so the caller can put it back afterwards.
std::vector<std::string> exchange_positional_parameters(std::vector<std::string> words);
// $n, or nullptr past the last one.
const char* positional_parameter(int n);
// $#.
int positional_count();
const std::vector<std::string>& positional_parameters();
// Removes $1...$n; fewer than n there: removes all and returns -1 (the
// caller reports "cannot shift").
int shift_positional(int n);

// --- special names ---------------------------------------------------------

// Where getopts is: the word index (OPTIND) and the position inside that
// word.  Assigning OPTIND sets the word index and starts at the beginning of
// that word (below 2: the scan restarts at the first word); unsetting it
// sets both to 0.  getopts writes OPTIND back through the store, so it
// keeps its own offset across that write.
struct getopts_position {
    int word = 1;
    int offset = 0;
};
extern getopts_position getopts_state;

// The shell's line counter: writes LINENO=n (not exported) until the user
// assigns or unsets LINENO.
void set_line_number(long number);
extern bool lineno_automatic;

// The field separators: IFS, or " \t\n" when it is unset.
const char* field_separators();

// --- start -----------------------------------------------------------------

// The variables of the environment found at start (host::import_environment):
// all become set and exported.
void import_environment();
void import_variables(const std::vector<host::env_variable>& environment);

// The defaults after the options are parsed (PATH, the prompts of an
// interactive shell, PS4, LINENO, IFS, HOME and SHELL for a login shell,
// OPTIND).  True when the shell's name or QV_SHELL (SHELL) asks for a
// restricted shell.  `shell_name` is the first word of the command line.
bool set_default_variables(const char* shell_name, bool interactive_shell, bool login_shell);

// True when the last component of a program name begins with "r" or "R"
// (after one leading "-"): a restricted shell.
bool restricted_name(const char* name);

// Forgets every variable, mark and parameter (tests; a fresh shell).
void clear_variables();

// --- scopes ----------------------------------------------------------------

// A copy of the whole store (values, marks, the export and read-only lists,
// the positional parameters, the getopts position and the LINENO state) for
// a subshell scope.  Restoring puts it back and tells the configuration
// layer about every name whose value differs, and forgets the command hash
// table when PATH differs.
struct variable_scope;
variable_scope* save_variable_scope();
void restore_variable_scope(variable_scope* scope);
