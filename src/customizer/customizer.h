// The customizer: the full-screen editor of the configuration variables,
// key bindings, launchers and archivers, and the writer of start-up files
// that read back to the same state.
//
// Every change takes effect at once: values are assigned to the shell
// variables and the tables are changed through the operations of the
// `bind`, `launch` and `arch` commands.  Changes reach a start-up file only
// through write_rc_new and write_rc_merge.
#pragma once
#include <string>
#include <vector>

// The categories the file actions work on (a mask).
enum : unsigned {
    category_variables = 0x01,
    category_bindings = 0x02,
    category_launchers = 0x04,
    category_archivers = 0x08,
    category_all = 0x0F,
};

// The key binding table lives above this floor; its owner fills this table
// at start-up.  Every entry is set in the program and in the tests.
struct binding_table_hooks {
    // The keys bound, in table order (the fixed ESC left out).
    std::vector<int> (*keys)() = nullptr;
    // The keys of the built-in bindings, in their order.
    std::vector<int> (*default_keys)() = nullptr;
    // The line printbind writes for KEY (new line included); "" when unbound.
    std::string (*definition)(int key) = nullptr;
    // The command of KEY for files (or, with DIRECTORY, for directories):
    // an internal command's number (0-68), -1 for none, or command_count and
    // above with *LINE receiving the command line.
    int (*command)(int key, bool directory, std::string* line) = nullptr;
    // The internal command of a number (0-68), or nullptr.
    const char* (*command_name)(int command) = nullptr;
    // Binds as `bind KEY FILE [DIR] [:LABEL]` does (DIR, LABEL nullptr: not
    // given; a word naming an internal command is that command, any other
    // a command line); 0 or -1.
    int (*bind)(int key, const char* file_command, const char* dir_command, const char* label) = nullptr;
    // Removes the binding of KEY; 0 or -1 (none).
    int (*unbind)(int key) = nullptr;
    // Keeps a copy of the table (with its command lines), puts it back.
    void (*keep_copy)() = nullptr;
    void (*put_copy_back)() = nullptr;
    // The built-in bindings.
    void (*defaults)() = nullptr;
};
extern binding_table_hooks binding_hooks;

// The full customizer (NAME nullptr), or only the row of one configuration
// variable (full or short name; an unknown name sets errno to EINVAL and
// shows the warning).  The main loop's result code.
int customize(const char* name);

// The text of a new start-up file with the chosen categories.
std::string rc_new_text(unsigned categories);
// The text of OLD rewritten with the current values of the chosen
// categories (what write_rc_merge writes).
std::string rc_merge_text(const std::string& old, unsigned categories);

// Writes a new start-up file, or rewrites an existing one in place; the old
// file stays whole until the new one is complete.  0, or -1 after the
// warning naming the file.
int write_rc_new(const char* path, unsigned categories);
int write_rc_merge(const char* path, unsigned categories);

// The snapshot the customizer takes on entry, and what "Cancel" and
// "Clear" do with the chosen categories.
void take_snapshot();
void cancel_changes(unsigned categories);
void restore_defaults(unsigned categories);
