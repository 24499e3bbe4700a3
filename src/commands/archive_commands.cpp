// PACK_FILE, UNPACK_FILE and UNPACK_TREE: the marked files packed into an
// archive named at the prompt, and the archive under the cursor (or the
// marked members of the archive being browsed) unpacked into a directory.
#include <string>

#include "archive/pack_unpack.h"
#include "base/alloc.h"
#include "browser/dir_list.h"
#include "commands/commands.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "locale/catalog.h"
#include "shell/command_line.h"
#include "shell/expand/expand.h"

namespace {

int unpack_here(const char* argument, bool by_tree)
{
    dir_window& w = cur_win();
    if (w.archive.browse_levels > 0) {
        show_warning(nullptr, 82, 0);
        return 1;
    }
    file_entry* e = cursor_entry(w);
    if (!e || entry_is_dir(*e))
        return warning_bell(nullptr);
    const char* destination = argument && *argument ? argument : nullptr;
    int result;
    if (in_archive(w)) {
        result = unpack_archive(nullptr, destination, by_tree, slash_separator | no_edit);
    } else {
        std::string name = e->name;
        result = unpack_archive(name.c_str(), destination, by_tree, name_used | slash_separator | no_edit | no_marked);
    }
    return result == 1 ? 4 : 3;
}

}  // namespace

int pack_file(const char* argument)
{
    std::string typed;
    if (argument && *argument) {
        typed = argument;
    } else {
        char* answer = input_line(get_message(79), false, -1, "", 0);
        if (!answer)
            return 1;
        typed = answer;
        checked_free(answer);
    }
    std::string name;
    if (expand_path(typed.c_str(), name) < 0) {
        show_warning(typed.c_str(), 0, -1);
        return 1;
    }
    if (name.empty())
        return 1;
    int result = pack_files(name.c_str());
    return result == 1 ? 4 : 3;
}

int unpack_file(const char* argument) { return unpack_here(argument, false); }
int unpack_tree(const char* argument) { return unpack_here(argument, true); }
