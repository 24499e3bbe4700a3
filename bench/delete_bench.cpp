// Deleting marked files through the file operation engine against
// `find DIR -type f -delete` on the same kind of directory in the same run:
// FILES empty files (default 10000) in one directory, all marked, deleted
// as the delete command deletes them (bar off and on); best of three each,
// printed with the ratio.
//
//   delete_bench [FILES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/config.h"
#include "fileops/engine.h"
#include "fs/calls.h"
#include "fs/paths.h"
#include "host/drives.h"
#include "main/session.h"
#include "term/terminal.h"
#include "bench_support.h"

namespace {

using bench::timed;
using bench::shell;

std::string file_name(int i) { return "file " + std::to_string(i) + ".txt"; }

void make_files(const std::string& dir, int files)
{
    ::mkdir(dir.c_str(), 0755);
    for (int i = 0; i < files; ++i)
        ::close(::open((dir + "/" + file_name(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
}

// The engine's questions never come.
char* no_line(const char*, bool, int, const char*, int) { return nullptr; }
int yes(const char*) { return 1; }
int no_choice(const menu_choice*, int, int, int*) { return -1; }
void quiet(const char*, int) {}
int not_interrupted() { return 0; }
void nothing() {}
void no_draw(int, int, int) {}

}  // namespace

int main(int argc, char** argv)
{
    fill_hook_tables();
    int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::string root = bench::scratch_drive("qv-delete-bench");
    if (root.empty())
        return 1;
    n_columns = 80;
    n_lines = 25;
    config.precopymenu = 0;
    fileops_ui = fileops_hooks{no_line, yes, no_choice, quiet, not_interrupted, nothing, nullptr, nullptr,
                               nullptr, no_draw, nullptr, nullptr, nullptr, nullptr, nullptr};

    double ours[2] = {1e9, 1e9}, peer = 1e9;
    bool all_gone = true;
    for (int round = 0; round < 3; ++round) {
        for (int bar = 0; bar < 2; ++bar) {
            make_files(root + "/ours", files);
            fs::chdir("d:\\ours");
            dir_window w;
            for (int i = 0; i < files; ++i) {
                file_entry e;
                e.name = file_name(i);
                e.tflag = entry_marked;
                w.entries.push_back(e);
            }
            w.count = files;
            config.progressbar = bar;
            ours[bar] = std::min(ours[bar], timed([&] {
                if (prepare_for_delete(w, false, files) == 0)
                    apply_to_marked(w, delete_one, 0);
            }));
            fs::chdir("d:\\");
            all_gone = all_gone && ::rmdir((root + "/ours").c_str()) == 0;
        }
        make_files(root + "/peer", files);
        peer = std::min(peer, timed([&] { shell("find '" + root + "/peer' -type f -delete"); }));
        ::rmdir((root + "/peer").c_str());
    }
    std::printf("%d files                engine s   find -delete s    ratio\n", files);
    for (int bar = 0; bar < 2; ++bar)
        std::printf("delete marked, bar %-3s %9.3f %16.3f %8.2f\n", bar ? "on" : "off", ours[bar], peer, ours[bar] / peer);
    std::printf("every file deleted: %s\n", all_gone ? "yes" : "NO");
    shell("rm -rf '" + root + "'");
    return all_gone ? 0 : 1;
}
