// A host program for the tests of program starts: what it was given, and
// the ways a program can end.
//   probe args           one line per argument, as received
//   probe env NAME       the value of NAME, or "(unset)"
//   probe exit N         ends with status N
//   probe signal N       ends by signal N
//   probe cwd            the working directory
//   probe fds            the open descriptors above 2, or "none"
//   probe stdin          copies standard input to standard output
#include <dirent.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string what = argv[1];
    if (what == "args") {
        for (int i = 2; i < argc; ++i)
            std::printf("%s\n", argv[i]);
    } else if (what == "env" && argc > 2) {
        const char* value = std::getenv(argv[2]);
        std::printf("%s\n", value ? value : "(unset)");
    } else if (what == "exit" && argc > 2) {
        return std::atoi(argv[2]);
    } else if (what == "signal" && argc > 2) {
        std::signal(std::atoi(argv[2]), SIG_DFL);
        std::raise(std::atoi(argv[2]));
    } else if (what == "cwd") {
        char buffer[4096];
        std::printf("%s\n", getcwd(buffer, sizeof buffer) ? buffer : "?");
    } else if (what == "fds") {
        std::string found;
        if (DIR* dir = opendir("/proc/self/fd")) {
            int own = dirfd(dir);
            while (dirent* e = readdir(dir)) {
                int fd = std::atoi(e->d_name);
                if (e->d_name[0] != '.' && fd > 2 && fd != own)
                    found += std::string(found.empty() ? "" : " ") + e->d_name;
            }
            closedir(dir);
        }
        std::printf("%s\n", found.empty() ? "none" : found.c_str());
    } else if (what == "stdin") {
        int c;
        while ((c = std::getchar()) != EOF)
            std::putchar(c);
    } else {
        return 2;
    }
    return 0;
}
