// order_bench IMAGE DIRECTORY: writes the order of DIRECTORY (a directory
// at the root of the FAT image IMAGE) reversed, through the raw FAT layer
// and the logged calls, as the file manager's write command does.  Timed
// beside mcopy of the same files into a fresh directory by
// directory_order_bench.sh.  Exit status 0 when the order was written.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/program.h"
#include "config/config.h"
#include "fs/calls.h"
#include "fs/directory_order.h"
#include "fs/paths.h"
#include "fs/rawfat/rawfat.h"
#include "host/drives.h"
#include "main/session.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: order_bench IMAGE DIRECTORY\n");
        return 2;
    }
    fill_hook_tables();
    host::load_drive_map(("C=/;E=" + std::string(argv[1])).c_str());
    config.dosdrive = 1;
    rawfat::register_raw_fat();
    std::string dir = "e:\\" + std::string(argv[2]);
    if (change_drive('e', false) < 0 || fs::chdir(dir.c_str()) < 0) {
        std::perror(dir.c_str());
        return 1;
    }
    std::vector<std::string> names;
    fs::dir_stream* stream = fs::opendir(".");
    while (fs::dir_entry* entry = stream ? fs::readdir(stream) : nullptr)
        names.push_back(entry->d_name);
    if (stream)
        fs::closedir(stream);
    std::reverse(names.begin(), names.end());
    int result = write_name_order(names, 6, nullptr);
    change_drive('c', false);
    fs::chdir("c:\\");
    std::printf("%zu entries\n", names.size());
    return result == 0 ? 0 : 1;
}
