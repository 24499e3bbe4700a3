// Programs on the host: fork and exec with the exit code, the argument
// conversion, and the shell's signals.
//
// Choices made for the host:
//  - Programs start through vfork and execve (no copy of this process's
//    memory is made, which matters for a shell that starts many), with every
//    signal back at its default, an empty mask and every handle above 2
//    closed.  Every change of a signal's action goes through change_action,
//    which keeps the set of signals away from their default, so the child
//    puts back just those rather than asking about each of the 64.  A failure to start comes back as its error, so the
//    caller tells "no such file" (127) from "not executable" (126) and from
//    a file the kernel refuses as a format it does not know (ENOEXEC: the
//    shell then runs it as one of its own scripts; /bin/sh is never asked).
//  - `exec` marks the handles above 2 close-on-exec all at once (close_range
//    where the kernel has it, else by walking /proc/self/fd).
//  - While the child runs, SIGINT and SIGQUIT are ignored here: the
//    terminal's keys reach the program only.  The console goes back to the
//    state found at start for the child and to raw mode afterwards when it
//    was raw.
//  - The recording handler only sets a flag per signal; whoever runs
//    commands takes the flags at its safe points.
#include "host/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "host/codeset.h"
#include "host/console.h"
#include "host/drives.h"
#include "host/files.h"

