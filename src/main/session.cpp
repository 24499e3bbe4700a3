// Session globals, the fatal exit and the registry of exit clean-ups.
#include "main/session.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fs/errors.h"

std::string program_name = "qv";
std::string program_directory;
std::string catalog_directory;
std::string code_table_directory;
std::string start_directory;
char current_dir[current_dir_size];
bool file_manager_mode = false;
bool interactive = false;
bool reading_startup = false;
int fatal_depth = 0;
int redraw_request = 0;

namespace {
constexpr const char identification[] = "QV 0.1.0 (Quvola)";
void (*cleanups[32])();
int cleanup_count = 0;
}  // namespace

void add_exit_cleanup(void (*cleanup)())
{
    for (int i = 0; i < cleanup_count; ++i)
        if (cleanups[i] == cleanup)
            return;
    if (cleanup_count < 32)
        cleanups[cleanup_count++] = cleanup;
}

void run_exit_cleanups()
{
    while (cleanup_count > 0)
        cleanups[--cleanup_count]();
}

const char* version_text(int* length)
{
    // The second word of the identification string.
    const char* p = std::strchr(identification, ' ');
    while (p && *p == ' ')
        ++p;
    int n = 0;
    while (p[n] && p[n] != ' ')
        ++n;
    if (length)
        *length = n;
    return p;
}

void fatal_error(const char* message)
{
    if (fatal_depth > 0)
        std::_Exit(2);
    int error = errno;
    ++fatal_depth;
    run_exit_cleanups();
    std::fputc('\a', stderr);
    std::fputs(message ? message : program_name.c_str(), stderr);
    if (error != 0) {
        std::fputs(": ", stderr);
        std::fputs(error_text(error), stderr);
    }
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::exit(2);
}

void session_end(int) {}
