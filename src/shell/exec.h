// Execution of parse trees: the shell runs in one process and does in it
// what other shells do with processes.
//
// Provides:
//  - the execution state ($?, the interrupted flag, loop, function and
//    subshell depths with the pending break, continue and return counts);
//  - the shell error report (numbered messages with the shell's name, the
//    line, the command and the argument as prefixes) and the system error
//    report, with their levels: what ends a non-interactive shell;
//  - execution of a tree, of a top-level command (errexit, onecmd, noexec,
//    hashahead), of a string;
//  - simple commands: assignments, expansion, lookup, dispatch, the
//    assignment scope of each kind, xtrace;
//  - redirections, here-documents, command substitution through
//    temporary files;
//  - pipelines: programs run at the same time over real pipes, the stages
//    in the shell one after the other;
//  - subshells "( )" and command substitution with subshell scope:
//    variables, functions, options, traps, positional parameters and the
//    current directory come back afterwards, and `exit` inside ends only
//    them;
//  - control structures, functions and `return`, `break`/`continue` levels;
//  - traps: signals only set a flag, traps run between commands;
//  - the shell's exit and its clean-up;
//  - the file manager's entries: run a command line, read its output.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "fs/stream.h"
#include "shell/expand/expand.h"
#include "shell/lookup.h"

struct syntax_node;

// ---------------------------------------------------------------------------
// State.

struct execution_state {
    int last_status = 0;          // $?
    volatile bool interrupted = false;
    int loop_depth = 0;
    int break_count = 0;          // loop levels still to leave
    int continue_count = 0;       // loop levels to leave before the next iteration
    int function_depth = 0;
    int return_pending = 0;       // the function depth a `return` is leaving (0: none)
    int return_status = 0;        // the status that `return` gave
    int subshell_depth = 0;       // "( )" and command substitutions
    int substitution_depth = 0;   // command substitutions only
    bool errexit_in_force = false;
    long shell_pid = 0;           // $$
    int last_reported_error = 0;
    command_kind running_kind = kind_empty;  // the kind of the command being run
    // The built-in being run, its name as typed (null while none is, and
    // inside what it runs in turn): the store's refusals name it.
    const char* builtin_name = nullptr;
    int condition_depth = 0;      // inside an if/while condition or left of && and ||
    // `exit` inside a subshell scope (or the file manager's sub-shell): every
    // list stops until the scope that owns it is left.
    bool exit_pending = false;
    // Above 0 while a stage of a pipeline runs in the shell; errexit (or a
    // write to a reader that has gone) sets stage_ending, which stops that
    // stage only.
    int stage_depth = 0;
    bool stage_ending = false;
    // Above 0 while a start-up file runs: an error that would end a
    // non-interactive shell stops only that file (exit_pending is set, and
    // the file's runner clears it).
    int error_boundary = 0;
    // Set while a line made from one of the file manager's command
    // templates runs: its simple commands go through macro_pass.
    bool macro_line = false;
    // In such a line: -1, or the run of a command whose redirections name
    // "%M" (the command and its redirections run once per file; "%M" is the
    // file of this run, numbered from 0).
    int macro_each = -1;
};
extern execution_state exec_state;

// ---------------------------------------------------------------------------
// Reports.

// Numbers of the shell's error table.
enum : int {
    shell_error_command_not_found = 1,
    shell_error_not_found = 2,
    shell_error_cannot_execute = 3,
    shell_error_not_identifier = 4,
    shell_error_bad_substitution = 5,
    shell_error_bad_number = 6,
    shell_error_bad_directory = 7,
    shell_error_cannot_return = 8,
    shell_error_cannot_stat = 9,
    // 10-15: variables.h
    shell_error_bad_ulimit = 16,
    shell_error_bad_trap = 17,
    shell_error_out_of_range = 18,
    shell_error_no_home = 19,
    shell_error_not_alias = 20,
    shell_error_missing_argument = 21,
    shell_error_not_login = 24,
    shell_error_stack_empty = 25,
    shell_error_unknown_signal = 26,
    shell_error_invalid_drive = 27,
    shell_error_recursive = 30,
    shell_error_invalid_terminal = 31,
    shell_error_count = 31,
};

// The message of a number ("" for none).
const char* shell_error_message(int error);

// Writes "$0: line: command: argument: message" (each part only when
// present; $0 and the line only in a non-interactive shell) to the error
// stream.  Level below 2 leaves every loop; outside subshells a
// non-interactive shell ends with status 1 at level below 0, and at level 0
// when the command being run is not an external program.
void report_shell_error(const char* command, const char* argument, int error, int level);
// Writes "command: argument: system text" for the error number `error`
// (errno when -1); nothing for a negative number.  Leaves every loop, and
// outside subshells ends a non-interactive shell running anything but an
// external program.
void report_system_error(const char* command, const char* argument, int error = -1);
// The message of report_system_error alone, without its effect on loops and
// on the shell.
void write_system_error(const char* command, const char* argument, int error);

// Whether the shell counts as interactive for reports and levels.
bool shell_interactive();

// ---------------------------------------------------------------------------
// Running.

