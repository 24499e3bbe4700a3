// What the benchmark programs share: a wall-clock timing of one piece of
// work, a command line run by /bin/sh for making data and timing peers, a
// scratch folder as drive D:, and the shell set up as the file manager
// sets it up.
#pragma once
#include <chrono>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "archive/macro.h"
#include "base/program.h"
#include "config/config.h"
#include "fs/paths.h"
#include "host/drives.h"
#include "shell/startup.h"
#include "variables/variables.h"

namespace bench {

using seconds = std::chrono::duration<double>;

// The wall-clock seconds WORK takes.
template <class F>
double timed(F work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return seconds(std::chrono::steady_clock::now() - start).count();
}

// Runs COMMAND through /bin/sh: its status as std::system gives it.
inline int shell(const std::string& command) { return std::system(command.c_str()); }

// A fresh folder under $TMPDIR (or /tmp) whose name starts with NAME,
// mapped as drive D: beside C=/ and made the current drive: its host path,
// or "" when it cannot be made.
inline std::string scratch_drive(const char* name)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + name + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return "";
    host::load_drive_map(("C=/;D=" + pattern).c_str());
    change_drive('d', false);
    return pattern;
}

// The file manager's shell without its screen: the environment imported,
// the shell and the settings ready, the command templates hooked in.
inline bool manager_shell()
{
    file_manager_mode = true;
    import_environment();
    char name[] = "vezu";
    char* words[] = {name, nullptr};
    if (shell_initialise(1, words) < 0)
        return false;
    config_evaluate_all();
    install_macro_hooks();
    return true;
}

}  // namespace bench
