// Reading a large host directory through the directory-stream calls, with
// every name converted (no 8.3 alias is asked for, so none is made), against `ls -f` and
// `ls -l` of the same directory in the same run; and the case-insensitive
// lookup of every name, at two directory sizes, to show that it stays
// linear (each lookup costs the same however large the directory).
//
//   dir_bench [ENTRIES]   (default 100000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "fs/calls.h"
#include "fs/paths.h"
#include "host/drives.h"
#include "main/session.h"
#include "bench_support.h"

namespace {

using bench::timed;

namespace stdfs = std::filesystem;
// Long names sharing a few bases, so the aliases collide and need tails and
// the hash form; one name in eight is a plain 8.3 name.
std::string entry_name(int i)
{
    char name[64];
    if (i % 8 == 0)
        std::snprintf(name, sizeof name, "F%07d.TXT", i);
    else
        std::snprintf(name, sizeof name, "Report %s %06d.document", (i % 3) ? "Draft" : "Final", i);
    return name;
}

void fill(const stdfs::path& dir, int count)
{
    stdfs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
        int fd = ::open((dir / entry_name(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

// Reads the directory through the logged calls; the number of names.
long read_through_streams(const char* dos_dir)
{
    long count = 0;
    fs::dir_stream* stream = fs::opendir(dos_dir);
    if (!stream)
        return -1;
    while (fs::readdir(stream))
        ++count;
    fs::closedir(stream);
    return count;
}

// Looks every name up in upper case (so none matches exactly); lookups per second.
double lookups(const char* dos_dir, int count)
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        std::string name = entry_name(i);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        paths.push_back(std::string(dos_dir) + "\\" + name);
    }
    int found = 0;
    double t = timed([&] {
        fs::file_status status;
        for (const std::string& p : paths)
            found += fs::stat(p.c_str(), &status) == 0;
    });
    if (found != count)
        std::fprintf(stderr, "lookup found %d of %d names\n", found, count);
    return t / count;
}

double shell_time(const std::string& command)
{
    return timed([&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "failed: %s\n", command.c_str());
    });
}

}  // namespace

int main(int argc, char** argv)
{
    fill_hook_tables();
    int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (entries < 1000)
        entries = 1000;
    stdfs::path root = stdfs::temp_directory_path() / ("qv-dir-bench-" + std::to_string(::getpid()));
    stdfs::path big = root / "big";
    stdfs::path small = root / "small";
    std::printf("making %d entries...\n", entries);
    fill(big, entries);
    fill(small, entries / 10);

    std::string map = "C=/;D=" + root.string();
    host::load_drive_map(map.c_str());
    change_drive('d', false);

    double cold = 0, warm = 0;
    long names = 0;
    cold = timed([&] { names = read_through_streams("d:\\big"); });
    warm = timed([&] { read_through_streams("d:\\big"); });
    std::string quoted = "'" + big.string() + "'";
    double ls_f = shell_time("ls -f " + quoted + " > /dev/null");
    double ls_l = shell_time("ls -l " + quoted + " > /dev/null");

    std::printf("directory of %d entries, %ld names read\n", entries, names);
    std::printf("  readdir, first read   %8.3f s   %.2f x ls -f   %.2f x ls -l\n", cold, cold / ls_f, cold / ls_l);
    std::printf("  readdir, cached       %8.3f s   %.2f x ls -f   %.2f x ls -l\n", warm, warm / ls_f, warm / ls_l);
    std::printf("  ls -f                 %8.3f s\n", ls_f);
    std::printf("  ls -l                 %8.3f s\n", ls_l);

    double per_small = lookups("d:\\small", entries / 10);
    double per_big = lookups("d:\\big", entries);
    std::printf("case-insensitive lookup of every name\n");
    std::printf("  %7d entries        %8.2f us per name\n", entries / 10, per_small * 1e6);
    std::printf("  %7d entries        %8.2f us per name   (%.2f x the small directory's; linear is about 1)\n",
                entries, per_big * 1e6, per_big / per_small);

    change_drive('c', true);
    fs::chdir("c:\\");
    std::error_code error;
    stdfs::remove_all(root, error);
    return 0;
}
