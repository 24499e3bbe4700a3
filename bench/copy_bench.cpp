// Copying host to host through the file operation engine against `cp -r`
// in the same run: one 1 GiB file, and a tree of 10,000 small files in 100
// directories; each with the progress bar off and on.  Every copy is timed
// four times, each side first in two of them, and the best time kept; the
// sources are read once first, so both sides copy from the page cache.
//
//   copy_bench [MEGABYTES [FILES]]   (default 1024 and 10000)
//
// CP_OPTIONS adds options to the peer's command line: the engine keeps
// every file's times, which `cp -r` alone does not ("--preserve=timestamps"
// makes the peer do the same work).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/config.h"
#include "fileops/engine.h"
#include "fileops/primitives.h"
#include "fs/calls.h"
#include "fs/paths.h"
#include "host/drives.h"
#include "main/session.h"
#include "term/terminal.h"
#include "bench_support.h"

namespace {

using bench::timed;
using bench::shell;

// Single quotes keep spaces and "$" literal for the shell; PATH must not hold a single quote
// itself.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

void make_big_file(const std::string& path, long megabytes)
{
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + i % 23);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (long i = 0; i < megabytes; ++i) {
        // Neighbouring blocks differ in their first byte, which repeats after 256 blocks.
        block[0] = static_cast<char>(i);
        // A short write ends the program, so a full disk cannot pass off a smaller file as the
        // requested size.
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
            std::exit(1);
    }
    ::close(fd);
}

void make_tree(const std::string& top, int files)
{
    ::mkdir(top.c_str(), 0755);
    std::string content(3000, 'x');
    // With FLAT in the environment every file lands in dir0; otherwise file 250, for example, goes
    // to dir2.
    int per_directory = std::getenv("FLAT") ? files : 100;
    for (int i = 0; i < files; ++i) {
        std::string dir = top + "/dir" + std::to_string(i / per_directory);
        // The first file of each group (0, 100, 200 and so on) makes the directory before anything
        // is opened in it.
        if (i % per_directory == 0)
            ::mkdir(dir.c_str(), 0755);
        std::string path = dir + "/file " + std::to_string(i) + ".txt";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Sizes cycle from 200 to 2999 bytes (file 2799 has 2999, file 2800 has 200 again), so a
        // write never reads past the 3000 bytes of content.
        std::size_t n = 200 + static_cast<std::size_t>(i % 2800);
        if (::write(fd, content.data(), n) != static_cast<ssize_t>(n))
            std::exit(1);
        ::close(fd);
    }
}

// The engine's questions never come: the destination exists and is given.
char* no_line(const char*, bool, int, const char*, int) { return nullptr; }
int no(const char*) { return 0; }
int no_choice(const menu_choice*, int, int, int*) { return -1; }
void quiet(const char*, int) {}
int not_interrupted() { return 0; }
void nothing() {}
// Summed over both rounds and never reset, so the last line of the report shows the total for the
// whole run.
long bar_draws = 0;
void count_draw(int, int, int) { ++bar_draws; }

// The tree under the cursor of a one-entry window, copied into DESTINATION.
void engine_tree_copy(const char* name, const char* destination)
{
    // The window is built by hand instead of being read from disk, so the directory flag and the
    // count, which is kept apart from the vector, must be set here. NAME is relative to the
    // current directory chosen in main.
    dir_window w;
    file_entry e;
    e.name = name;
    e.flags = entry_directory;
    w.entries.push_back(e);
    w.count = 1;
    copy_marked_or_tree(w, destination, 0);
}

// The start values are larger than any real time, so the first measurement replaces them through
// std::min.
struct result {
    double ours = 1e9, peer = 1e9;
};

}  // namespace

int main(int argc, char** argv)
{
    fill_hook_tables();
    long megabytes = argc > 1 ? std::atol(argv[1]) : 1024;
    int files = argc > 2 ? std::atoi(argv[2]) : 10000;
    std::string root = bench::scratch_drive("qv-copy-bench");
    if (root.empty())
        return 1;
    fs::chdir("d:\\");
    n_columns = 80;
    n_lines = 25;
    fileops_ui = fileops_hooks{no_line, no, no_choice, quiet, not_interrupted, nothing, nullptr, nullptr,
                               nullptr, count_draw, nullptr, nullptr, nullptr, nullptr, nullptr};

    std::printf("making %ld MiB and %d files under %s\n", megabytes, files, root.c_str());
    make_big_file(root + "/big", megabytes);
    make_tree(root + "/tree", files);
    shell("cat " + quoted(root + "/big") + " > /dev/null; tar cf - -C " + quoted(root) + " tree > /dev/null");

    const char* labels[] = {"1 file, bar off", "1 file, bar on ", "tree,   bar off", "tree,   bar on "};
    result results[4];
    for (int round = 0; round < 4; ++round) {
        for (int kind = 0; kind < 4; ++kind) {
            bool tree = kind >= 2;
            config.progressbar = kind % 2;
            shell("rm -rf " + quoted(root + "/ours") + " " + quoted(root + "/peer") + " && mkdir " +
                  quoted(root + "/ours") + " " + quoted(root + "/peer"));
            auto ours_copy = [&] {
                if (tree) {
                    engine_tree_copy("tree", "ours");
                } else {
                    dir_window w;
                    file_entry e;
                    e.name = "big";
                    w.entries.push_back(e);
                    w.count = 1;
                    copy_marked_or_tree(w, "ours", 0);
                }
                ::sync();
            };
            auto peer_copy = [&] {
                const char* options = std::getenv("CP_OPTIONS");
                shell("cp -r " + std::string(options ? options : "") + " " + quoted(root + (tree ? "/tree" : "/big")) + " " + quoted(root + "/peer"));
                ::sync();
            };
            // The first copy after the removal pays more for making its
            // files (the file system passes over the inodes just freed), so
            // each side goes first in half of the rounds.
            double ours, peer;
            if (round % 2 == 0) {
                ours = timed(ours_copy);
                peer = timed(peer_copy);
            } else {
                peer = timed(peer_copy);
                ours = timed(ours_copy);
            }
            results[kind].ours = std::min(results[kind].ours, ours);
            results[kind].peer = std::min(results[kind].peer, peer);
        }
    }
    int same = shell("diff -r " + quoted(root + "/ours") + " " + quoted(root + "/peer") + " > /dev/null");
    std::printf("%-16s %10s %10s %8s\n", "", "engine s", "cp -r s", "ratio");
    for (int kind = 0; kind < 4; ++kind)
        std::printf("%-16s %10.3f %10.3f %8.2f\n", labels[kind], results[kind].ours, results[kind].peer,
                    results[kind].ours / results[kind].peer);
    std::printf("progress bar drawn %ld times; last copies %s\n", bar_draws, same == 0 ? "identical" : "DIFFER");
    shell("rm -rf " + quoted(root));
    return same == 0 ? 0 : 1;
}
