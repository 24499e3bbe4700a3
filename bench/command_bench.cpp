// The file manager's command runner, for timing from outside (farm-bench):
//   command_bench run N LINE   runs LINE N times through run_command_line
//   command_bench read LINE    reads all LINE writes through
//                              open_command_output, in 64 KiB reads, and
//                              prints the byte count
// The shell is set up as the file manager sets it up; there is no screen,
// so no redraw is timed.  See README.md for the peers it is timed beside.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/macro.h"
#include "base/program.h"
#include "config/config.h"
#include "fs/stream.h"
#include "main/session.h"
#include "shell/command_line.h"
#include "shell/startup.h"
#include "variables/variables.h"
#include "bench_support.h"

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    fill_hook_tables();
    if (!bench::manager_shell())
        return 1;
    if (std::strcmp(argv[1], "run") == 0 && argc > 3) {
        long count = std::atol(argv[2]);
        int status = 0;
        for (long i = 0; i < count; ++i)
            status |= run_command_line(argv[3], wait_key);
        return status;
    }
    if (std::strcmp(argv[1], "read") == 0) {
        text_stream* stream = open_command_output(argv[2]);
        if (!stream)
            return 1;
        static char buffer[65536];
        long long total = 0;
        long got;
        while ((got = stream_read(buffer, sizeof buffer, stream)) > 0)
            total += got;
        int status = close_command_output(stream);
        std::printf("%lld\n", total);
        return status;
    }
    return 2;
}
