// The command history (kind 0: lines typed at the shell's prompt and at the
// file manager's command prompt) and the directory history (kind 1:
// directories that were current and directories typed at directory
// prompts): their entries and event numbers, loading and saving, event
// references and "!" expansion.
//
// Each kind keeps `size` + 1 slots, newest first (slot 0 the most recent);
// size is QV_HISTSIZE or QV_DIRHIST and may change at any time.  Every entry
// added counts one event; the entry in slot i has the event number of the
// newest less i, the numbers wrapping from 32767 to 0.
#pragma once
#include <string>

enum : int { command_history = 0, directory_history = 1 };
constexpr int history_event_wrap = 32768;

// What the history needs from above: the quoting of a directory for the
// shell (null: stored as given).
struct history_hook_table {
    std::string (*quote_directory)(const char* path) = nullptr;
};
extern history_hook_table history_hooks;

// Empties both histories.
void history_reset();
// QV_HISTSIZE or QV_DIRHIST (at least 0).
int history_size(int kind);
// The slots in use: the entries that exist, at most size + 1.
int history_count(int kind);
// The entry in slot SLOT (0 the newest), or nullptr for an empty or unused
// slot.
const char* history_entry(int kind, int slot);
// The event number of slot SLOT.
int history_event_number(int kind, int slot);

// Adds LINE as the newest entry: 1, or 0 for an empty line.  With `unique`
// an equal entry (case ignored) is removed first.  Directory entries are
// stored quoted for the shell.
int history_add(const char* line, int kind, bool unique);
// Removes the newest entry and gives it back ("" when there was none); the
// event number goes back by one.
std::string history_remove_newest(int kind);

// QV_HISTFILE / QV_DIRHISTFILE read in, oldest line first; 0, or -1 when
// the file could not be read (the history then stays empty).
int history_load(int kind);
// The newest min(size, save size) entries written to the file oldest first
// through a new file renamed into place; 0 (also when nothing is to be
// saved), or -1 when the file could not be written (the old one stays).
int history_save(int kind);

// The command-history slot an event reference designates; TEXT is what
// follows the "!".  *length gets how many bytes the reference takes
// (0 when TEXT starts no reference).  -1 when there is no reference or it
// designates no entry.
int history_find_event(const char* text, int* length);

// LINE with its unquoted "!" references replaced by their entries.  False
// when a reference designates no entry: "TEXT: Event not found." was
// written to the error output and the line is to be dropped.  When a
// reference was replaced the new line is written to the error output.
bool history_expand(const char* line, std::string& result);

// The shell's quoting while a line is read from its start: which bytes are
// quoted.  "%" quotes the byte after it (outside single quotes); single and
// double quotes quote what lies between them.
struct quote_scanner {
    char open = 0;        // '\'' or '"' while such a quote is open
    bool escaped = false; // the byte just stepped over was a "%"
    // Steps over the character at TEXT[I] and returns its length (1 or 2);
    // *quoted gets whether it was quoted (the quote characters and "%"
    // themselves count as quoted).
    int step(const char* text, std::size_t i, bool* quoted);
};
