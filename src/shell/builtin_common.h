// What the built-in commands share: the option words, numbers, names and
// output.  Private to the built-in commands and the shell's frame.
#pragma once
#include <string>
#include <vector>

// Parses the option words of a built-in: words after the command name that
// begin with "-" (a lone "-" is an argument, "--" ends the options and is
// skipped).  Every letter must be one of `letters`; otherwise "bad
// option(s)" is reported at level 2 and -1 returned.  With `stop_at_unknown`
// (echo), a word holding a letter outside the set is not an option but the
// first argument.  The letters seen go to `seen` in order (the last one
// wins where only one matters).  Returns the index of the first argument.
int parse_builtin_options(int argc, char** argv, const char* letters, std::string* seen,
                          bool stop_at_unknown = false);

// A decimal number, optionally signed; false for anything else (empty,
// trailing text, out of the int range).
bool parse_int(const char* text, int* value);

// Whether text is a variable name: a letter or "_", then letters, digits
// or "_" (length < 0: the whole string).
bool is_variable_name(const char* text, int length = -1);

// Output on the standard and the error stream.
void out_text(const char* text);
void out_text(const std::string& text);
void err_text(const char* text);

// The text `value` in single quotes so that it reads back as the same word
// (a quote inside becomes '"'"').
std::string single_quoted(const std::string& value);

// Reads one line from handle 0, byte by byte (nothing past the newline is
// consumed, so the rest stays for whoever reads next).  The newline and a
// CR before it are dropped.  1 a line, 2 a last line without its newline,
// 0 end of input with nothing read, -1 a read error (errno).  With
// stop_on_interrupt, an interrupt that comes while the line is awaited ends
// the read at once: -1 with errno EINTR and exec_state.interrupted set.
int read_input_line(int handle, std::string& line, bool stop_on_interrupt = false);

// The shell's table of built-ins, installed when the shell is set up.
void install_shell_builtins();

// The directory stack of pushd and popd (newest first).
extern std::vector<std::string> directory_stack;
