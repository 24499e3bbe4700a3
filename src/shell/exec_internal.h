// What the execution files share among themselves.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "shell/exec.h"
#include "shell/expand/expand.h"
#include "shell/syntax.h"

// ---- emulated pipes and redirections (exec_io.cpp) ------------------------

struct pipe_entry {
    std::string path;            // the temporary file
    int key = -1;                // duplicate of handle 1 from before the pipe
    int fed_handle = -1;         // the handle the reading side reads from (-1: none)
    int saved_fed = -1;          // what the fed handle was before
    bool fed_was_closed = false;
    int reader = -1;             // the file opened for reading when no handle is fed
    text_stream* stream = nullptr;
    int status = 0;              // the writing side's exit status
};

// Opens a pipe for handle 1: 0, or -1 (reported) when the temporary file
// cannot be made.
int open_pipe();
// Switches the newest pipe to reading: handle 1 back, the file fed to
// `feed` (or opened for the caller when -1).  0 or -1.
int switch_pipe_to_reading(int feed, int status);
// Closes pipes down to `depth` open; the last status stored.
int close_pipes_to(std::size_t depth);
std::size_t pipe_depth();
void close_all_pipes();
pipe_entry* newest_pipe();

// Redirections in force for one command; undone in reverse order.
struct redirect_undo {
    int handle = -1;
    int saved = -1;            // duplicate of the previous target; -1 when it was closed
    std::string copy_back;     // raw drive output: the temporary file to copy to `raw_target`
    std::string raw_target;
    int raw_flags = 0;         // how the target is opened for the copy
    bool raw_created = false;  // the redirection made the target
    std::string temp_file;     // a temporary file removed when undone
};

// Applies the redirections of a command; 0, or -1 after the failure was
// reported (what was applied is undone then).  `command` names the command
// in reports.
int apply_redirections(const std::vector<redirect_entry>& redirections, std::vector<redirect_undo>& undo,
                       const char* command);
// Undoes them; -1 when the output of a raw drive's target did not reach it
// (reported), which fails the command.
int undo_redirections(std::vector<redirect_undo>& undo);
// Keeps the redirections of an `exec` in force: their saved copies are
// closed, and a raw drive's output copy stays open until no handle refers
// to it any more.  -1 when a copy replaced now did not reach its target
// (reported).
int keep_redirections_in_force(std::vector<redirect_undo>& undo);
// Writes every kept copy to its target (the shell's end); -1 when one did
// not get there whole (reported).
int finish_all_kept_copies();
// A subshell scope of DEPTH ends: the handles an `exec` replaced inside it
// are put back, and a kept copy onto an image drive that no handle refers
// to any more is written out; -1 when one did not reach its target.
int restore_scope_handles(int depth);
// Writes out the standard output stream and drops what the standard input
// stream read ahead, before a standard handle changes.
void sync_standard_streams();
// Writes out the standard output stream; what cannot be written is dropped.
void flush_standard_output();

// Command substitution (the expansion's callback).
int command_output(const char* text, int length, std::string& output);

// A new empty file in the shell's temporary directory, open for `access`
// (fs::o_wronly or fs::o_rdwr): the handle, or -1.  Removed with
// remove_shell_temp_file (or with the directory at the shell's exit).
int make_shell_temp_file(std::string& path, int access);
int remove_shell_temp_file(const char* path);

// ---- pipelines (exec_pipeline.cpp) -----------------------------------------

// Runs the pipeline whose first stage is FIRST (a chain joined by "|"); the
// status of its last stage.
int run_pipeline(const syntax_node* first);
// A built-in's output failed with ERROR: whether that is a pipeline stage
// writing to a reader that has gone, which ends the stage without a word.
bool output_broken(int error);

// ---- simple commands (exec.cpp) --------------------------------------------

// What a simple command's expansion found besides its fields.
struct simple_parts {
    std::size_t assignment_count = 0;
    int substitutions_before = 0;  // the count of substitutions before its words were expanded
    bool keyword = false;
};
// A simple command with its words expanded and its name looked up.
struct prepared_command {
    std::vector<std::string> arguments;
    std::vector<std::string> assignments;
    lookup_result found;
    bool substituted = false;  // command substitutions ran in the words
    bool traced = false;       // xtrace wrote it already
    simple_parts parts;
    // A template's line that puts the marked files into several runs (or
    // none): the fields of each, prepared as each one runs.
    bool several_runs = false;
    std::vector<std::vector<expanded_field>> runs;
    const command_record* command = nullptr;
};
// Expands the words and assignments of COMMAND (in a template's line with
// the marked files); 0, or -1 when an expansion failed (reported).
int prepare_simple(const command_record& command, prepared_command& out);
// xtrace: the assignments, then PS4 and the words, on the error stream.
void trace_command(const std::vector<std::string>& assignments, const std::vector<std::string>& words);
// Runs a prepared simple command: xtrace, assignments, dispatch.
int finish_simple(prepared_command& command);
// Runs the command of NODE with its redirections; a simple command already
// prepared runs as PREPARED.
int run_command(const syntax_node* node, prepared_command* prepared = nullptr);

// ---- scopes (exec.cpp) -----------------------------------------------------

struct subshell_scope;
subshell_scope* enter_subshell_scope();
// Leaves the scope: everything saved comes back; the status of the scope
// (an `exit` inside it gives its status).
int leave_subshell_scope(subshell_scope* scope, int status);

// ---- programs (exec_program.cpp) ------------------------------------------

// Runs an external command (words already final); the status.
int run_external(std::vector<std::string>& words);
// Starts an external command without waiting for it: 0 with *child set, or
// the status of a failure to start it (reported).
int launch_external(std::vector<std::string>& words, long* child);
// Waits for a command that launch_external started: its status.
int wait_external(long child);
// Changes the current drive ("A:"); the status.
int run_change_drive(const char* word);

// ---- traps and signals (exec_signal.cpp) -----------------------------------

// Looks at the signals that came: traps marked pending, the interrupted
// flag set, a default action that ends the shell taken.
void take_signals();
// A program ended by the interrupt key: the shell takes it as its own.
void note_interrupt();
// The traps' part of a subshell scope.
struct trap_state;
trap_state* save_traps();
void restore_traps(trap_state* saved);
// Runs the EXIT trap once (at the shell's exit, or when a scope that set
// its own ends).
void run_exit_trap();

// ---- helpers (exec.cpp) ----------------------------------------------------

// A pending break, continue, return or exit, or the end of a pipeline
// stage, stops every list.
inline bool unwinding()
{
    return exec_state.break_count || exec_state.continue_count || exec_state.return_pending ||
           exec_state.exit_pending || exec_state.stage_ending;
}
// Leaves every loop (the report levels and the interrupt).
inline void leave_all_loops() { exec_state.break_count = exec_state.loop_depth; }

// Whether `exec` without words asked for the redirections to stay.
extern bool keep_redirections;
// The words of argv as char* for a built-in.
std::vector<char*> argument_vector(std::vector<std::string>& words);
// Whether text is a variable name.
bool valid_name(const char* text, int length = -1);