namespace host {

namespace {

constexpr int max_signal = 65;
volatile sig_atomic_t recorded[max_signal];
volatile sig_atomic_t any_recorded = 0;
struct sigaction saved_actions[max_signal];
bool action_saved[max_signal];

// The signals whose action is not the default: set by change_action (which
// may run inside a signal handler), and once, before the first program
// starts, from the actions found in place (ignored when this program
// started, set before anything here ran).
volatile sig_atomic_t away_from_default[max_signal];
bool found_actions_read = false;

int change_action(int number, const struct sigaction* action, struct sigaction* previous)
{
    if (::sigaction(number, action, previous) < 0)
        return -1;
    if (action && number > 0 && number < max_signal)
        away_from_default[number] = action->sa_handler != SIG_DFL;
    return 0;
}

void read_found_actions()
{
    if (found_actions_read)
        return;
    found_actions_read = true;
    for (int n = 1; n < NSIG && n < max_signal; ++n) {
        struct sigaction current {};
        if (n != SIGKILL && n != SIGSTOP && ::sigaction(n, nullptr, &current) == 0)
            away_from_default[n] = current.sa_handler != SIG_DFL;
    }
}

void record_signal(int number)
{
    if (number > 0 && number < max_signal)
        recorded[number] = 1;
    any_recorded = 1;
}

bool lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The offset of the first "\" that is not the second byte of a double-byte
// character, or npos.
std::size_t first_backslash(const std::string& word)
{
    for (std::size_t i = 0; i < word.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (lead_byte(c) && i + 1 < word.size())
            ++i;
        else if (c == '\\')
            return i;
    }
    return std::string::npos;
}

bool looks_like_dos_path(const std::string& word)
{
    if (word.size() >= 2 && word[1] == ':' &&
        ((word[0] >= 'a' && word[0] <= 'z') || (word[0] >= 'A' && word[0] <= 'Z')))
        return true;
    if (word[0] == '\\' || word.rfind(".\\", 0) == 0 || word.rfind("..\\", 0) == 0)
        return true;
    std::size_t separator = first_backslash(word);
    if (separator == std::string::npos || separator == 0)
        return false;
    std::string first = word.substr(0, separator), ignored;
    return dos_to_host_path(first.c_str(), ignored, resolve_existing) == 1;
}

// Every handle above the standard three is closed by the exec.
void close_other_handles_on_exec()
{
#ifdef SYS_close_range
    constexpr unsigned close_range_cloexec = 1u << 2;
    if (syscall(SYS_close_range, 3u, ~0u, close_range_cloexec) == 0)
        return;
#endif
    if (DIR* dir = opendir("/proc/self/fd")) {
        int own = dirfd(dir);
        while (dirent* entry = readdir(dir)) {
            int fd = std::atoi(entry->d_name);
            if (fd > 2 && fd != own)
                fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        closedir(dir);
        return;
    }
    long limit = sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < limit && fd < 65536; ++fd)
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

// The host forms of a program's name, arguments and environment, kept alive
// for the exec.
struct exec_vectors {
    std::string path;
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

// This program's own executable.
int own_executable(std::string& path)
{
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        errno = ENOENT;
        return -1;
    }
    path.assign(buffer, static_cast<std::size_t>(n));
    return 0;
}

// PROGRAM null: this program's own executable.
int prepare(const char* program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, exec_vectors& out)
{
    if (!program) {
        if (own_executable(out.path) < 0)
            return -1;
    } else if (dos_to_host_path(program, out.path, resolve_existing) != 1) {
        errno = ENOENT;
        return -1;
    }
    out.arguments.reserve(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i)
        // This program itself takes its arguments in DOS form.
        out.arguments.push_back(i == 0 || !program ? to_utf8(arguments[i], true) : host_argument(arguments[i]));
    if (out.arguments.empty())
        out.arguments.push_back(out.path);
    for (std::string& a : out.arguments)
        out.argv.push_back(a.data());
    out.argv.push_back(nullptr);
    for (const std::string& e : environment)
        out.envp.push_back(const_cast<char*>(e.c_str()));
    out.envp.push_back(nullptr);
    return 0;
}

// Waits for the child: its exit code, or 128 + n for signal n.  A stopped
// child is continued.
int wait_for(pid_t pid, int* signal_number)
{
    *signal_number = 0;
    for (;;) {
        int raw = 0;
        pid_t got = waitpid(pid, &raw, WUNTRACED);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return 127;
        }
        if (WIFSTOPPED(raw)) {
            kill(pid, SIGCONT);
            continue;
        }
        if (WIFEXITED(raw))
            return WEXITSTATUS(raw);
        if (WIFSIGNALED(raw)) {
            *signal_number = WTERMSIG(raw);
            return 128 + WTERMSIG(raw);
        }
    }
}

// Ignores the terminal's signals while a program runs; puts them back after.
struct keys_ignored {
    struct sigaction saved_int {}, saved_quit {};
    keys_ignored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        change_action(SIGINT, &ignore, &saved_int);
        change_action(SIGQUIT, &ignore, &saved_quit);
    }
    ~keys_ignored()
    {
        change_action(SIGINT, &saved_int, nullptr);
        change_action(SIGQUIT, &saved_quit, nullptr);
    }
};

// Set in the child of start_output_child: the console stays as its parent
// keeps it (the terminal is shared; the parent reads keys from it meanwhile).
bool console_not_ours = false;

// The console in the state found at start while a program runs.
struct console_handed_over {
    int raw = 0;
    console_handed_over()
    {
        if (!console_not_ours && console_handle() >= 0 && (raw = console_raw()) != 0)
            console_set_raw(0);
    }
    ~console_handed_over()
    {
        if (raw)
            console_set_raw(raw);
    }
};

}  // namespace

namespace {

// The host form of a relative DOS path stays relative, so that a program
// that records the names it is given (an archiver, ls) sees "sub/f" for
// "sub\f" and "../x" for "..\x", not the whole path from the host's root.
// `host_path` is the word's absolute host form; the result is empty when the
// word is not relative or its host form does not lie below the directory it
// starts from (a drive root's "..", a link on the way), so that the
// absolute form is used.
std::string relative_host_form(const std::string& word, const std::string& host_path)
{
    if (word.size() >= 2 && word[1] == ':')
        return {};
    if (word[0] == '\\' || word[0] == '/')
        return {};
    std::size_t start = 0;
    std::string prefix;
    if (word.rfind(".\\", 0) == 0 || word.rfind("./", 0) == 0) {
        start = 2;
        prefix = "./";
    } else {
        while (word.compare(start, 3, "..\\") == 0 || word.compare(start, 3, "../") == 0) {
            start += 3;
            prefix += "../";
        }
    }
    std::string base_dos = start ? word.substr(0, start) : std::string(".");
    std::string base;
    if (dos_to_host_path(base_dos.c_str(), base, resolve_existing) != 1)
        return {};
    if (host_path == base)
        return prefix.empty() ? std::string(".") : prefix;
    std::string below = base == "/" ? base : base + "/";
    if (host_path.compare(0, below.size(), below) != 0)
        return {};
    std::string relative = prefix + host_path.substr(below.size());
    char last = word.back();
    if ((last == '\\' || last == '/') && relative.back() != '/')
        relative += '/';
    return relative;
}

}  // namespace

