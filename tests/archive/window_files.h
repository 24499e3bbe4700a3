// The current window of the command templates' tests: a list of files in
// d:\work, as the directory read would leave it.
#pragma once
#include <string>
#include <vector>

#include "browser/dir_list.h"

namespace archive_test {

// Window 0 becomes the current one and lists NAMES in order, all marked
// when MARKED (as a browsed archive's members picked for unpacking), else
// none.
inline void list_files(const std::vector<std::string>& names, bool marked = false)
{
    window_count = 1;
    current_window = 0;
    dir_window& w = windows[0];
    w = dir_window();
    w.path = "d:\\work";
    for (const std::string& n : names) {
        file_entry e;
        e.name = n;
        e.ent = static_cast<int>(w.entries.size());
        e.st_mode = 0100644;
        if (marked)
            e.tflag |= entry_marked;
        w.entries.push_back(e);
    }
    w.count = static_cast<int>(w.entries.size());
    marked_count = marked ? w.count : 0;
}

}  // namespace archive_test
