// What the customizer's files share among themselves: the list on the
// screen, the questions on the input row, and the editors of each kind of
// row.
#pragma once
#include <optional>
#include <string>
#include <vector>

// A configuration row's variable name: the full one, or without "QV_".
const char* config_variable_name(int row, bool short_form);

// ---- the screen (pages.cpp) ----

// One row of a list: the left column (cut at 14 columns) and the value.
struct list_row {
    std::string label;
    std::string value;
};
// A list on the rows between the title row and the input row, with a
// cursor that scrolls; TITLE goes on the row below the tabs.  The index
// chosen with RET, or -1 for ESC.
int choose_from_list(const std::string& title, const std::vector<list_row>& rows, int current);
// Draws the page again (after a question covered part of it).
void redraw_customizer();

// ---- questions on the input row (row_editing.cpp) ----

// The line editor with PROMPT (a catalog message) and INITIAL; nullopt
// when cancelled.
std::optional<std::string> ask_text(int prompt_message, const std::string& initial);
std::optional<std::string> ask_text(const std::string& prompt, const std::string& initial);
// A menu of catalog messages; the index chosen or -1.
int ask_menu(const std::vector<int>& messages, int current);
// A number typed in answer to PROMPT (octal with BASE 8); nullopt when
// cancelled, and after the warning of a text that is no number.
std::optional<int> ask_number(int prompt_message, int current, int base = 10);

// The row's variable as the customizer shows it: its text, else its
// default.
std::string config_row_text(int row);
// Edits one configuration row by its type; true when the value changed.
bool edit_config_row(int row);

// ---- definitions (definitions.cpp) ----

// The rows of the binding, launcher and archiver pages (one per entry) and
// their editors; ITEM -1 is the empty row that adds one.
std::vector<list_row> binding_rows(std::vector<int>* keys);
std::vector<list_row> launcher_rows();
std::vector<list_row> archiver_rows();
void edit_binding(int key);
void edit_launcher(int item);
void edit_archiver(int item);

// ---- the file actions (file_actions.cpp) ----

extern const char* const file_action_names[5];
void run_file_action(int action);