std::string host_argument(const std::string& word)
{
    if (!word.empty() && looks_like_dos_path(word)) {
        std::string host_path;
        if (dos_to_host_path(word.c_str(), host_path, resolve_new) >= 0) {
            std::string relative = relative_host_form(word, host_path);
            return relative.empty() ? host_path : relative;
        }
    }
    return to_utf8(word, true);
}

bool is_host_executable(const char* path)
{
    std::string host_path;
    if (dos_to_host_path(path, host_path, resolve_existing) != 1)
        return false;
    struct stat st;
    if (::stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ::access(host_path.c_str(), X_OK) == 0;
}

namespace {

// The child's work between vfork and execve: only system calls, on data
// made ready before the vfork (the child shares this process's memory).
// ERROR receives the reason the program could not be started.
// Set by a child that found no close_range in the kernel: the children
// after it close the handles one by one up to the limit.
volatile bool no_close_range = false;

[[noreturn]] void start_in_child(const exec_vectors& vectors, const int* reset, int reset_count, long handle_limit,
                                 volatile int* error)
{
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (int i = 0; i < reset_count; ++i)
        ::sigaction(reset[i], &default_action, nullptr);
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    bool closed = false;
#ifdef SYS_close_range
    closed = !no_close_range && ::syscall(SYS_close_range, 3u, ~0u, 0u) == 0;
#endif
    if (!closed) {
        no_close_range = true;
        for (long fd = 3; fd < handle_limit; ++fd)
            ::close(static_cast<int>(fd));
    }
    ::execve(vectors.path.c_str(), vectors.argv.data(), vectors.envp.data());
    *error = errno;
    ::_exit(127);
}

// Starts the prepared program: 0 with *pid, or -1 with errno.  Every
// signal is blocked across the vfork, so no handler of this process runs
// in the child before its actions are back at their defaults.
int spawn(exec_vectors& vectors, pid_t* pid)
{
    read_found_actions();
    int reset[max_signal];
    int reset_count = 0;
    for (int n = 1; n < max_signal; ++n)
        if (away_from_default[n])
            reset[reset_count++] = n;
    long handle_limit = 65536;
    if (no_close_range) {
        long limit = sysconf(_SC_OPEN_MAX);
        handle_limit = limit > 0 && limit < handle_limit ? limit : handle_limit;
    }
    sigset_t all, previous;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &previous);
    volatile int start_error = 0;
    pid_t child = ::vfork();
    if (child == 0)
        start_in_child(vectors, reset, reset_count, handle_limit, &start_error);
    int vfork_error = errno;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (child < 0) {
        errno = vfork_error;
        return -1;
    }
    if (start_error != 0) {
        int ignored = 0;
        while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
        }
        errno = start_error;
        return -1;
    }
    *pid = child;
    return 0;
}

int run_prepared(exec_vectors& vectors, int* status, int* signal_number)
{
    console_handed_over console;
    keys_ignored keys;
    pid_t pid = 0;
    if (spawn(vectors, &pid) < 0)
        return -1;
    int ended_by = 0;
    *status = wait_for(pid, &ended_by);
    if (signal_number)
        *signal_number = ended_by;
    return 0;
}

