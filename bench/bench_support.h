// What the benchmark programs share: a wall-clock timing of one piece of
// work, and a command line run by /bin/sh for making data and timing peers.
#pragma once
#include <chrono>
#include <cstdlib>
#include <string>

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

}  // namespace bench
