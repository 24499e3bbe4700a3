// The archive browser's listing, for timing from outside (farm-bench):
//   archive_bench ARCHIVE     lists ARCHIVE (a host path) through the
//                             launcher table as launching it does: the
//                             listing command read through a pipe, parsed,
//                             and the window's first screen (the top
//                             directory of the archive) filled; prints the
//                             member count
// The shell is set up as the file manager sets it up; there is no screen.
// See README.md for the peer it is timed beside (archive_bench.sh).
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_browser.h"
#include "archive/launchers.h"
#include "archive/macro.h"
#include "base/program.h"
#include "browser/dir_list.h"
#include "config/config.h"
#include "main/session.h"
#include "shell/startup.h"
#include "variables/variables.h"
#include "bench_support.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    fill_hook_tables();
    if (!bench::manager_shell())
        return 1;
    install_archive_browser();
    copy_launcher_defaults();
    copy_archiver_defaults();
    std::string path = std::string("c:") + argv[1];
    for (char& c : path)
        if (c == '/')
            c = '\\';
    int i = find_launcher(path.c_str());
    if (i < 0)
        return 1;
    window_count = 1;
    current_window = 0;
    file_entry archive;
    archive.name = path;
    archive.st_mode = 0100644;
    windows[0].entries = {archive};
    windows[0].count = 1;
    if (enter_archive(launchers[static_cast<std::size_t>(i)], 0) < 0)
        return 1;
    read_directory();
    std::printf("%zu members, %d on the top level\n", windows[0].archive.archive_entries.size() - 1,
                windows[0].count);
    return 0;
}
