// Command lookup, program search and the command hash table.
//
// Provides:
//  - the lookup of a command word: alias (only when asked), function (when
//    asked), drive change ("A:", "a:\"), shell built-in, file-manager
//    built-in, file-manager internal command (while the file manager runs
//    and the shell is not in shell mode), else an external program;
//  - the program search: a name with a path is tried as it stands, others
//    through the hash table, then the current directory and each element of
//    PATH; the extensions COM, EXE and BAT are tried in that order, then the
//    name itself as a host executable (a regular file with execute
//    permission and no such extension);
//  - the hash table: 64 chained buckets of found programs with their hits
//    and cost, forgotten on every change of PATH, entries found in the
//    current directory verified again after a change of directory;
//  - entering the command names of a tree ahead of a run (hashahead);
//  - the registry of built-in tables (builtins.h).
#pragma once
#include <string>
#include <vector>

#include "shell/alias.h"
#include "shell/builtins.h"

struct syntax_node;
struct function_entry;

// Command kinds.
enum command_kind : int {
    kind_empty = 0,
    kind_builtin,          // a row of the shell's table
    kind_external,
    kind_function,
    kind_alias,
    kind_change_drive,
    kind_manager_builtin,  // a row of the file manager's table
    kind_manager_internal, // an internal command of the file manager (number in `internal`)
};

struct lookup_result {
    command_kind kind = kind_empty;
    alias_entry* alias = nullptr;
    function_entry* function = nullptr;
    builtin_entry* builtin = nullptr;  // shell or file-manager row
    int internal = -1;
    int drive = 0;                     // the letter of a drive change, as written
};

// Lookup flags.
enum : int {
    lookup_aliases = 0x01,    // `type`, `command -V`
    lookup_functions = 0x02,  // every normal run
};

// Decides what WORD names.  Names compare without regard to case; a word
// with a path separator is external, an empty word is kind_empty.
lookup_result look_up_command(const char* word, int flags);

// While set, the file manager's internal commands are not looked up (the
// shell owns the terminal: stand-alone, -c, the interactive loop).  The
// line editor's flag of the same meaning; set by the shell's frame.
extern bool shell_mode;

// ---------------------------------------------------------------------------
// Program search.

// Result and entry flags.
enum : unsigned {
    search_not_found = 0x01,
    search_has_path = 0x02,
    search_found = 0x04,           // found by a search (an entry made by it)
    search_batch = 0x08,           // a BAT file
    search_exe = 0x10,
    search_extension_added = 0x20, // the extension was appended to the name
    search_current_dir = 0x40,     // found in the current directory
    search_verify = 0x80,          // to be verified again before the next use
    search_host_program = 0x100,   // a host executable without COM, EXE or BAT
    search_unchecked = 0x200,      // a result only: remembered, not looked at (FOR_START)
};

struct hash_entry {
    std::string name;   // as first searched
    std::string path;   // full path of the program (DOS form)
    unsigned hits = 0;  // runs through this entry; 0 when entered by `hash name`
    unsigned cost = 0;  // 1-based PATH position; 0 for the current directory
    unsigned flags = 0;
    hash_entry* next = nullptr;
};

struct search_result {
    unsigned flags = search_not_found;
    std::string path;             // the program to run (full DOS path), the extension added
    hash_entry* entry = nullptr;  // for searched names: the table's entry
};

// Searches NAME; PATH_TEXT nullptr: the value of PATH (":"-separated).  A
// name found is entered in the table (unless it has a path: such a name is
// remembered apart, and verified the same way, when PATH_TEXT is nullptr).  The result's
// flags carry search_not_found when nothing was found; errno is ENOENT then
// (or EACCES when a candidate existed but was no program).
// FOR_START: the result is for starting the program at once; a remembered
// program the host starts itself is then given without the look at the
// file (search_unchecked), and if the start fails, still_found makes it.
search_result search_program(const char* name, const char* path_text = nullptr, bool for_start = false);
// After the start of an unchecked result of NAME failed: whether the look
// at the file finds it still the program remembered.  If not, the memory
// of it is dropped (the caller searches again; the failure was the
// search's, not the program's).  True for a result that was checked.
bool still_found(const char* name, const search_result& result);

// The entry of NAME without searching, or nullptr.
hash_entry* find_hash_entry(const char* name);
// Forgets every entry (hash -r, PATH assigned).
void forget_all_hash_entries();
// Marks the entries found in the current directory for verification (after
// every change of directory).
void mark_current_directory_entries();
// The entries in bucket order, for `hash`.
template <typename F>
void for_each_hash_entry(F visit);
// Bucket access behind for_each_hash_entry.
constexpr int hash_bucket_count = 64;
hash_entry* hash_bucket(int index);

// Prints the table as `hash` without words does.
void print_hash_table();

// Enters every command name of TREE that looks up as an external program
// (hashahead).  A name that cannot be found is reported ("command not
// found") and gives -1; otherwise 0.
int hash_command_names(const syntax_node* tree);

// The interpreter for batch files: QV_COMSPEC, else COMSPEC; nullptr when
// neither is set (the batch file then runs as a script of this shell).
const char* batch_interpreter();

// ---------------------------------------------------------------------------

template <typename F>
void for_each_hash_entry(F visit)
{
    for (int i = 0; i < hash_bucket_count; ++i)
        for (hash_entry* e = hash_bucket(i); e; e = e->next)
            visit(*e);
}

// The programs on PATH whose names begin with PREFIX (case ignored), a
// ".COM", ".EXE" or ".BAT" left off: appended to NAMES.
void program_names(const char* prefix, std::vector<std::string>& names);
// Every name the shell runs as a command that begins with PREFIX: its
// built-in commands, the file manager's, functions, aliases and programs.
void command_names(const char* prefix, std::vector<std::string>& names);
