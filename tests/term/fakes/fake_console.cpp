// The fake terminal and clock of fake_console.h.
#include "term/fakes/fake_console.h"

#include <cerrno>
#include <cstdlib>

#include "host/clock.h"
#include "host/codeset.h"
#include "host/console.h"
#include "term/keyboard.h"
#include "term/terminal.h"

namespace fake {

// Puts an in-memory terminal and a hand-moved clock behind the host's console device and clock
// source. Bytes written through the device are recorded in tty.output and then run through a small
// cursor model, which may queue an answer in tty.input. Reads take from that queue, after timed
// input that has come due is moved into it, and a wait that finds it empty moves now_ms forward.
// The state is global, so install has to come before start_terminal, and uninstall takes the
// device and the clock away again.
terminal tty;
int64_t now_ms = 0;

namespace {

constexpr int fake_handle = 42;
constexpr int64_t start_ms = 1714979289000;  // 2024-05-06 07:08:09 UTC

// Cursor model: a sequence or a UTF-8 character being read.
std::string sequence;
std::string utf8;

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

void finish_sequence()
{
    // sequence holds "[" params final.
    char final = sequence.back();
    int p[2] = {-1, -1}, n = 0;
    for (size_t i = 1; i + 1 < sequence.size() && n < 2; ++i) {
        char c = sequence[i];
        if (c >= '0' && c <= '9')
            p[n] = (p[n] < 0 ? 0 : p[n] * 10) + (c - '0');
        else if (c == ';')
            ++n;
    }
    // A parameter left out counts as 1, so "[;H" goes to 1;1 and "[A" moves up one row. The query
    // is tested on p[0] itself, where a missing number is still -1.
    int a = p[0] < 0 ? 1 : p[0], b = p[1] < 0 ? 1 : p[1];
    switch (final) {
    case 'H': tty.row = a, tty.column = b; break;
    case 'A': tty.row -= a; break;
    case 'B': tty.row += a; break;
    case 'C': tty.column += a; break;
    case 'D': tty.column -= a; break;
    case 'n':
        if (p[0] == 6 && tty.answers) {
            if (!tty.reply.empty())
                tty.input += tty.reply;
            else
                tty.input += "\x1b[" + std::to_string(tty.row) + ";" + std::to_string(tty.column) + "R";
        }
        break;
    default: break;
    }
    // Moves stop at the screen's edge: on 25 by 80, "[999;999H" ends at 25;80, and a following
    // "[6n" then reports the screen size.
    tty.row = clamp(tty.row, 1, tty.lines);
    tty.column = clamp(tty.column, 1, tty.columns);
}

void model(unsigned char c)
{
    // One string holds three states: empty is plain text, ESC alone waits for "[", and "[" onwards
    // collects bytes up to a final one in 0x40-0x7E.
    if (!sequence.empty()) {
        if (sequence == "\x1b") {
            sequence = c == '[' ? "[" : "";
            return;
        }
        sequence += static_cast<char>(c);
        if (c >= 0x40 && c <= 0x7E) {
            finish_sequence();
            sequence.clear();
        }
        return;
    }
    if (c == 0x1B)
        sequence = "\x1b";
    else if (c == '\r')
        tty.column = 1;
    else if (c == '\n')
        tty.row = clamp(tty.row + 1, 1, tty.lines);
    else if (c >= 0x20 && c < 0x7F)
        tty.column = clamp(tty.column + 1, 1, tty.columns);
    else if (c >= 0x80) {  // UTF-8: a character takes the columns a terminal gives it
        utf8 += static_cast<char>(c);
        char32_t u;
        int n = host::decode_utf8(utf8.data(), static_cast<int>(utf8.size()), u);
        // 0 keeps the bytes until more arrive; a negative result drops them without moving the
        // cursor.
        if (n != 0)
            utf8.clear();
        if (n > 0)
            tty.column = clamp(tty.column + (host::is_wide_unicode(u) ? 2 : 1), 1, tty.columns);
    }
}

void arrive()
{
    // Goes in list order, so entries due at the same moment keep the order the test gave them.
    for (auto it = tty.later.begin(); it != tty.later.end();) {
        if (it->at_ms <= now_ms) {
            tty.input += it->bytes;
            it = tty.later.erase(it);
        } else {
            ++it;
        }
    }
}

int dev_open() { return fake_handle; }
int dev_close(int) { return 0; }

long dev_read(int, void* buffer, unsigned long size)
{
    arrive();
    unsigned long n = tty.input.size() < size ? tty.input.size() : size;
    tty.input.copy(static_cast<char*>(buffer), n);
    tty.input.erase(0, n);
    return static_cast<long>(n);
}

long dev_write(int, const void* data, unsigned long size)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    tty.output.append(reinterpret_cast<const char*>(p), size);
    for (unsigned long i = 0; i < size; ++i)
        model(p[i]);
    return static_cast<long>(size);
}

int dev_wait(int, int timeout_ms)
{
    arrive();
    if (!tty.input.empty())
        return 1;
    // A wait that finds input ready returns before this, so waits counts only those that had to
    // pass time.
    tty.waits.push_back(timeout_ms);
    // The clock jumps to the deadline or to the earliest timed input, whichever is first. A
    // negative timeout gets 1000 ms, so an unlimited wait still returns.
    int64_t until = now_ms + (timeout_ms < 0 ? 1000 : timeout_ms);
    for (const auto& t : tty.later)
        if (t.at_ms < until)
            until = t.at_ms > now_ms ? t.at_ms : now_ms;
    now_ms = until;
    arrive();
    return tty.input.empty() ? 0 : 1;
}

int dev_set_raw(int, int raw)
{
    tty.raw = raw;
    tty.raw_changes.push_back(raw);
    return 0;
}

int dev_window_size(int, int* lines, int* columns)
{
    if (!tty.has_window_size) {
        errno = ENOTTY;
        return -1;
    }
    *lines = tty.lines;
    *columns = tty.columns;
    return 0;
}

int dev_erase_byte(int) { return tty.erase; }
int dev_is_terminal(int) { return 1; }

// The entries are matched by position, so their order must follow the members of console_device.
constexpr host::console_device device = {
    dev_open, dev_close, dev_read, dev_write, dev_wait,
    dev_set_raw, dev_window_size, dev_erase_byte, dev_is_terminal,
};

int64_t fake_clock() { return now_ms; }

}  // namespace

void install()
{
    // Closing comes before the reset, so anything it writes goes to the old terminal's record and
    // not to the fresh one.
    stop_terminal();
    tty = terminal();
    sequence.clear();
    now_ms = start_ms;
    host::set_clock_source(fake_clock);
    host::set_console_device(&device);
}

void uninstall()
{
    stop_terminal();
    host::set_console_device(nullptr);
    host::set_clock_source(nullptr);
}

void start_terminal()
{
    // LC_ALL and LC_CTYPE take precedence over LANG, so both must be unset for this value to
    // choose the codeset.
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    term_setup(0);
    term_caps_init(nullptr);
    tty.output.clear();
}

void stop_terminal()
{
    close_console();
    term_flags = 0;
    raw_level = 0;
    suppress_modes = 0;
    n_columns = n_lastcolumn = n_lines = -1;
    function_line_state = 0;
    pushback_count = 0;
    last_second[0] = last_second[1] = last_second[2] = 0xFF;
    key_idle_hook = nullptr;
    saved_stdin = saved_stdout = -1;
}

}  // namespace fake
