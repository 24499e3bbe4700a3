// The stand-alone shell for the tests: what the program entry does under
// the shell's names (the session's names and directories, the signal
// handlers), then the shell.  Its argv[0] is the shell's name as given.
#include <cstring>
#include <string>

#include "base/program.h"
#include "browser/clock.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "host/drives.h"
#include "main/session.h"
#include "shell/startup.h"

int main(int argc, char** argv)
{
    fill_hook_tables();
    const char* base = argv[0];
    for (const char* p = argv[0]; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    program_name = base;
    install_signal_handlers();
    set_signal_mode(0);
    char buffer[current_dir_size];
    if (fs::getcwd(buffer, sizeof buffer)) {
        start_directory = buffer;
        std::size_t length = std::strlen(buffer);
        if (length < static_cast<std::size_t>(current_dir_size))
            std::memcpy(current_dir, buffer, length + 1);
    }
    std::string directory;
    if (host::program_directory(directory) == 0)
        program_directory = directory;
    return shell_main(argc, argv);
}
