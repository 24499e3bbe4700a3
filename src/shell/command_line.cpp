// Provides run_command_line, open_command_output, close_command_output,
// config_value and report_command_error.
//
// Around every command the terminal goes the same way: the tick signal to
// the shell, the cursor to the bottom row (which is cleared), raw keyboard
// mode and full-screen mode left; afterwards the reverse.  Raw mode is left
// for every command, not only for those that wait for no key: the shell's
// own commands write to the terminal too, and their lines must end as on a
// terminal in its normal state.
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/errors.h"
#include "base/program.h"
#include "format/format.h"
#include "fs/calls.h"
#include "fs/log.h"
#include "fs/stream.h"
#include "host/process.h"
#include "lineedit/dialogs.h"
#include "lineedit/editor.h"
#include "locale/catalog.h"
#include "shell/command_line.h"
#include "shell/exec.h"
#include "term/keyboard.h"
#include "term/terminal.h"
#include "variables/variables.h"

int last_command_result = 0;
bool last_command_result_set = false;

namespace {

// The terminal's modes while a command has it.
struct handed_over {
    bool screen = false;  // full-screen mode was on
    int raw = 0;          // raw_level before (0: raw mode was off)
    int signal = 0;       // the tick signal's owner before
};

handed_over hand_over(bool clear_last_row)
{
    handed_over h;
    h.signal = program_hooks.set_signal_mode ? program_hooks.set_signal_mode(0) : 0;
    h.screen = (term_flags & TERM_SCREEN_MODE) != 0;
    if (h.screen && clear_last_row) {
        locate(0, n_lines - 1);
        put_cap(CAP_CLEAR_EOL);
    }
    h.raw = raw_level;
    if (h.raw)
        raw_mode_off();
    if (h.screen)
        screen_mode_off();
    term_flush();
    return h;
}

void take_back(const handed_over& h)
{
    if (h.screen)
        screen_mode_on();
    if (h.raw)
        raw_mode_on(h.raw - 1);
    term_flush();
}

// The bell byte on the error output, for terminals that have no other.
void error_bell()
{
    if (dumb_terminal())
        stream_putc('\a', stream_stderr);
}

// A key awaited in raw, full-screen mode, the modes left again after it.
void await_key()
{
    stream_flush(stream_stderr);
    raw_mode_on(0);
    screen_mode_on();
    term_flush();
    read_key(0, 0);
    screen_mode_off();
    raw_mode_off();
    term_flush();
    stream_flush(stream_stderr);
}

}  // namespace

int run_command_line(const char* line, int flags)
{
    if (!line || !*line)
        return 0;
    handed_over h = hand_over(!(flags & slash_separator));
    int status = shell_run_command_line(line);
    log_call(1, status, "system(\"%s\");", line);
    if (program_hooks.set_signal_mode)
        program_hooks.set_signal_mode(h.signal);
    if (status >= 127 && (flags & wait_key)) {
        error_bell();
        format_stream(stream_stderr, "\n%k", get_message(2));
        await_key();
    }
    take_back(h);
    if (h.screen && ((!(flags & wait_key) && !(flags & slash_separator)) ||
                     ((flags & slash_separator) && status >= 127))) {
        redraw_request = 1;
        show_warning(nullptr, 2, 0);
    }
    return status;
}

// ---------------------------------------------------------------------------
// Output read as a stream.

namespace {

// The modes found when each reader was opened, to be restored when it is
// closed.
struct open_output {
    text_stream* stream;
    handed_over modes;
};
std::vector<open_output> open_outputs;

}  // namespace

text_stream* open_command_output(const char* line)
{
    if (!line || !*line)
        return nullptr;
    handed_over modes;
    modes.signal = program_hooks.set_signal_mode ? program_hooks.set_signal_mode(0) : 0;
    modes.screen = (term_flags & TERM_SCREEN_MODE) != 0;
    if (modes.screen)
        screen_mode_off();
    term_flush();
    text_stream* stream = shell_open_command_output(line);
    if (program_hooks.set_signal_mode)
        program_hooks.set_signal_mode(modes.signal);
    if (!stream) {
        error_bell();
        report_command_error(line);
        await_key();
        if (modes.screen)
            screen_mode_on();
        term_flush();
        return nullptr;
    }
    if (modes.screen) {
        put_cap(CAP_KEYPAD_ON);
        term_flush();
    }
    open_outputs.push_back({stream, modes});
    return stream;
}

int abort_command_output(text_stream* stream)
{
    shell_stop_command_output(stream);
    return close_command_output(stream);
}

int command_output_ready(text_stream* stream, int timeout_ms)
{
    if (stream->position < stream->count)
        return 1;
    return host::wait_readable(stream_handle(stream), timeout_ms);
}

long read_command_output(text_stream* stream, char* buffer, unsigned long size)
{
    int handle = stream_handle(stream);
    if (!(stream->flags & stream_flag_nonblocking)) {
        host::set_nonblocking(handle, true);
        stream->flags |= stream_flag_nonblocking;
    }
    return fs::read(handle, buffer, size);
}

int close_command_output(text_stream* stream)
{
    bool screen = false;
    for (std::size_t i = 0; i < open_outputs.size(); ++i) {
        if (open_outputs[i].stream == stream) {
            screen = open_outputs[i].modes.screen;
            open_outputs.erase(open_outputs.begin() + static_cast<long>(i));
            break;
        }
    }
    int status = shell_close_command_output(stream);
    if (screen) {
        screen_mode_on();
        term_flush();
    }
    return status;
}

// ---------------------------------------------------------------------------

const char* config_value(const char* name)
{
    const char* value = get_variable(name);
    if (!value && std::strncmp(name, "QV_", 3) == 0)
        value = get_variable(name + 3);
    return value;
}

void report_command_error(const char* name)
{
    format_stream(stream_stderr, "%k: %k\n", name, error_text(errno));
    stream_flush(stream_stderr);
}
