// Traps and signals, the signal context, and the shell's exit.
//
// A signal only sets a flag (the host's recording handler); the shell looks
// at the flags at its safe points, the start and end of every list and
// after every command, and there marks traps pending, sets the interrupted
// flag, or ends the shell for a signal whose default action does that.
// Signal numbers are the host's.
#include <cstring>
#include <string>

#include "base/program.h"
#include "format/text.h"
#include "fs/stream.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/process.h"
#include "shell/exec_internal.h"
#include "shell/options.h"

int subshell_exit_slot = -2;

// number, name, message, flags.  The host's rows: hang-up and termination
// are taken by the shell while commands run, so that it ends at its next
// safe point with its temporary files removed; the child and window-size
// signals do nothing by default.
const signal_row signal_table[] = {
    {1, "HUP", "", 0x142},
    {2, "INT", "", 0x4a},
    {3, "QUIT", "", 0x102},
    {6, "IOT", "IOT trap", 0x02},
    {8, "FPE", "Floating exception", 0x02},
    {10, "USR1", "", 0x102},
    {12, "USR2", "", 0x102},
    {13, "PIPE", "", 0x102},
    {14, "ALRM", "Alarm call", 0x42},
    {15, "TERM", "", 0x142},
    {17, "CHLD", "", 0x100},
    {28, "WINCH", "", 0x100},
    {-1, nullptr, nullptr, 0},
};

namespace {

constexpr int trap_slots = trap_count;

struct trap_entry {
    trap_action action = trap_default;
    bool pending = false;
    std::string command;
};

trap_entry traps[trap_slots];
// Set wherever a trap may have become pending, so that the safe points after
// every command look at the table only then.
bool traps_may_be_pending = false;
int context_depth = 0;
bool running_trap = false;
bool exiting = false;
int exiting_depth = 0;  // the subshell depth at which the exit began

bool row_caught_in_context(const signal_row& row)
{
    return (row.flags & (signal_sets_interrupt | signal_always_caught)) != 0;
}

// Puts the host's disposition of signal N in line with its trap and the
// context.
void apply_disposition(int number)
{
    const signal_row* row = find_signal_row(number);
    if (!row)
        return;
    const trap_entry& trap = traps[number];
    if (trap.action == trap_ignore)
        host::set_signal_disposition(number, host::signal_ignore);
    else if (trap.action == trap_command || (context_depth > 0 && row_caught_in_context(*row)))
        host::set_signal_disposition(number, host::signal_record);
    else
        host::restore_signal_disposition(number);
}

// A signal whose default action ends the shell: its message, the clean-up,
// then the signal's own end.
[[noreturn]] void end_by_signal(const signal_row& row)
{
    stream_flush(stream_stdout);
    if (row.message && *row.message) {
        stream_puts(row.message, stream_stderr);
        stream_puts("\n", stream_stderr);
        stream_flush(stream_stderr);
    }
    shell_cleanup();
    run_exit_cleanups();
    host::die_of_signal(row.number);
}

}  // namespace

struct trap_state {
    trap_entry traps[trap_slots];
};

const signal_row* find_signal_row(int number)
{
    for (const signal_row* row = signal_table; row->number >= 0; ++row)
        if (row->number == number)
            return row;
    return nullptr;
}

bool trap_allowed(int number) { return number == 0 || (number > 0 && number < trap_slots && find_signal_row(number)); }

const signal_row* find_signal_named(const char* name, bool host_rows)
{
    for (const signal_row* row = signal_table; row->number >= 0; ++row)
        if ((host_rows || !(row->flags & signal_host_row)) && equal_ignore_case(row->name, name))
            return row;
    return nullptr;
}

int set_trap(int number, const char* command)
{
    if (!trap_allowed(number)) {
        errno = EINVAL;
        return -1;
    }
    trap_entry& trap = traps[number];
    trap.command = command ? command : "";
    trap.action = trap.command.empty() && number != 0 ? trap_ignore : trap_command;
    trap.pending = false;
    apply_disposition(number);
    return 0;
}

int reset_trap(int number)
{
    if (!trap_allowed(number)) {
        errno = EINVAL;
        return -1;
    }
    traps[number] = trap_entry();
    apply_disposition(number);
    return 0;
}

const char* trap_command_of(int number)
{
    if (number < 0 || number >= trap_slots || traps[number].action == trap_default)
        return nullptr;
    return traps[number].command.c_str();
}

void note_interrupt()
{
    if (traps[2].action == trap_command)
        traps[2].pending = traps_may_be_pending = true;
    else if (traps[2].action == trap_default)
        exec_state.interrupted = true;
}

