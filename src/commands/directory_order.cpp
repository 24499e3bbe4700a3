// The window's side of writing a directory's order: the names of the
// current window's list, in list order, handed to the order writer, with
// the working message shown while it renames.  The names are those the
// file system stores.
#include "browser/dir_list.h"
#include "commands/main_loop.h"
#include "fs/cdrom_names.h"
#include "fs/directory_order.h"

namespace {

void show_working() { show_status(9); }

}  // namespace

void write_directory_order(int kind)
{
    const dir_window& w = cur_win();
    std::vector<std::string> names;
    for (int i = 0; i < w.count && i < static_cast<int>(w.entries.size()); ++i) {
        // As the file system stores it (a CD-ROM's recorded name).
        std::string stored;
        names.push_back(system_name(w.entries[static_cast<std::size_t>(i)].name.c_str(), stored, nullptr, name_bare));
    }
    write_name_order(names, kind, show_working);
}
