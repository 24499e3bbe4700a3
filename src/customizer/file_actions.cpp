// The file actions of the last page: Cancel, Clear, Load, Save and
// Overwrite, each on the categories chosen in a marking menu.
#include <cerrno>

#include "config/config.h"
#include "customizer/customizer.h"
#include "customizer/internal.h"
#include "fs/calls.h"
#include "lineedit/dialogs.h"
#include "locale/catalog.h"
#include "shell/startup.h"
#include "term/terminal.h"

// Runs the five actions of the last page, asking first for categories and then, where a file is
// involved, for its name. The position of a name here is the action number that run_file_action
// receives, so this order must match its switch and its prompt table. The work itself is done by
// the snapshot, start-up and rc-writing functions.
const char* const file_action_names[5] = {"Cancel", "Clear", "Load", "Save", "Overwrite"};

namespace {

// The categories chosen in the marking menu under PROMPT; 0 for none or
// ESC.
unsigned ask_categories(int prompt)
{
    const char* choices[4] = {get_message(293), get_message(294), get_message(296), get_message(297)};
    bool marks[4] = {true, true, true, true};
    locate(0, n_lines - 1);
    put_string(get_message(prompt));
    put_cap(CAP_CLEAR_EOL);
    if (select_choice(choices, 4, 0, marks) < 0)
        return 0;
    unsigned categories = 0;
    // Parallel to `choices` and `marks`: marking the first and third gives 0x01 | 0x04 = 0x05.
    // Marking nothing gives 0, which the caller treats like ESC.
    const unsigned bits[4] = {category_variables, category_bindings, category_launchers, category_archivers};
    for (int i = 0; i < 4; ++i)
        if (marks[i])
            categories |= bits[i];
    return categories;
}

// A file name asked with "~\qv2.rc" offered, "~" expanded; "" for none.
std::string ask_file(int prompt)
{
    std::optional<std::string> name = ask_text(prompt, "~\\qv2.rc");
    if (!name || name->empty())
        return "";
    return expand_tilde_path(name->c_str());
}

bool file_exists(const std::string& path)
{
    fs::file_status status;
    // Any failure of stat counts as the file not being there.
    return fs::stat(path.c_str(), &status) == 0;
}

}  // namespace

void run_file_action(int action)
{
    const int category_prompts[5] = {446, 447, 0, 451, 454};
    unsigned categories = 0;
    // Load (2) skips the question, since a file is run as a whole; its 0 in the prompt table is
    // never used.
    if (action != 2 && !(categories = ask_categories(category_prompts[action])))
        return;
    switch (action) {
    case 0:
        cancel_changes(categories);
        break;
    case 1:
        restore_defaults(categories);
        break;
    case 2: {
        std::string path = ask_file(448);
        if (path.empty())
            return;
        if (!file_exists(path)) {
            show_warning(path.c_str(), 0, ENOENT);
            return;
        }
        locate(0, n_lines - 1);
        term_flush();
        if (run_startup_file(path.c_str()) > 0)
            show_warning(nullptr, 2, 0);
        break;
    }
    case 3: {
        std::string path = ask_file(449);
        // Save confirms when the file already exists; Overwrite below confirms in the opposite
        // case, when there is no file to rewrite.
        if (path.empty() || (file_exists(path) && !ask_yes_no(450)))
            return;
        // The result can be dropped because the writer shows its own warning on failure.
        write_rc_new(path.c_str(), categories);
        break;
    }
    case 4: {
        std::string path = ask_file(452);
        if (path.empty() || (!file_exists(path) && !ask_yes_no(453)))
            return;
        write_rc_merge(path.c_str(), categories);
        break;
    }
    }
}
