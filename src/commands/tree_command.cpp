// TREE_DIR and LOG_TREE: the tree view, then a change to the directory
// chosen.  Apart from tree_view.cpp so that drawing the view needs nothing
// of the command handlers.
#include <string>

#include "base/alloc.h"
#include "browser/tree_view.h"
#include "commands/commands.h"
#include "fs/directory.h"

int tree_dir(const char*)
{
    std::string before = current_dir;
    char* chosen = choose_by_tree(0, nullptr);
    int result = 1;
    if (chosen) {
        result = enter_directory(chosen, true);
        checked_free(chosen);
    }
    if (result == 1)
        return before == current_dir ? 2 : 4;  // a directory that went away was left
    return result;
}
