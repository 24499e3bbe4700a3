// Word expansion: the words the parser stored (quotes, escapes and "$" forms
// as typed) become the strings a command receives.
//
// Provides:
//  - the table of callbacks through which expansion reaches the rest of the
//    shell (`expansion_callbacks`, filled by the shell at start; an absent
//    entry disables what it serves);
//  - expansion of one word into fields: tilde ("~" HOME, "~QV" the
//    program's directory), parameters in every form, command substitution,
//    arithmetic, with each byte marked quoted or not;
//  - field splitting on IFS, pathname expansion, quote removal, and the
//    steps together for the words of a command;
//  - the pattern matcher of file names (case-insensitive for single-byte
//    letters, a double-byte character one character), used by `case`, the
//    built-ins and the file manager;
//  - here-document bodies (expanded as inside double quotes, the quote
//    characters staying), and the expansion of a path (tilde and
//    parameters, no splitting or patterns);
//  - 32-bit arithmetic that wraps and never traps.
//
// Arithmetic is evaluated here, not by the shell.  Directory listings for
// patterns are read directly through the logged calls (fs::opendir,
// fs::readdir, fs::lstat, fs::stat), so the file manager can match names
// before the shell is set up; "~QV" reads program_directory of the session,
// and the quoted-long-name step asks the path layer's short_name.
//
// Failures: -1 after the error was reported through `report_error` (or,
// for "${name?word}", written and followed by `fatal_exit`); the number of
// the shell's error table is kept in `expansion_error` (0 for the
// "${name?word}" case, whose message is its own).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct syntax_word;

// Numbers of the shell's error table that expansion raises.
enum : int {
    expansion_bad_substitution = 5,
    expansion_parameter_not_set = 14,
};

struct expansion_callbacks {
    // A variable's value, or nullptr when it is unset (names compared without
    // regard to case; `length` < 0 means the whole of name).
    const char* (*get_variable)(const char* name, int length) = nullptr;
    // Assigns a variable ("${name=word}", arithmetic assignments): 0, or -1
    // after the refusal was reported.
    int (*set_variable)(const char* name, const char* value) = nullptr;
    // The positional parameters, [0] being $0; nullptr when there is no list
    // (then "$1" stays as typed).
    const std::vector<std::string>* (*positional_parameters)() = nullptr;
    // "$?" (absent: 0).
    int (*last_status)() = nullptr;
    // "$$" (absent: the system's process identity).
    long (*process_id)() = nullptr;
    // "$!": a negative value or an absent entry gives nothing.
    long (*background_job)() = nullptr;
    // "$-": the letters of the options that are on.
    std::string (*option_letters)() = nullptr;
    // Called when a plain expansion ("$name", "${name}", "$3") finds the
    // parameter unset: -1 when that is an error (nounset; the callee reports
    // "parameter not set"), 0 when the value is simply empty.
    int (*unset_parameter)(const char* name) = nullptr;
    // True while pathname expansion is switched off (noglob).
    bool (*noglob)() = nullptr;
    // Command substitution ("$(...)" and backquotes, whose "%$" has become
    // "$"): runs the command text and appends everything it wrote on its
    // standard output to `output` (the expander removes one trailing
    // newline).  0, or -1 when it could not be run at all (a syntax error,
    // already reported); the command's exit status is the shell's business.
    // Absent: substitutions give nothing.
    int (*command_output)(const char* text, int length, std::string& output) = nullptr;
    // Reports error `error` of the shell's table naming `argument`.
    void (*report_error)(int error, const char* argument) = nullptr;
    // Writes a message to the error stream (absent: the standard error stream).
    void (*write_error)(const char* text) = nullptr;
    // Called after the message of "${name?word}": a non-interactive shell ends.
    void (*fatal_exit)() = nullptr;
};

extern expansion_callbacks expansion_env;
extern int expansion_error;

// One field of an expanded word: the text with quotes removed and, byte for
// byte, whether it came quoted (1: literal, never split nor a pattern
// character) or not (0).
struct expanded_field {
    std::string text;
    std::string quoted;
    bool kept = false;  // quoting appeared: the field stays even when empty
    // Where quotes with nothing inside stand ("" or ''): after field
    // splitting, a piece holding one of them is a field even when empty.
    std::vector<std::size_t> empty_quotes;
};

// Mode bits of the expansion of a word.
enum : int {
    expand_heredoc = 0x01,      // a here-document body: as inside double quotes, quote characters ordinary,
                                // "%" escaping only "$", "%" and the backquote
    expand_no_commands = 0x02,  // "$(...)", "$((...))" and backquotes stay as typed
    expand_literal = 0x04,      // no "$" forms or backquotes at all: quote removal only
    expand_no_tilde = 0x08,
    expand_no_short_name = 0x10,  // no quoted-long-name step
};

