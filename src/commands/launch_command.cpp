// LAUNCH_FILE: the file under the cursor run through the launcher its name
// matches, or viewed when none matches.
#include <string>

#include "archive/archive_browser.h"
#include "archive/launchers.h"
#include "archive/macro.h"
#include "archive/program_copies.h"
#include "browser/dir_list.h"
#include "commands/commands.h"
#include "commands/main_loop.h"

// A launcher with listing formats browses the file as an archive (one
// inside the archive being browsed as well).  A file of a raw FAT drive or
// of an archive reaches the launched program through a temporary copy, as
// it reaches the pager.
int launch_file(const char*)
{
    dir_window& w = cur_win();
    file_entry* e = cursor_entry(w);
    if (e && w.archive.browse_levels > 0) {
        file_entry item = *e;  // the list changes with the next level
        return browse_select(item) < 0 ? 1 : 4;
    }
    int i = e && !entry_is_dir(*e) ? find_launcher(e->name.c_str()) : -1;
    if (i < 0)
        return view_file(nullptr);
    const launcher_entry& launcher = launchers[static_cast<std::size_t>(i)];
    if (!launcher.formats.empty()) {
        launcher_entry row = launcher;  // the table may change while it is browsed
        return enter_archive(row, 0) < 0 ? 1 : 4;
    }
    std::string command = launcher.command;
    int status = run_on_cursor_file(command.c_str(), e->name.c_str(), false, false);
    return status < 0 ? 1 : last_command_result;
}
