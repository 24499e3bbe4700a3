// LAUNCH_FILE: the file under the cursor run through the launcher its name
// matches, or viewed when none matches.
#include "archive/launchers.h"
#include "archive/macro.h"
#include "browser/dir_list.h"
#include "browser/main_loop.h"
#include "commands/commands.h"

// A launcher with listing formats browses the file as an archive; until the
// archive browser is in this build such a file is viewed too.
int launch_file(const char*)
{
    const dir_window& w = cur_win();
    const file_entry& entry = w.entries[static_cast<std::size_t>(w.cursor)];
    int i = find_launcher(entry.name.c_str());
    if (i < 0 || !launchers[static_cast<std::size_t>(i)].formats.empty())
        return command_table[VIEW_FILE].handler(nullptr);
    run_macro_command(launchers[static_cast<std::size_t>(i)].command.c_str(), entry.name.c_str(),
                      wait_key | no_marked);
    return last_command_result;
}