// Runs a list; `in_condition` keeps errexit from applying.  The status.
int execute_tree(const syntax_node* tree, bool in_condition = false);
// Runs a top-level command (a tree read by the interactive loop or from a
// file): noexec and hashahead first, then the tree, then errexit and onecmd.
int execute_top_level(const syntax_node* tree);
// Parses TEXT and runs it as top-level commands.  0 with noexec; 2 when the
// text does not parse.
int execute_string(const char* text, int32_t first_line = 1);
// Runs the words of a command already expanded (`command`, `builtin`, the
// file manager): looked up with FLAGS (lookup.h) and dispatched.
int run_command_words(std::vector<std::string> words, int flags);


// The signal context: while inside, the shell's signal handlers are in
// place.  Nests; only the outermost enter and leave act.
void enter_signal_context();
void leave_signal_context();

// ---------------------------------------------------------------------------
// The file manager's entries.

// Runs a command line inside the signal context; its status.
int shell_run_command_line(const char* text);

// The file manager's second pass over a template's line: while
// exec_state.macro_line is set, the split fields of every simple command
// (other than an internal command of the file manager) go to
// expand_marked, which puts the marked files in and gives the fields of
// each command to run; they run one after the other.  MODE is 1 for an
// external program (the command-line limit applies), else 0; -1 for the
// words of `for` and the targets of redirections ("%M" then stands for all
// the files, or for the file of exec_state.macro_each).  0 or more, or -1
// with errno (the command is then reported and not run).  each_count: the
// number of files "%M" stands for.
struct macro_pass_hooks {
    int (*expand_marked)(const std::vector<expanded_field>& fields, int mode,
                         std::vector<std::vector<expanded_field>>& runs) = nullptr;
    int (*each_count)() = nullptr;
};
extern macro_pass_hooks macro_pass;
// Runs TEXT in a child process of the program with its standard output
// going into a pipe, and gives a stream that reads it as it is written
// (nullptr: TEXT does not parse, EINVAL, or the pipe or the child could not
// be made, the error number in errno).  The child shares nothing with the
// shell afterwards: what the line changes stays there.
// shell_close_command_output closes the stream, waits for the command and
// returns its status.
text_stream* shell_open_command_output(const char* text);
int shell_close_command_output(text_stream* stream);
// Ends the command of a stream of shell_open_command_output and the
// programs it started; the stream is still closed by the call above.
void shell_stop_command_output(text_stream* stream);

// ---------------------------------------------------------------------------
// Functions.

struct function_entry {
    std::string name;                    // as first defined
    std::shared_ptr<const syntax_node> body;  // the body statement (kept alive while it runs)
};

function_entry* find_function(const char* name);
void define_function(const char* name, std::shared_ptr<const syntax_node> body);
// 0, or -1 when there is no such function.
int remove_function_named(const char* name);
// Every function, sorted by name in byte order of the upper-case name.
std::vector<function_entry*> sorted_functions();
void clear_functions();

// ---------------------------------------------------------------------------
// Traps and signals.

struct signal_row {
    int number;           // the host's number
    const char* name;
    const char* message;  // written when the default action ends the shell
    unsigned flags;
};
// Flag bits of the rows.
enum : unsigned {
    signal_ends_shell = 0x02,     // low three bits 2: the default action ends the shell
    signal_sets_interrupt = 0x08, // the default action only sets the interrupted flag
    signal_always_caught = 0x40,  // handled while commands run even without a trap
    signal_host_row = 0x100,      // a signal of the host's that `trap` takes and `kill` does not name
};
// INT, IOT (abort), FPE, ALRM with the host's numbers, and the host's HUP,
// QUIT, USR1, USR2, PIPE, TERM, CHLD, WINCH; the rows end with number -1.
extern const signal_row signal_table[];
const signal_row* find_signal_row(int number);
// The row of a name (compared without regard to case); the host's rows only
// with HOST_ROWS.
const signal_row* find_signal_named(const char* name, bool host_rows);

constexpr int trap_count = 32;  // traps 0 (exit) to 31, the signals with a row
constexpr int kill_signal_count = 16;  // kill sends 0 to 15
enum trap_action : int { trap_default = 0, trap_ignore = 1, trap_command = 2 };

// Sets the command of a trap (an empty command ignores the signal); 0 or -1
// (EINVAL: no such signal).  Installs the handler at once.
int set_trap(int number, const char* command);
// Back to the default action; 0 or -1.
int reset_trap(int number);
// The trap's command, or nullptr when it has none.
const char* trap_command_of(int number);
// Whether a signal number can carry a trap.
bool trap_allowed(int number);
// Runs the traps whose signal came (a safe point between commands).
void run_pending_traps();
// Raises a signal in the shell itself (`kill` of the shell's own id).
int signal_shell(int number);

// ---------------------------------------------------------------------------
// Exit.

// In the file manager's sub-shell `exit` records its status here instead of
// ending the process (-1: a sub-shell loop runs and nothing is recorded).
// When not -2 the shell's exit does not end the process.
extern int subshell_exit_slot;

// The shell's exit: the EXIT trap, the clean-up (open pipes and their
// files), the file manager's end of run, then the process ends.  Inside a
// subshell scope (or the file manager's sub-shell) it returns instead, with
// exit_pending set and the status as the last status: the running lists
// stop and only that scope ends.
void shell_exit(int status);
// The clean-up alone (also registered with the session's exit work).
void shell_cleanup();

// For tests: a fresh execution state, no functions, traps or pipes.
void reset_execution();
// Fills the expansion callbacks and the store's hooks; called once when the
// shell is set up (and by tests).
void install_execution_hooks();
