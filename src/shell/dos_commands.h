// The system command set of the shell: dir, copy, del/erase, ren/rename,
// md/mkdir, rd/rmdir, cls and dtype, and what they share: the DOS error
// table and its two reports, default switches from a variable, the key
// wait with the interrupt key, the DOS name matching ("*.*" matches every
// name, with or without a dot) and the wildcard rule of ren and copy.
//
// The handlers are rows of the shell's built-in table.  Every refusal ends
// the command with status 1; a user's "no" or interrupt with status 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fs/calls.h"

int dos_dir(int argc, char** argv);
int dos_copy(int argc, char** argv);
int dos_erase(int argc, char** argv);
int dos_rename(int argc, char** argv);
int dos_mkdir(int argc, char** argv);
int dos_rmdir(int argc, char** argv);
int dos_cls(int argc, char** argv);
int dos_dtype(int argc, char** argv);

// Runs a system command with the raw FAT drives of its words and of the
// current directory held: a volume is read once for the command, not once
// for every file it touches, and what the command changed is on the image
// when it returns.  The table's rows are holding_drives<dos_copy> and so on.
int run_holding_drives(int (*command)(int, char**), int argc, char** argv);
template <int (*Command)(int, char**)>
int holding_drives(int argc, char** argv)
{
    return run_holding_drives(Command, argc, argv);
}

// Numbers of dos_error_table.
enum : int {
    dos_parameter_missing = 1,
    dos_too_many_parameters = 2,
    dos_file_not_found = 3,
    dos_invalid_parameter = 4,
    dos_duplicate_name = 5,
    dos_onto_itself = 6,
    dos_invalid_switch = 7,
};

// Writes NAME (when not null) on a line of its own, then the message of
// ERROR, on the error stream.
void report_dos_error(int error, const char* name);
// The same with the system's text for errno, which is cleared.
void report_dos_system_error(const char* name);

// Parses the words of VARIABLE (DIRCMD, COPYCMD) as switches through
// PARSE, which gives 0 or an error number for one word.  A word that does
// not begin with "/" is "Too many parameters".  On an error the error and
// "(Error occurred in environment variable)" are written and the words
// after it are not used; the switches accepted so far stay.
void dos_switches_from(const char* variable, int (*parse)(const char* word, void* settings), void* settings);

// Whether the answers to the questions come from the terminal's keys
// (standard input is a terminal and the console opens); else they are read
// from the standard input.
bool dos_keys_from_terminal();
// Results of dos_wait_key besides a key byte.
enum : int {
    dos_key_end = -1,   // the standard input ended
    dos_key_stop = -2,  // the interrupt key ("^C" was written)
};
// Waits for one key: its byte (0 for a special key, whose code is dropped),
// dos_key_end or dos_key_stop.  The standard output is flushed first.
int dos_wait_key();
// Writes PROMPT and waits for a key, echoed when printable and followed by
// a newline, until one of "ynYN" is typed (the prompt again before every
// other key): 1 yes, 0 no (also at the end of input), -1 stopped.
int dos_ask_key_yes_no(const std::string& prompt);

// One name that a DOS name pattern matched: the path as the command shows
// it (the pattern's directory part, then the name) and its lstat record.
struct dos_match {
    std::string path;
    std::string name;  // the last component alone
    fs::file_status status;
};

// Whether NAME matches the DOS PATTERN: the shell's name patterns, and a
// pattern ending in ".*" also matches the name without an extension (so
// "*.*" matches every name).
bool dos_name_matches(const char* pattern, const char* name);
// Splits PATH at its last separator (or after its drive): the directory
// part with its separator ("" for none) and the last component.
void split_dos_path(const std::string& path, std::string& directory, std::string& name);
// The entries of PATH's directory that its last component matches, in
// name order ("." and ".." left out); a last component without wildcards
// matches the one name when it exists.  -1 when the directory cannot be
// read (errno).
int find_dos_matches(const std::string& path, std::vector<dos_match>& matches);
// Whether TEXT holds "*" or "?".
bool has_dos_wildcards(const std::string& text);

// The name a wildcard target gives a file: the pattern NEW built against
// the matched NAME as the old PATTERN (ren and copy).
std::string wildcard_target_name(const char* pattern, const char* target, const char* name);