// Expands one word (text as typed) and appends its fields to `fields`.
// Several fields arise only from "$@" and "$*"; splitting on IFS is a
// separate step.  0 or -1.
int expand_word(const char* text, int length, int mode, std::vector<expanded_field>& fields);

// Expands a word into one string: fields joined by one blank, quotes
// removed, no splitting or patterns (redirection targets, assignment
// values, the word of `case`).  0 or -1.
int expand_text(const char* text, int length, int mode, std::string& result);
int expand_text(const std::string& text, int mode, std::string& result);

// Splits fields at their unquoted characters of `separators` (IFS; nullptr:
// the value of IFS, " \t\n" when unset).  A run of separators is one
// separator, none at the ends makes an empty field, and a field that ends up
// empty without quoting is dropped.
void split_fields(std::vector<expanded_field>& fields, const char* separators = nullptr);

// The expansion of the words of a command up to field splitting (the shell
// looks the command up between this and finish_fields).  0 or -1.
int expand_words(const std::vector<syntax_word>& words, std::vector<expanded_field>& fields);

// Pathname expansion of every field when `glob` is set and noglob is off,
// else quote removal only; appends the arguments.  0.
int finish_fields(const std::vector<expanded_field>& fields, bool glob, std::vector<std::string>& arguments);

// All of it: expand_words, then finish_fields with patterns unless noglob.
int expand_arguments(const std::vector<syntax_word>& words, std::vector<std::string>& arguments);

// Quote removal alone: quotes, backquote delimiters and escaping "%"s go;
// "$" forms are kept as text.
std::string quote_removal(const char* text, int length);

// A here-document body (lines as read) expanded: parameters, command and
// arithmetic substitution, "%" escaping "$", "%" and the backquote; quote
// characters stay.  0 or -1.
int expand_heredoc_body(const std::string& body, std::string& result);
// Whether a body holds anything to expand: without "$", "`" or "%" its
// expansion is the body itself.
bool heredoc_has_expansions(const std::string& body);

// Tilde, parameters and quote removal of a path typed by the user, after
// leading blanks and tabs; no substitutions, splitting or patterns.  0, or
// -1 (an expansion error; or ERANGE when it does not fit `size` bytes).
int expand_path(const char* text, std::string& result);
int expand_path(const char* text, char* buffer, std::size_t size);

// ---------------------------------------------------------------------------
// Patterns: "?" one character, "*" any string, "[...]" one character of the
// set ("a-z" a range; "!" first: not in the set).  Single-byte letters match
// without regard to case; a double-byte character is one character.

enum : uint8_t {
    pattern_one_char,    // `code`
    pattern_set,         // `ranges`, `negated`
    pattern_any_char,    // "?"
    pattern_any_string,  // "*"
};

struct pattern_element {
    uint8_t kind = pattern_one_char;
    bool negated = false;
    uint16_t code = 0;              // single-byte letters upper-cased; double-byte: lead << 8 | trail
    std::vector<uint16_t> ranges;   // pairs low, high (a member alone is low == high)
};

struct compiled_pattern {
    std::vector<pattern_element> elements;
    bool leading_wildcard = false;  // the first element is not a plain character
};

// Match flags.
enum : int {
    pattern_hide_dot = 0x01,  // a name beginning with "." matches only a pattern that does not begin with a wildcard
};

// Compiles text (with `quoted`, one byte per byte of text or nullptr: the
// bytes marked 1 are literal).  Never fails: an unclosed "[" is a character.
void compile_pattern(const char* text, int length, const char* quoted, compiled_pattern& pattern);
bool match_pattern(const compiled_pattern& pattern, const char* name, int length, int flags = 0);
// Both in one call, for a pattern used once (unalias, dir, del, the file
// manager's names).
bool pattern_match(const char* pattern, const char* name, int flags = 0);
// Whether text has "?", "*" or "[" (unquoted ones when `quoted` is given).
bool has_pattern_characters(const char* text, int length, const char* quoted = nullptr);

// Expands a `case` pattern word and compiles it (quoted characters literal).
int expand_case_pattern(const char* text, int length, compiled_pattern& pattern);

// Pathname expansion of one field: appends the matching names, sorted in
// byte order; their count (0: nothing matched, nothing appended).
int pathname_expansion(const expanded_field& field, std::vector<std::string>& matches);

// ---------------------------------------------------------------------------
// Arithmetic: evaluates an expression (already expanded) as 32-bit signed
// integers that wrap.  0, or -1 on a malformed expression or a division by
// zero (nothing reported; the "$((...))" form reports "bad substitution").
int evaluate_arithmetic(const char* expression, int length, int32_t* value);
