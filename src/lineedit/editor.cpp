// Placeholder until the editor lands.
#include "lineedit/editor.h"

#include "fs/alloc.h"

edit_state edit;
int input_row_request = 0;
int input_row_count = 0;
int input_continuation = 0;
std::string current_file_name;
bool shell_mode = false;
int edit_tick_signal = 0;
line_editor_hooks editor_hooks;

char* input_line(const char*, bool, int, const char*, int) { return nullptr; }
int read_edit_key(int, int) { return 27; }
void beep() {}
bool dumb_terminal() { return true; }
std::string quote_for_line(const char* name) { return name; }
int edit_insert(const char*, int) { return -1; }
void edit_delete(int, int) {}
void edit_redraw() {}
