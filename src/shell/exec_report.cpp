// The shell error report and the system error report, with the levels that
// decide whether a non-interactive shell ends.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/errors.h"
#include "base/program.h"
#include "format/format.h"
#include "fs/stream.h"
#include "shell/exec_internal.h"
#include "shell/options.h"
#include "variables/variables.h"

namespace {

// An error ends a non-interactive shell with status 1, or only the start-up
// file that runs.
void end_after_error()
{
    // Inside a boundary the exit is only marked and control returns, so callers must expect to go
    // on running after this call; shell_exit can return too, when it ends just a scope.
    if (exec_state.error_boundary > 0) {
        exec_state.exit_pending = true;
        exec_state.last_status = 1;
        return;
    }
    shell_exit(1);
}

// The shell's error table: number -> message ("" where a number has none).
constexpr const char* shell_error_table[shell_error_count + 1] = {
    "",
    "command not found",
    "not found",
    "cannot execute",
    "is not an identifier",
    "bad substitution",
    "bad number",
    "bad directory",
    "cannot return when not in function",
    "cannot stat .",
    "cannot unset",
    "is read only",
    "cannot shift",
    "bad option(s)",
    "parameter not set",
    "restricted",
    "bad ulimit",
    "bad trap",
    "number out of range",
    "no home directory",
    "is not an alias",
    "missing argument",
    "",
    "",
    "not login shell",
    "directory stack empty",
    "unknown signal; kill -l lists signals",
    "invalid drive specification",
    "",
    "",
    "recursive call for Quvola",
    "invalid terminal for Quvola",
};

// A non-interactive shell outside every subshell scope ends on an error
// of the given level while a command of this kind runs.
void apply_level(int level)
{
    // Levels from mild to severe: 2 only reports, 1 also leaves the loops, 0 also ends the shell
    // unless an external command is running, and a negative level ends it whatever runs. Loops are
    // left before the next test, so this holds in interactive shells and subshells too.
    if (level < 2)
        leave_all_loops();
    if (shell_interactive() || exec_state.subshell_depth > 0)
        return;
    if (level < 0 || (level == 0 && exec_state.running_kind != kind_external))
        end_after_error();
}

}  // namespace

// Gives "" rather than null for a number outside the table, so the result can be appended
// unchecked.
const char* shell_error_message(int error)
{
    return error > 0 && error <= shell_error_count ? shell_error_table[error] : "";
}

bool shell_interactive() { return option_on(option_interactive); }

void report_shell_error(const char* command, const char* argument, int error, int level)
{
    // A bad substitution that follows a read-only or unset parameter error stays silent, since the
    // cause was already reported. Silence covers the text alone: the error is still recorded and
    // its level applied.
    bool quiet = error <= 0 || error > shell_error_count ||
                 (error == shell_error_bad_substitution &&
                  (exec_state.last_reported_error == shell_error_read_only ||
                   exec_state.last_reported_error == shell_error_parameter_not_set));
    if (!quiet) {
        std::string line;
        if (!shell_interactive()) {
            const char* name = positional_parameter(0);
            if (name && *name)
                format_string(line, "%k: ", name);
            const char* lineno = get_variable("LINENO");
            long number = lineno ? std::strtol(lineno, nullptr, 10) : 0;
            if (number > 0) {
                std::string part;
                format_string(part, "%ld: ", number);
                line += part;
            }
        }
        std::string part;
        if (command && *command) {
            format_string(part, "%k: ", command);
            line += part;
        }
        // Only a null argument is left out; an empty one still gets its place, unlike an empty
        // command.
        if (argument) {
            format_string(part, "%a: ", argument);
            line += part;
        }
        line += shell_error_message(error);
        line += '\n';
        // Output already buffered goes out first, so the message appears after it where both
        // streams share a target.
        stream_flush(stream_stdout);
        stream_write(line.data(), line.size(), stream_stderr);
        stream_flush(stream_stderr);
    }
    // Must come after the quiet test, which compares with the previous error.
    if (error > 0)
        exec_state.last_reported_error = error;
    apply_level(level);
}

void write_system_error(const char* command, const char* argument, int error)
{
    std::string line, part;
    const char* name = command && *command ? command : nullptr;
    // Without a command the message is headed by $0, or by the program's own name if that is empty
    // too.
    if (!name) {
        const char* zero = positional_parameter(0);
        name = zero && *zero ? zero : program_name.c_str();
    }
    format_string(line, "%k: ", name);
    if (argument) {
        format_string(part, "%a: ", argument);
        line += part;
    }
    line += error_text(map_host_error(error));
    line += '\n';
    stream_flush(stream_stdout);
    stream_write(line.data(), line.size(), stream_stderr);
    stream_flush(stream_stderr);
}

void report_system_error(const char* command, const char* argument, int error)
{
    // -1 stands for the current errno; any other negative value returns with nothing written and
    // the loops kept.
    if (error == -1)
        error = errno;
    if (error < 0)
        return;
    write_system_error(command, argument, error);
    // Cleared so that a later report reading errno does not repeat this failure.
    errno = 0;
    leave_all_loops();
    // The same rule as level 0 in apply_level.
    if (!shell_interactive() && exec_state.subshell_depth == 0 && exec_state.running_kind != kind_external)
        end_after_error();
}
