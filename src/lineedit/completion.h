// Completion of the word before the cursor (TAB in the line editor): a
// command name at the start of a command, a shell variable after "$",
// otherwise a file name (or a name inside the archive the window browses).
// A unique match is inserted whole and closed, several are extended to
// their longest common beginning, and a second TAB lists them: below the
// line on a terminal line and in one-line mode, in the current window's
// file area in full screen, where the cursor keys move a selection and RET
// takes it.
#pragma once
#include <string>
#include <vector>

struct completion_candidate {
    std::string name;
    bool directory = false;
};

// What completion needs from the floors above.  Every hook may be null.
struct completion_hook_table {
    // The names the shell can run as commands that begin with PREFIX (case
    // ignored): built-ins, functions, aliases, programs on PATH, and while
    // the file manager runs its internal commands.  Appended to NAMES.
    void (*command_names)(const char* prefix, std::vector<std::string>& names) = nullptr;
    // While the current window browses an archive: the names inside it that
    // begin with the last component of WORD; false when no archive is
    // browsed (file names are then used).
    bool (*archive_names)(const char* word, std::vector<completion_candidate>& names) = nullptr;
    // Full screen: the first row of the current window's file area.
    int (*list_top)() = nullptr;
};
extern completion_hook_table completion_hooks;

// What kind of word the cursor ends.
enum completion_kind : int { complete_file, complete_command, complete_variable };

struct completion_word {
    int start = 0;           // byte offset in the line of the part to replace
    completion_kind kind = complete_file;
    std::string value;       // the word with its quoting taken away (a variable: its name)
};

// The word before CURSOR in LINE, read with the shell's quoting.
completion_word find_completion_word(const std::string& line, int cursor, bool command_position);
// The candidates for a word, sorted by name.
std::vector<completion_candidate> completion_candidates(const completion_word& word);
// VALUE as the text that stands for it in the line: "%" before the
// characters the shell would take, double quotes around a value that holds
// a character the shell splits or expands (a leading "~" part outside them).
// With `open` the closing quote is left off.
std::string quote_completion(const std::string& value, bool open);

// The editor's TAB (second_tab: directly after a TAB) and its RET while the
// list is shown.  0 the line changed or nothing was to be done, -1 the bell
// rang or the list was shown.
int complete(int history_kind, int command_position, int second_tab);
void show_possibilities(const std::vector<completion_candidate>& names);
void move_selection(int step);
void erase_possibilities();