void take_signals()
{
    if (!host::signal_waiting())
        return;
    for (const signal_row* row = signal_table; row->number >= 0; ++row) {
        if (!host::take_signal(row->number))
            continue;
        trap_entry& trap = traps[row->number];
        if (trap.action == trap_command) {
            trap.pending = traps_may_be_pending = true;
        } else if (trap.action == trap_ignore) {
        } else if (row->flags & signal_sets_interrupt) {
            exec_state.interrupted = true;
        } else if ((row->flags & 0x07) == signal_ends_shell) {
            end_by_signal(*row);
        }
    }
}

void run_pending_traps()
{
    if (running_trap)
        return;
    take_signals();
    if (!traps_may_be_pending)
        return;
    traps_may_be_pending = false;
    for (int number = 1; number < trap_slots; ++number) {
        trap_entry& trap = traps[number];
        if (!trap.pending)
            continue;
        trap.pending = false;
        if (trap.action != trap_command || trap.command.empty())
            continue;
        std::string command = trap.command;
        int status = exec_state.last_status;
        running_trap = true;
        exec_state.interrupted = false;
        host::set_signal_disposition(number, host::signal_ignore);
        execute_string(command.c_str());
        apply_disposition(number);
        running_trap = false;
        if (!exec_state.exit_pending)
            exec_state.last_status = status;
    }
}

int signal_shell(int number)
{
    if (number == 0)
        return 0;
    if (host::raise_signal(number) != 0)
        return -1;
    take_signals();
    return 0;
}

void enter_signal_context()
{
    if (context_depth++ > 0)
        return;
    for (const signal_row* row = signal_table; row->number >= 0; ++row)
        apply_disposition(row->number);
}

void leave_signal_context()
{
    if (context_depth == 0 || --context_depth > 0)
        return;
    for (const signal_row* row = signal_table; row->number >= 0; ++row)
        apply_disposition(row->number);
}

trap_state* save_traps()
{
    auto* saved = new trap_state;
    for (int i = 0; i < trap_slots; ++i)
        saved->traps[i] = traps[i];
    traps[0] = trap_entry();  // the EXIT trap of the enclosing shell does not run when the scope ends
    return saved;
}

void restore_traps(trap_state* saved)
{
    for (int i = 0; i < trap_slots; ++i) {
        bool changed = traps[i].action != saved->traps[i].action;
        traps[i] = saved->traps[i];
        if (traps[i].pending)
            traps_may_be_pending = true;
        if (changed && i > 0)
            apply_disposition(i);
    }
    delete saved;
}

void run_exit_trap()
{
    trap_entry& trap = traps[0];
    if (trap.action != trap_command || trap.command.empty())
        return;
    std::string command = std::move(trap.command);
    trap = trap_entry();
    int status = exec_state.last_status;
    bool pending = exec_state.exit_pending;
    exec_state.exit_pending = false;
    exec_state.break_count = exec_state.continue_count = 0;
    execute_string(command.c_str());
    exec_state.exit_pending = pending;
    exec_state.last_status = status;
}

void shell_exit(int status)
{
    // An exit inside a subshell scope ends that scope, also inside the EXIT
    // trap that the shell's own exit runs.
    bool in_scope = exiting ? exec_state.subshell_depth > exiting_depth
                            : exec_state.subshell_depth > 0 || subshell_exit_slot == -1;
    if (in_scope) {
        if (exec_state.subshell_depth == 0)
            subshell_exit_slot = status;
        exec_state.exit_pending = true;
        exec_state.last_status = status;
        leave_all_loops();
        return;
    }
    if (!exiting) {
        exiting = true;
        exiting_depth = exec_state.subshell_depth;
        if (shell_interactive() && host::console_handle() >= 0)
            host::console_restore();
        exec_state.last_status = status;
        run_exit_trap();
    }
    // What kept redirections wrote reaches their raw drives' targets now;
    // one that does not fails the shell as it fails a command.
    if (finish_all_kept_copies() < 0 && status == 0)
        status = 1;
    shell_cleanup();
    stream_flush(nullptr);
    session_exit(status);
}

void shell_cleanup()
{
    close_all_pipes();
    for (trap_entry& trap : traps)
        trap.command.clear();
}

void reset_execution()
{
    close_all_pipes();
    long pid = exec_state.shell_pid;
    exec_state = execution_state();
    exec_state.shell_pid = pid;
    keep_redirections = false;
    for (int i = 0; i < trap_slots; ++i) {
        traps[i] = trap_entry();
        if (i > 0)
            host::restore_signal_disposition(i);
    }
    while (host::signal_waiting())
        for (int i = 1; i <= host::signal_limit(); ++i)
            host::take_signal(i);
    context_depth = 0;
    running_trap = false;
    exiting = false;
    subshell_exit_slot = -2;
    clear_functions();
    forget_all_hash_entries();
}
