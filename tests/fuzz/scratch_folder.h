// What the fuzz targets that read a data file share: a folder of their own
// for the file, reached through drive C=/.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/drives.h"

namespace fuzz {

// A fresh folder under /tmp whose name starts with NAME: its host path;
// *DOS_FORM gets its path in the drive's form ("c:\tmp\..."), as the
// program's settings name folders.  Aborts when it cannot be made.
inline std::string scratch_folder(const char* name, std::string* dos_form)
{
    std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    host::load_drive_map("C=/");
    *dos_form = "c:";
    for (char c : pattern)
        *dos_form += c == '/' ? '\\' : c;
    return pattern;
}

}  // namespace fuzz