int replace_prepared(exec_vectors& vectors)
{
    console_record_keys();
    if (console_handle() >= 0)
        console_restore();
    close_other_handles_on_exec();
    sigset_t empty;
    sigemptyset(&empty);
    sigprocmask(SIG_SETMASK, &empty, nullptr);
    for (int n = 1; n < NSIG; ++n) {
        struct sigaction current {};
        if (sigaction(n, nullptr, &current) == 0 && current.sa_handler == record_signal) {
            struct sigaction default_action {};
            default_action.sa_handler = SIG_DFL;
            sigemptyset(&default_action.sa_mask);
            change_action(n, &default_action, nullptr);
        }
    }
    execve(vectors.path.c_str(), vectors.argv.data(), vectors.envp.data());
    return -1;
}

}  // namespace

int run_program(const char* program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, int* status, int* signal_number)
{
    exec_vectors vectors;
    if (prepare(program, arguments, environment, vectors) < 0)
        return -1;
    return run_prepared(vectors, status, signal_number);
}

int replace_process(const char* program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment)
{
    exec_vectors vectors;
    if (prepare(program, arguments, environment, vectors) < 0)
        return -1;
    return replace_prepared(vectors);
}

int run_own_program(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                    int* status, int* signal_number)
{
    exec_vectors vectors;
    if (prepare(nullptr, arguments, environment, vectors) < 0)
        return -1;
    return run_prepared(vectors, status, signal_number);
}

int replace_by_own_program(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    exec_vectors vectors;
    if (prepare(nullptr, arguments, environment, vectors) < 0)
        return -1;
    return replace_prepared(vectors);
}

int start_program(const char* program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, long* child, bool own)
{
    exec_vectors vectors;
    if (prepare(own ? nullptr : program, arguments, environment, vectors) < 0)
        return -1;
    pid_t pid = 0;
    if (spawn(vectors, &pid) < 0)
        return -1;
    *child = static_cast<long>(pid);
    return 0;
}

void wait_program(long child, int* status, int* signal_number)
{
    keys_ignored keys;
    int ended_by = 0;
    *status = wait_for(static_cast<pid_t>(child), &ended_by);
    if (signal_number)
        *signal_number = ended_by;
}

int make_pipe(int ends[2])
{
    int raw[2];
    if (::pipe2(raw, O_CLOEXEC) < 0)
        return -1;
    for (int i = 0; i < 2; ++i) {
        ends[i] = duplicate_above(raw[i]);
        ::close(raw[i]);
    }
    if (ends[0] < 0 || ends[1] < 0) {
        int error = errno;
        for (int i = 0; i < 2; ++i)
            if (ends[i] >= 0)
                ::close(ends[i]);
        errno = error;
        return -1;
    }
    return 0;
}

void set_broken_pipe_fails(bool on)
{
    // A trap of the shell's on the signal stays as it is.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == record_signal)
        return;
    if (on)
        set_signal_disposition(SIGPIPE, signal_ignore);
    else
        restore_signal_disposition(SIGPIPE);
}

long process_id() { return static_cast<long>(getpid()); }

bool process_exists(long id)
{
    if (id <= 0 || static_cast<long>(static_cast<pid_t>(id)) != id)
        return false;
    int saved = errno;
    // No signal is sent; EPERM means the process is there, only not ours.
    bool exists = kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
    errno = saved;
    return exists;
}

std::string host_name()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) < 0)
        return {};
    return name;
}

long command_line_limit()
{
    long limit = sysconf(_SC_ARG_MAX);
    if (limit <= 0)
        limit = 128 * 1024;
    for (char** e = environ; e && *e; ++e)
        limit -= static_cast<long>(std::strlen(*e) + 1 + sizeof(char*));
    return limit - 4096;
}

long start_output_child(int (*body)(void* data), void* data, int* read_handle)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0) {
        int error = errno;
        close(ends[0]);
        close(ends[1]);
        errno = error;
        return -1;
    }
    if (pid == 0) {
        setpgid(0, 0);
        console_not_ours = true;
        close(ends[0]);
        if (dup2(ends[1], 1) < 0)
            _exit(126);
        close(ends[1]);
        _exit(body(data) & 0xFF);
    }
    setpgid(pid, pid);  // also here: the group exists before either side goes on
    close(ends[1]);
    *read_handle = ends[0];
    return static_cast<long>(pid);
}

