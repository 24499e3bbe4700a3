// The program's name and folders, its mode, the clean-up registry and the
// two exits.
#include "base/program.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "host/fs_support.h"

// Holds the process-wide state and carries out the ways the process ends. Both session_exit and a
// first fatal_error run their hooks, then drain the clean-up registry, then call std::exit.
// fatal_depth records how far a fatal exit has got, so a failure inside it takes a shorter way out
// instead of starting over.
std::string program_name = "qv";
std::string program_directory;
std::string catalog_directory;
std::string code_table_directory;
bool file_manager_mode = false;
bool interactive = false;
int fatal_depth = 0;
int redraw_request = 0;
program_hook_table program_hooks;

namespace {
constexpr const char identification[] = "QV 0.1.0 (Quvola)";

void (*cleanups[32])();
int cleanup_count = 0;
int main_pid = 0;

}  // namespace

bool main_process()
{
    // The first caller's process id is kept as the main one, so the first call must come before
    // any fork; a child asking first would take itself for the owner.
    if (main_pid == 0)
        main_pid = host::current_process_id();
    return host::current_process_id() == main_pid;
}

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
    // A child of the program (the command of an output reader) leaves the
    // terminal, the locks and the temporary trees to the process that owns
    // them.
    if (!main_process()) {
        cleanup_count = 0;
        return;
    }
    // The count drops before the call, so a clean-up that itself ends in fatal_error is not run
    // again.
    while (cleanup_count > 0)
        cleanups[--cleanup_count]();
}

const char* version_text(int* length)
{
    // The second word of the identification string.
    const char* p = std::strchr(identification, ' ');
    while (p && *p == ' ')
        ++p;
    // Yields "0.1.0" with length 5; the returned pointer runs on into the rest of the string, so
    // callers need the length.
    int n = 0;
    while (p[n] && p[n] != ' ')
        ++n;
    if (length)
        *length = n;
    return p;
}

void session_exit(int status)
{
    if (file_manager_mode && main_process() && fatal_depth == 0 && program_hooks.end_session)
        program_hooks.end_session(status);
    run_exit_cleanups();
    std::exit(status);
}

void fatal_error(const char* message)
{
    // Depth 2 means the message is already out and a later step failed: leave at once, without
    // hooks or clean-ups.
    if (fatal_depth > 1)
        std::_Exit(2);
    if (fatal_depth == 1) {
        if (program_hooks.restore_terminal)
            program_hooks.restore_terminal();
        std::_Exit(2);
    }
    // Saved first, since the hooks below may change errno before its text is written.
    int error = errno;
    ++fatal_depth;
    if (program_hooks.set_signal_mode)
        program_hooks.set_signal_mode(0);
    bool main = main_process();
    if (main && program_hooks.leave_screen)
        program_hooks.leave_screen();
    std::string name = program_name;
    std::fputc('\a', stderr);
    std::fputs(message ? message : name.c_str(), stderr);
    if (error != 0) {
        std::fputs(": ", stderr);
        std::fputs(error_text(error), stderr);
    }
    std::fputc('\n', stderr);
    std::fflush(stderr);
    ++fatal_depth;
    if (main) {
        if (program_hooks.restore_terminal)
            program_hooks.restore_terminal();
        if (program_hooks.flush_keys)
            program_hooks.flush_keys();
        if (file_manager_mode && program_hooks.end_session)
            program_hooks.end_session(2);
    }
    run_exit_cleanups();
    std::exit(2);
}

