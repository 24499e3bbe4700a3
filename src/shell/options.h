// The shell's options: the option table with its letters and long names,
// the letters of "$-", and the parsing of an option word list, both for the
// shell's invocation and for the `set` built-in.
//
// The emacs and vi options keep no state of their own: they mirror
// QV_EDITMODE, and setting them writes QV_EDITMODE.  The physical option's
// flag is the directory layer's own (physical_paths).
#pragma once
#include <string>
#include <vector>

struct shell_option {
    const char* long_name;  // nullptr: no long name
    bool* flag;
    char letter;            // 0: no letter
};

// Rows of option_table, in table order.
enum : int {
    option_xtrace,       // x
    option_noexec,       // n
    option_verbose,      // v
    option_onecmd,       // t
    option_stdin,        // s
    option_interactive,  // i
    option_errexit,      // e
    option_restricted,   // r
    option_keyword,      // k
    option_nounset,      // u
    option_hashahead,    // h
    option_noglob,       // f
    option_allexport,    // a
    option_noclobber,    // C
    option_ignoreeof,
    option_physical,     // P
    option_emacs,
    option_vi,
    option_login,        // l
    option_no_startup,   // N
    option_count
};

extern const shell_option option_table[option_count];

inline bool option_on(int row) { return *option_table[row].flag; }
inline void set_option(int row, bool on) { *option_table[row].flag = on; }

// The letters of the rows that have one and are on, in table order ("$-").
std::string option_letters();

// Recomputes the emacs and vi flags from QV_EDITMODE.
void refresh_edit_mode_options();

// Sets the emacs or vi option by writing QV_EDITMODE; 0 or -1 (a refused
// assignment).
int set_edit_mode_option(int row, bool on);

enum option_context { options_invocation, options_set };

struct option_parse_result {
    int first_argument = 0;        // index of the first word that is no option
    bool command_string = false;   // invocation: -c, words[first_argument] is the command
    bool list_options = false;     // "-o" or "+o" without a name followed (set -o lists)
    std::vector<int> assignments;  // invocation: indices of -NAME=VALUE words set aside
};

// Parses words[1...] (words[0] is the command or shell name) as option
// words.  Returns the index of the first argument, or -1 after reporting
// "bad option(s)" (an unknown letter after "-", an unknown long name after
// "-o" or "+o").  "--" ends the options and is skipped; a lone "-" is an
// argument.  With `check_only` no flag changes: the words are only checked
// (the file manager checks its options before it takes the terminal).
int parse_option_words(int count, const char* const* words, option_context context,
                       option_parse_result* result, bool check_only = false);

// Restores every flag to off (tests; a fresh shell).
void reset_options();

// The variables' defaults after the options are parsed (the store's, for
// an interactive and a login shell as the options say), and restricted
// mode from the shell's name or QV_SHELL (SHELL).  `shell_name` is the
// first word of the command line.
void set_variable_defaults(const char* shell_name);
