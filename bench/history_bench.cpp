// The first TAB in a large directory, and the history files at two sizes.
//
//   history_bench fill DIR N      makes DIR with N empty files
//   history_bench tab DIR         what the first TAB after "ls " does in DIR:
//                                 the word, every name of the directory as a
//                                 candidate, sorted, and their common beginning
//   history_bench files           loads and saves QV_HISTSIZE=10000 and 100000
//                                 line histories, the cost per line of each
//
// Time `tab` with farm-bench beside ls of the same directory:
//   farm-bench --vs "sh -c 'ls DIR >/dev/null'" -- build-bench/bench/history_bench tab DIR
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "config/config.h"
#include "fs/calls.h"
#include "fs/paths.h"
#include "host/drives.h"
#include "lineedit/completion.h"
#include "lineedit/history.h"
#include "main/session.h"
#include "bench_support.h"

namespace {

using bench::timed;

namespace stdfs = std::filesystem;
// Drive D: is DIRECTORY, and the current directory.
bool enter(const std::string& directory)
{
    std::string map = "C=/;D=" + directory;
    return host::load_drive_map(map.c_str()) == 0 && change_drive('d', false) == 0 && fs::chdir("d:\\") == 0;
}

int fill(const char* directory, int count)
{
    stdfs::create_directories(directory);
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/entry %06d.txt", directory, i);
        int fd = ::open(name, O_WRONLY | O_CREAT, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    return 0;
}

int tab(const char* directory)
{
    if (!enter(stdfs::canonical(directory).string()))
        return 1;
    completion_word word = find_completion_word("ls ", 3, false);
    std::vector<completion_candidate> names = completion_candidates(word);
    std::size_t common = names.empty() ? 0 : names[0].name.size();
    for (const completion_candidate& c : names)
        while (common > 0 && c.name.compare(0, common, names[0].name, 0, common) != 0)
            --common;
    std::printf("%zu candidates, %zu in common\n", names.size(), common);
    return 0;
}

int files()
{
    char pattern[] = "/tmp/qv-history-bench-XXXXXX";
    const char* root = ::mkdtemp(pattern);
    if (!root || !enter(root))
        return 1;
    config.histfile = "d:\\qv.hst";
    double per_line[2][2];
    int sizes[2] = {10000, 100000};
    for (int k = 0; k < 2; ++k) {
        int n = sizes[k];
        {
            std::ofstream out(std::string(root) + "/qv.hst");
            for (int i = 0; i < n; ++i)
                out << "make -C src/module" << i % 97 << " target" << i << " CFLAGS=-O2\n";
        }
        config.histsize = config.savehist = n;
        history_reset();
        double load = timed([] { history_load(command_history); });
        double save = timed([] { history_save(command_history); });
        per_line[k][0] = load / n * 1e9;
        per_line[k][1] = save / n * 1e9;
        std::printf("%6d lines: load %.1f ms (%.0f ns a line), save %.1f ms (%.0f ns a line)\n", n, load * 1e3,
                    per_line[k][0], save * 1e3, per_line[k][1]);
    }
    std::printf("cost per line at 100000 / at 10000: load %.2f, save %.2f\n", per_line[1][0] / per_line[0][0],
                per_line[1][1] / per_line[0][1]);
    std::error_code ignored;
    stdfs::remove_all(root, ignored);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    fill_hook_tables();
    if (argc == 4 && std::strcmp(argv[1], "fill") == 0)
        return fill(argv[2], std::atoi(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "tab") == 0)
        return tab(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "files") == 0)
        return files();
    std::fprintf(stderr, "usage: history_bench fill DIR N | tab DIR | files\n");
    return 2;
}
