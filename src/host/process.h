// Programs on the host: the system's execute-with-exit-code service.
//
// Provides:
//  - starting a host executable and waiting for it: the exit code, or
//    128 + n when signal n ended it; a stopped child is continued;
//  - replacing the process by a program (`exec`);
//  - the argument conversion: CP932 to UTF-8, and a word that is a DOS path
//    to the host path it names;
//  - the process identity (and whether another process of this host still
//    runs, and the host's name), the shell's own signals (a handler that only
//    records the signal), and the end of the process by a signal.
//
// The child gets the terminal in the state found at start, default signal
// dispositions, an empty signal mask, the host working directory (which
// follows the current drive's directory), and only the standard three
// handles.  While the program runs the interrupt and quit keys do nothing to
// this process.
#pragma once
#include <string>
#include <vector>

namespace host {

// Starts PROGRAM (a DOS path in CP932) with ARGUMENTS (arguments[0] is the
// program's name as the command gave it; all CP932, converted here) and the
// environment ENVIRONMENT ("NAME=value" in host form).  Returns 0 with
// *status set to the program's status, or -1 with errno when it could not be
// started: ENOENT (no such file), EACCES (not executable), ENOEXEC (the
// system refuses the file's format: a script without an interpreter line),
// E2BIG, ENOMEM.  *signal_number (when given) is the signal that ended the
// program, 0 when it exited.
int run_program(const char* program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, int* status, int* signal_number = nullptr);

// Runs BODY(DATA) in a child process of this program whose standard output
// is the writing end of a new pipe; *read_handle gets the reading end.  The
// child ends with BODY's result and does no exit work of the parent's (its
// buffers are BODY's to flush).  The child's id, or -1 with errno.
long start_output_child(int (*body)(void* data), void* data, int* read_handle);
// Waits for a child of start_output_child: its exit code, or 128 + n when
// signal n ended it.
int wait_output_child(long child);
// Ends a child of start_output_child and every program it started (the
// child leads a process group of its own); wait_output_child still reaps it.
void stop_output_child(long child);
// Waits up to TIMEOUT_MS for HANDLE to have bytes (or its end) to read:
// 1, 0 when the time ran out, -1 on an error or a signal.
int wait_readable(int handle, int timeout_ms);
// Makes a read of HANDLE return at once with EAGAIN when nothing is there
// (ON), or wait again.  0 or -1.
int set_nonblocking(int handle, bool on);

// Replaces the process by PROGRAM; returns only on failure (-1, errno as
// above).
int replace_process(const char* program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment);

// The same with this program's own executable (a new shell for a script):
// ARGUMENTS[0] is the name it is started under.
int run_own_program(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                    int* status, int* signal_number = nullptr);
int replace_by_own_program(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);

// Programs that run at the same time as the shell (the stages of a
// pipeline): started as run_program starts them, but not waited for.  0
// with *child set, or -1 with errno as above.  OWN: this program's own
// executable instead of PROGRAM.
int start_program(const char* program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, long* child, bool own = false);
// Waits for a program that start_program started: its status as
// run_program gives it.  The interrupt and quit keys do nothing to this
// process while it waits.
void wait_program(long child, int* status, int* signal_number = nullptr);
// A pipe: ends[0] reads what ends[1] writes.  Both numbered 10 or above and
// closed by every exec (a started program gets them only as a standard
// handle).  0 or -1.
int make_pipe(int ends[2]);
// Whether a write to a pipe nobody reads fails (with EPIPE) instead of
// ending the process: on while the shell itself writes into a pipeline.
void set_broken_pipe_fails(bool on);

// The form an argument word takes for a host program: CP932 converted to
// UTF-8; a word beginning with a drive letter and a colon, or with "\",
// ".\" or "..\", or holding a "\" after an existing first component, becomes
// the host path it names: relative to the working directory when the word is
// relative ("sub\f" is "sub/f", "..\x" is "../x"), from the root otherwise.
// Any other word passes as typed.
std::string host_argument(const std::string& word);

// Whether a DOS path names a regular file the host would execute (execute
// permission for this process).
bool is_host_executable(const char* path);

long process_id();
// Whether process ID is running on this host: a process of another user
// counts as running; an id of 0 or below names none.
bool process_exists(long id);
// This host's name as the system reports it ("" when it has none).
std::string host_name();

// The room a started program's arguments may take, in bytes: the host's
// limit (ARG_MAX) less what the environment takes and a margin, each
// argument counting its bytes, its terminator and its pointer.
long command_line_limit();

// A duplicate of HANDLE numbered MINIMUM or above, closed by every exec: the
// shell keeps its saved handles there, out of the way of the numbers that
// commands name (3>file, exec 4<&-).  The new handle or -1.
int duplicate_above(int handle, int minimum = 10);

// ---- signals -------------------------------------------------------------

// Installs the recording handler for signal N, or the default action, or
// ignores it.  The first change of a signal keeps the action that was in
// place before, which restore_signal_disposition puts back.  0 or -1
// (EINVAL).
enum signal_disposition : int { signal_default = 0, signal_ignore = 1, signal_record = 2 };
int set_signal_disposition(int number, signal_disposition disposition);
int restore_signal_disposition(int number);
// Every other change of a signal's action in this program comes here:
// HANDLER (a function, which stays installed and after which an interrupted
// system call goes on, or SIG_DFL or SIG_IGN) for signal N.  A started
// program gets every signal at its default; knowing which were changed
// lets the start put back only those.  Safe inside a signal handler.  0 or
// -1 (EINVAL).
int set_signal_handler(int number, void (*handler)(int));
// Whether signal N was recorded since the last take (cleared by the take).
bool take_signal(int number);
// Any recorded signal not yet taken.
bool signal_waiting();
// The highest signal number of the host.
int signal_limit();
// Holds back (true) or lets through (false) the signals that end or stop the
// program from outside (interrupt, quit, hang-up, termination), so that a
// few writes that belong together are all made or none; a signal that came
// meanwhile is delivered when they are let through.  Calls nest.
void defer_stop_signals(bool defer);

// Memory freed at the top of the heap is kept for the next allocation up
// to a few MiB, rather than given back to the host after each free: a
// value built and dropped over and over costs no system call each time.
void keep_freed_memory();

// The size the process's stack may grow to, in bytes (its soft limit; 8 MiB
// when the host sets none).
unsigned long stack_size_limit();
// Waits until HANDLE has something for a read (data, its end, or an error
// the read will report) or a signal comes: 1 ready, -1 with errno EINTR
// when a signal interrupted the wait or a recorded one was already waiting
// (none is missed between the look and the wait), -1 with the host's error
// otherwise.  A handle the host does not know counts as ready.
int wait_for_input(int handle);
// Restores the default action of N and sends it again, so the process ends
// as the signal's default does.
[[noreturn]] void die_of_signal(int number);

}  // namespace host
