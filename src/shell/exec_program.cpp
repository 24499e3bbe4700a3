// External commands: the program search's result run with the exported
// variables (waited for, or left running beside the shell for a pipeline),
// batch files through the command interpreter, scripts of this shell as a
// new shell, drive changes, `exec`.
#include <cerrno>
#include <cstring>

#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/paths.h"
#include "fs/stream.h"
#include "host/process.h"
#include "shell/exec_internal.h"
#include "shell/options.h"
#include "variables/variables.h"

namespace {

bool names_a_path(const char* word)
{
    return std::strchr(word, '\\') || std::strchr(word, '/') || has_drive_prefix(word);
}

// The extension of a found program that the search appended (".COM").
std::string appended_extension(const std::string& path)
{
    std::size_t dot = path.find_last_of('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

// A script of this shell run as a command (no interpreter line, or a batch
// file with no interpreter set): a new shell, a child process of this
// program reading the file, sees only the exported variables.  The name as
// typed stays when it holds a path, for $0.
int start_new_shell(const std::string& path, std::vector<std::string>& words, long* child)
{
    std::vector<std::string> vector{"vezu", names_a_path(words[0].c_str()) ? words[0] : path};
    vector.insert(vector.end(), words.begin() + 1, words.end());
    std::vector<std::string> environment = program_environment();
    int status = 0, signal_number = 0;
    int started = child ? host::start_program(nullptr, vector, environment, child, true)
                        : host::run_own_program(vector, environment, &status, &signal_number);
    if (started < 0) {
        report_system_error(words[0].c_str(), nullptr);
        return 126;
    }
    if (signal_number == 2)
        note_interrupt();
    return status;
}

// Returned by start_program for an unchecked result whose file is no longer
// the program the search found: nothing was started or reported.
constexpr int search_again = -1;

// Starts the program at PATH with WORDS: without CHILD waits and gives its
// status; with CHILD gives 0 and the running program in *CHILD.  A failure
// to start is reported and its status given, unless FOUND (the search's
// result for NAME, unchecked) turns out to be out of date: search_again.
int start_program(const std::string& path, std::vector<std::string>& words, long* child = nullptr,
                  const search_result* found = nullptr, const char* name = nullptr)
{
    sync_standard_streams();
    stream_flush(stream_stderr);
    int status = 0, signal_number = 0;
    const std::vector<std::string>& environment = program_environment();
    int started = child ? host::start_program(path.c_str(), words, environment, child)
                        : host::run_program(path.c_str(), words, environment, &status, &signal_number);
    if (started == 0) {
        if (signal_number == 2)
            note_interrupt();
        return status;
    }
    if (found) {
        int error = errno;
        if (!still_found(name, *found))
            return search_again;
        errno = error;
    }
    switch (errno) {
    case ENOENT:
        report_shell_error(words[0].c_str(), nullptr, shell_error_command_not_found, 1);
        return 127;
    case ENOEXEC:
        return start_new_shell(path, words, child);
    case EACCES:
        report_shell_error(words[0].c_str(), nullptr, shell_error_cannot_execute, 1);
        return 126;
    default:
        report_system_error(words[0].c_str(), nullptr);
        return 126;
    }
}

// A batch file: through QV_COMSPEC or COMSPEC with "/C", else as a script
// of this shell.
int start_batch(const std::string& path, std::vector<std::string>& words, long* child = nullptr)
{
    const char* interpreter = batch_interpreter();
    if (!interpreter)
        return start_new_shell(path, words, child);
    search_result found = search_program(interpreter);
    if (found.flags & search_not_found) {
        report_shell_error(interpreter, nullptr, shell_error_command_not_found, 1);
        return 127;
    }
    std::vector<std::string> vector{interpreter, "/C", path};
    vector.insert(vector.end(), words.begin() + 1, words.end());
    return start_program(found.path, vector, child);
}

// Searches and starts an external command (waiting unless CHILD is given).
int external_command(std::vector<std::string>& words, long* child)
{
    const char* name = words[0].c_str();
    if (option_on(option_restricted) && names_a_path(name)) {
        report_shell_error(name, nullptr, shell_error_restricted, 2);
        return 1;
    }
    // A remembered program is started without a look at its file first; if
    // the start fails because the file is gone, the search is made again.
    std::string typed = name;
    for (bool for_start : {true, false}) {
        search_result found = search_program(typed.c_str(), nullptr, for_start);
        if (found.flags & search_not_found) {
            report_shell_error(typed.c_str(), nullptr, shell_error_command_not_found, 1);
            return 127;
        }
        if (found.entry)
            ++found.entry->hits;
        words[0] = typed;
        if (found.flags & search_extension_added)
            words[0] += appended_extension(found.path);
        if (found.flags & search_batch)
            return start_batch(found.path, words, child);
        int status = start_program(found.path, words, child, found.flags & search_unchecked ? &found : nullptr,
                                   typed.c_str());
        if (status != search_again)
            return status;
    }
    return 127;  // not reached: the second search checks what it finds
}

}  // namespace

int run_external(std::vector<std::string>& words) { return external_command(words, nullptr); }

int launch_external(std::vector<std::string>& words, long* child)
{
    *child = -1;
    int status = external_command(words, child);
    if (status != 0)
        *child = -1;
    return status;
}

int wait_external(long child)
{
    int status = 0, signal_number = 0;
    host::wait_program(child, &status, &signal_number);
    if (signal_number == 2)
        note_interrupt();
    return status;
}

int run_change_drive(const char* word)
{
    if (change_to_drive(static_cast<unsigned char>(word[0])) < 0) {
        report_shell_error(word, nullptr, shell_error_invalid_drive, 2);
        return 1;
    }
    return 0;
}

int builtin_exec(int argc, char** argv)
{
    if (argc < 2) {
        keep_redirections = true;
        return 0;
    }
    if (option_on(option_restricted)) {
        report_shell_error(argv[0], nullptr, shell_error_restricted, 2);
        return 1;
    }
    std::vector<std::string> words(argv + 1, argv + argc);
    search_result found = search_program(words[0].c_str());
    if (found.flags & search_not_found) {
        report_shell_error(words[0].c_str(), nullptr, shell_error_command_not_found, 1);
        return 127;
    }
    if (found.flags & search_extension_added)
        words[0] += appended_extension(found.path);
    // Inside a subshell scope, a pipeline stage or a command substitution
    // the process is still the whole shell and the stage's input and output
    // are temporary files the shell must read and remove: the program runs
    // as a child and its status ends the scope, as `exit` would.
    if (exec_state.subshell_depth > 0 || pipe_depth() > 0 || exec_state.stage_depth > 0) {
        int status = found.flags & search_batch ? start_batch(found.path, words)
                                                : start_program(found.path, words);
        shell_exit(status);
        return status;
    }
    sync_standard_streams();
    stream_flush(stream_stderr);
    std::vector<std::string> environment = program_environment();
    shell_cleanup();
    host::replace_process(found.path.c_str(), words, environment);
    if (errno == ENOEXEC) {
        std::vector<std::string> vector{"vezu", names_a_path(words[0].c_str()) ? words[0] : found.path};
        vector.insert(vector.end(), words.begin() + 1, words.end());
        host::replace_by_own_program(vector, environment);
    }
    if (errno == EACCES)
        report_shell_error(words[0].c_str(), nullptr, shell_error_cannot_execute, 1);
    else
        report_system_error(words[0].c_str(), nullptr);
    return 126;
}