void stop_output_child(long child)
{
    if (child <= 0)
        return;
    if (kill(-static_cast<pid_t>(child), SIGTERM) < 0)
        kill(static_cast<pid_t>(child), SIGTERM);
}

int set_nonblocking(int handle, bool on)
{
    int flags = fcntl(handle, F_GETFL);
    if (flags < 0)
        return -1;
    return fcntl(handle, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

int wait_readable(int handle, int timeout_ms)
{
    struct pollfd p {};
    p.fd = handle;
    p.events = POLLIN;
    int n = poll(&p, 1, timeout_ms);
    return n < 0 ? -1 : n > 0 ? 1 : 0;
}

int wait_output_child(long child)
{
    int ended_by = 0;
    return wait_for(static_cast<pid_t>(child), &ended_by);
}

int duplicate_above(int handle, int minimum) { return fcntl(handle, F_DUPFD_CLOEXEC, minimum); }

int set_signal_disposition(int number, signal_disposition disposition)
{
    if (number <= 0 || number >= NSIG || number >= max_signal || number == SIGKILL || number == SIGSTOP) {
        errno = EINVAL;
        return -1;
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = disposition == signal_record ? record_signal
                        : disposition == signal_ignore ? SIG_IGN
                                                       : SIG_DFL;
    struct sigaction previous {};
    if (change_action(number, &action, &previous) < 0)
        return -1;
    if (!action_saved[number]) {
        saved_actions[number] = previous;
        action_saved[number] = true;
    }
    return 0;
}

int restore_signal_disposition(int number)
{
    if (number <= 0 || number >= max_signal || number >= NSIG) {
        errno = EINVAL;
        return -1;
    }
    if (!action_saved[number])
        return 0;
    action_saved[number] = false;
    return change_action(number, &saved_actions[number], nullptr);
}

bool take_signal(int number)
{
    if (number <= 0 || number >= max_signal || !recorded[number])
        return false;
    recorded[number] = 0;
    return true;
}

bool signal_waiting()
{
    if (!any_recorded)
        return false;
    any_recorded = 0;
    for (int n = 1; n < max_signal; ++n)
        if (recorded[n]) {
            any_recorded = 1;
            return true;
        }
    return false;
}

int wait_for_input(int handle)
{
    // Signals stay blocked from the look at the flags until the wait takes
    // the old mask, so one that comes in between still ends the wait.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    if (signal_waiting()) {
        sigprocmask(SIG_SETMASK, &old, nullptr);
        errno = EINTR;
        return -1;
    }
    pollfd p = {handle, POLLIN, 0};
    int n = ::ppoll(&p, 1, nullptr, &old);
    int error = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (n < 0) {
        errno = error;
        return -1;
    }
    return 1;
}

int set_signal_handler(int number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = handler == SIG_DFL || handler == SIG_IGN ? 0 : SA_RESTART;
    return change_action(number, &action, nullptr);
}

int signal_limit() { return NSIG - 1 < max_signal - 1 ? NSIG - 1 : max_signal - 1; }

void keep_freed_memory() { ::mallopt(M_TRIM_THRESHOLD, 4 << 20); }

unsigned long stack_size_limit()
{
    constexpr unsigned long fallback = 8ul << 20;
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) < 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur < (64ul << 10))
        return fallback;
    return static_cast<unsigned long>(limit.rlim_cur);
}

void die_of_signal(int number)
{
    set_signal_handler(number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::kill(getpid(), number);
    _exit(128 + number);
}

namespace {
int deferral_depth = 0;
sigset_t mask_before;
}  // namespace

void defer_stop_signals(bool defer)
{
    if (defer && deferral_depth++ == 0) {
        sigset_t stop;
        sigemptyset(&stop);
        for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM})
            sigaddset(&stop, s);
        sigprocmask(SIG_BLOCK, &stop, &mask_before);
    } else if (!defer && deferral_depth > 0 && --deferral_depth == 0) {
        sigprocmask(SIG_SETMASK, &mask_before, nullptr);
    }
}

}  // namespace host
