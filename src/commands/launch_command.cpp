// LAUNCH_FILE: the file under the cursor run through the launcher its name
// matches, or viewed when none matches.
#include <string>

#include "archive/launchers.h"
#include "archive/macro.h"
#include "archive/program_copies.h"
#include "browser/dir_list.h"
#include "commands/commands.h"
#include "commands/main_loop.h"

// A launcher with listing formats browses the file as an archive; until the
// archive browser is in this build such a file is viewed too.  A file of a
// raw FAT drive reaches the launched program through a temporary copy, as
// it reaches the pager.
int launch_file(const char*)
{
    dir_window& w = cur_win();
    file_entry* e = cursor_entry(w);
    int i = e && !entry_is_dir(*e) && !in_archive(w) ? find_launcher(e->name.c_str()) : -1;
    if (i < 0 || !launchers[static_cast<std::size_t>(i)].formats.empty())
        return view_file(nullptr);
    std::string command = launchers[static_cast<std::size_t>(i)].command;
    int status = run_on_cursor_file(command.c_str(), e->name.c_str(), false, false);
    return status < 0 ? 1 : last_command_result;
}
