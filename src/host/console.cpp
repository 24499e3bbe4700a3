// The console device "CON" on the controlling terminal.
//
// Provides the console of host/console.h: the terminal device (/dev/tty
// with termios, poll and a self-pipe for SIGWINCH), the state found at open
// and raw mode, restored at exit (atexit) and by console_restore from the
// fatal paths; translated output; the keyboard buffer filled by the key
// decoder, with the ESC timeout; the cursor-position query.
//
// Choices made here: raw mode keeps output processing (the program writes
// CR LF itself, and a started program's '\n' still starts a line); leaving
// raw mode shows a cursor the program had hidden, and entering it again
// hides it once more, so a started program never gets an invisible cursor.
// Bracketed paste is on while the console is raw.  A terminal hang-up is
// reported once with SIGHUP and never makes the key wait spin.
//
// The key record for the screen tests: with QVKEYLOG naming a file, each
// time the key wait is about to block with nothing left to read, after a
// key was taken or the window size changed, a line "PID N" is appended, N
// the keyboard-buffer entries taken or discarded since the last line.  The
// first line ("PID 0" if nothing was typed) says the program is up and
// waiting.  A test that sent K keys knows they were handled, and the screen
// drawn for them, once the numbers add up to K; one that changed the size
// knows the screen was laid out again at the next line.  Keys taken just
// before the process ends or is replaced get their line then, marked
// "PID N ends": the program no longer waits.
#include "host/console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include "host/clock.h"
#include "host/process.h"

namespace host {

// ---- the real terminal ----------------------------------------------------

namespace {

// Keys travel from the terminal through drain_input into the decoder and from there into
// con.buffer, where console_poll, console_read_byte and the key_buffer functions see them; output
// goes through the translator before the device writes it. The public functions share the single
// state con and reach the terminal through its device table, whose default entries are the tty_
// functions. Opening must come first: it captures the terminal settings that leaving raw mode puts
// back, and it sets up the decoder and translator. A window-size change is a counter plus a byte
// in a pipe, so it can both be noticed later and end a wait.
termios saved_state{};
// Stays false when tcgetattr failed; tty_set_raw then changes nothing and the special characters
// fall back to fixed values.
bool have_saved_state = false;
bool hung_up = false;
int resize_pipe[2] = {-1, -1};
// Counts changes instead of flagging them, so console_poll and console_take_resize can each
// compare it with their own last seen value.
std::atomic<unsigned> resize_count{0};

// Runs as a signal handler, so it only bumps an atomic and writes one byte. errno is put back
// because the interrupted code may be about to test it. If the pipe is full the write fails
// harmlessly: bytes already there will wake the wait.
void on_resize(int)
{
    int saved_errno = errno;
    resize_count.fetch_add(1);
    if (resize_pipe[1] >= 0) {
        char b = 1;
        [[maybe_unused]] ssize_t n = ::write(resize_pipe[1], &b, 1);
    }
    errno = saved_errno;
}

void install_resize_handler()
{
    if (resize_pipe[0] < 0 && ::pipe2(resize_pipe, O_CLOEXEC | O_NONBLOCK) < 0)
        resize_pipe[0] = resize_pipe[1] = -1;
    set_signal_handler(SIGWINCH, on_resize);
}

int tty_open()
{
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Out of the range a script names (3 to 9), as the shell's own handles
    // are: "exec 3>file" in a start-up file must not take the screen away.
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, console_lowest_handle);
    if (high >= 0) {
        ::close(fd);
        fd = high;
    }
    have_saved_state = ::tcgetattr(fd, &saved_state) == 0;
    hung_up = false;
    install_resize_handler();
    return fd;
}

int tty_close(int fd) { return ::close(fd); }

// Sets the flag before raising, so a SIGHUP handler that returns, or that reads the console again,
// does not cause a second signal.
void note_hang_up()
{
    if (!hung_up) {
        hung_up = true;
        ::raise(SIGHUP);
    }
}

long tty_read(int fd, void* buffer, unsigned long size)
{
    if (hung_up)
        return 0;
    pollfd p{fd, POLLIN, 0};
    // A zero timeout keeps the read from blocking even though the descriptor itself is in blocking
    // mode.
    if (::poll(&p, 1, 0) <= 0)
        return 0;
    // poll reported something other than input, such as a hang-up or an error, so there is nothing
    // left to read.
    if (!(p.revents & POLLIN)) {
        note_hang_up();
        return 0;
    }
    ssize_t n = ::read(fd, buffer, size);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    // Zero bytes count as a hang-up only in raw mode. In line mode the user's end-of-file key also
    // gives a zero-length read while the terminal is still there.
    if (n < 0 || (n == 0 && console_raw())) {
        note_hang_up();  // end of input on a raw terminal: it went away
        return 0;
    }
    return n;
}

long tty_write(int fd, const void* data, unsigned long size)
{
    const char* p = static_cast<const char*>(data);
    unsigned long done = 0;
    // A write may accept only part of the data, so the loop continues from what is done; an
    // interrupted write is simply repeated.
    while (done < size) {
        ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        done += static_cast<unsigned long>(n);
    }
    return static_cast<long>(done);
}

int tty_wait(int fd, int timeout_ms)
{
    // After a hang-up the terminal slot becomes -1, which poll skips. Otherwise the hang-up
    // condition would make every poll return at once.
    pollfd p[2] = {{hung_up ? -1 : fd, POLLIN, 0}, {resize_pipe[0], POLLIN, 0}};
    int n = ::poll(p, 2, timeout_ms);
    if (n < 0)
        return errno == EINTR ? -1 : 0;
    // The resize pipe is looked at first and emptied, or its old bytes would end the next wait
    // too. Input that arrived at the same moment is not lost; the caller's next drain_input reads
    // it.
    if (p[1].revents & POLLIN) {
        char drain[16];
        while (::read(resize_pipe[0], drain, sizeof drain) > 0) {
        }
        return -1;
    }
    return n > 0 ? 1 : 0;
}

int tty_set_raw(int fd, int raw)
{
    if (!have_saved_state)
        return 0;
    // Both modes start from the settings found at open, not the current ones, so repeated switches
    // do not accumulate changes and raw = 0 is an exact return.
    termios state = saved_state;
    if (raw) {
        // With ISIG and ICANON off, the interrupt and end-of-file keys arrive as ordinary bytes,
        // and each byte is available without waiting for a line.
        state.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        state.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
        state.c_cflag |= CS8;
        state.c_cc[VMIN] = 1;
        state.c_cc[VTIME] = 0;
    }
    while (::tcsetattr(fd, TCSANOW, &state) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return 0;
}

int tty_window_size(int fd, int* lines, int* columns)
{
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) < 0)
        return -1;
    // Some terminals report success with a size of zero. That is treated as unknown, and the
    // caller's variables stay untouched.
    if (size.ws_row == 0 || size.ws_col == 0) {
        errno = ENOTTY;
        return -1;
    }
    *lines = size.ws_row;
    *columns = size.ws_col;
    return 0;
}

int tty_erase_byte(int)
{
    if (!have_saved_state || saved_state.c_cc[VERASE] == _POSIX_VDISABLE)
        return 127;
    return saved_state.c_cc[VERASE];
}

int tty_is_terminal(int fd) { return ::isatty(fd); }

constexpr console_device terminal_device = {
    tty_open, tty_close, tty_read, tty_write, tty_wait,
    tty_set_raw, tty_window_size, tty_erase_byte, tty_is_terminal,
};

// ---- the console's state ------------------------------------------------

struct console_state {
    const console_device* device = &terminal_device;
    int handle = -1;
    int raw = 0;
    bool utf8 = true;
    // While set, console_query_position fails without sending anything, which spares callers the
    // full wait each time.
    bool silent = false;           // the last position query went unanswered
    // Set when leaving raw mode had to show a hidden cursor; the next switch to raw mode hides it
    // again and clears this.
    bool hidden_while_normal = false;
    bool exit_restore_registered = false;
    int64_t last_byte_ms = 0;
    key_decoder decoder;
    output_translator output;
    std::string translated;
    std::deque<key_entry> buffer;  // buffer[0] is at read position `base`
    // Grows as entries are taken or flushed and is not reset by console_open, so entry i of the
    // deque has position base + i.
    uint64_t base = 0;
    // Last count reported by console_poll; resize_taken is the separate mark of
    // console_take_resize, so neither function uses up the other's notice.
    unsigned resize_reported = 0;
    unsigned resize_taken = 0;
};
console_state con;

// The locale's code set, as the C library would see it after setlocale(LC_CTYPE, "").
bool locale_is_utf8()
{
    // A separate locale object is queried so that the process-wide locale stays as it is.
    locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale) {
        bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
        ::freelocale(locale);
        return utf8;
    }
    const char* name = nullptr;
    // Reached when the named locale cannot be loaded. The first non-empty variable decides alone:
    // LC_ALL=C with LANG=en_US.UTF-8 gives false.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name && *name)
            break;
    }
    return name && (std::strstr(name, "UTF-8") || std::strstr(name, "utf8") || std::strstr(name, "UTF8") ||
                    std::strstr(name, "utf-8"));
}

// Bypasses the translator, so callers that show or hide the cursor this way must update
// output.cursor_hidden themselves. Does nothing while closed, and ignores write errors.
void write_direct(const char* text)
{
    if (con.handle >= 0)
        con.device->write(con.handle, text, std::strlen(text));
}

void write_key_record(bool ending);

void restore_at_exit()
{
    write_key_record(true);
    console_restore();
}

// The key record of the screen tests (see the top of the file).
struct key_record {
    int fd = -2;        // -2: QVKEYLOG not yet looked at; -1: no record
    bool written = false;
    uint64_t reported = 0;
    unsigned resizes = 0;
};
key_record record;

// Appends a line if keys were taken or the size changed since the last
// one; "ends" after it when the process is about to end or be replaced.
void write_key_record(bool ending)
{
    unsigned resizes = resize_count.load();
    if (record.fd < 0 || (record.written && record.reported == con.base && record.resizes == resizes))
        return;
    char line[48];
    char* end = line + sizeof line;
    char* p = end;
    *--p = '\n';
    if (ending) {
        static const char word[] = " ends";
        for (int i = static_cast<int>(sizeof word) - 2; i >= 0; --i)
            *--p = word[i];
    }
    for (uint64_t n = con.base - record.reported;; n /= 10) {
        *--p = static_cast<char>('0' + n % 10);
        if (n < 10)
            break;
    }
    *--p = ' ';
    for (unsigned long n = static_cast<unsigned long>(::getpid());; n /= 10) {
        *--p = static_cast<char>('0' + n % 10);
        if (n < 10)
            break;
    }
    [[maybe_unused]] ssize_t n = ::write(record.fd, p, static_cast<size_t>(end - p));
    record.reported = con.base;
    record.resizes = resizes;
    record.written = true;
}

// The key wait is about to block.
void note_keys_taken()
{
    if (record.fd == -2) {
        const char* path = std::getenv("QVKEYLOG");
        record.fd = path && *path ? ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600) : -1;
    }
    write_key_record(false);
}

// Reads everything the terminal has sent so far into the decoder and the
// keyboard buffer.  Returns the number of bytes read.
long drain_input()
{
    if (con.handle < 0)
        return 0;
    unsigned char bytes[512];
    long total = 0;
    for (;;) {
        long n = con.device->read(con.handle, bytes, sizeof bytes);
        if (n <= 0)
            break;
        con.decoder.feed(bytes, static_cast<int>(n));
        total += n;
        // A read that did not fill the buffer means the terminal had no more for now, which saves
        // another call.
        if (n < static_cast<long>(sizeof bytes))
            break;
    }
    // The timeout runs from the last byte received. With 60 ms allowed, a lone ESC read at 1000 is
    // delivered as typed by the first drain at 1060 or later; any byte arriving before that
    // restarts the time.
    if (total > 0)
        con.last_byte_ms = time_now_ms();
    else if (con.decoder.pending() && time_now_ms() - con.last_byte_ms >= escape_timeout_ms)
        con.decoder.expire();
    for (const key_entry& e : con.decoder.entries)
        con.buffer.push_back(e);
    con.decoder.entries.clear();
    return total;
}

// How long the wait may be with an unfinished sequence pending.
int escape_wait(int wait)
{
    if (!con.decoder.pending())
        return wait;
    int64_t left = con.last_byte_ms + escape_timeout_ms - time_now_ms();
    int escape = left > 0 ? static_cast<int>(left) : 0;
    return wait < 0 || escape < wait ? escape : wait;
}

}  // namespace

const console_device* set_console_device(const console_device* device)
{
    // The real terminal is reported as null, so passing the result back in later reinstalls
    // whatever was there before.
    const console_device* previous = con.device == &terminal_device ? nullptr : con.device;
    // An open handle belongs to the device that made it, so the table is not exchanged while one
    // exists.
    if (con.handle < 0)
        con.device = device ? device : &terminal_device;
    return previous;
}

int console_move_above(int lowest)
{
    if (con.handle < 0 || con.device != &terminal_device) {
        errno = EBADF;
        return -1;
    }
    int moved = ::fcntl(con.handle, F_DUPFD_CLOEXEC, lowest);
    if (moved < 0)
        return -1;
    ::close(con.handle);
    con.handle = moved;
    return moved;
}

int console_open()
{
    if (con.handle >= 0)
        return con.handle;
    int handle = con.device->open();
    if (handle < 0)
        return -1;
    con.handle = handle;
    con.raw = 0;
    con.utf8 = locale_is_utf8();
    con.silent = false;
    con.hidden_while_normal = false;
    con.decoder = key_decoder();
    con.decoder.set_utf8(con.utf8);
    con.decoder.set_erase_byte(con.device->erase_byte(handle));
    const char* term = std::getenv("TERM");
    // Matches any TERM that begins with vt, such as vt220.
    con.decoder.set_help_key_28(term && term[0] == 'v' && term[1] == 't');
    con.output.reset();
    con.output.utf8 = con.utf8;
    con.output.cursor_hidden = false;
    con.buffer.clear();
    // Changes from before the opening count as already seen by both readers.
    con.resize_reported = con.resize_taken = resize_count.load();
    // atexit handlers cannot be removed, so one registration serves all later openings;
    // console_restore does nothing if the console is closed by then.
    if (!con.exit_restore_registered) {
        std::atexit(restore_at_exit);
        con.exit_restore_registered = true;
    }
    return handle;
}

int console_close()
{
    if (con.handle < 0) {
        errno = EBADF;
        return -1;
    }
    // Must precede the close, since restoring needs the handle to write sequences and set the
    // mode.
    console_restore();
    int result = con.device->close(con.handle);
    con.handle = -1;
    con.buffer.clear();
    return result;
}

int console_handle() { return con.handle; }
bool console_utf8() { return con.handle >= 0 ? con.utf8 : locale_is_utf8(); }
int console_raw() { return con.raw; }

long console_write(const void* data, unsigned long size)
{
    if (con.handle < 0) {
        errno = EBADF;
        return -1;
    }
    con.translated.clear();
    con.output.translate(static_cast<const unsigned char*>(data), static_cast<long>(size), con.translated);
    if (!con.translated.empty() &&
        con.device->write(con.handle, con.translated.data(), con.translated.size()) < 0)
        return -1;
    // Reports the caller's byte count, not the translated one, which may be longer, shorter or
    // zero when a sequence is still incomplete.
    return static_cast<long>(size);
}

int console_set_raw(int raw)
{
    if (con.handle < 0) {
        errno = EBADF;
        return -1;
    }
    // Remembers the hidden cursor before showing it, so that entering raw mode later can bring
    // back the program's choice.
    if (!raw && con.output.cursor_hidden) {
        write_direct("\x1b[?25h");
        con.output.cursor_hidden = false;
        con.hidden_while_normal = true;
    }
    if (con.device->set_raw(con.handle, raw) < 0)
        return -1;
    if (raw) {
        write_direct("\x1b[?2004h");
        if (con.hidden_while_normal) {
            write_direct("\x1b[?25l");
            con.output.cursor_hidden = true;
            con.hidden_while_normal = false;
        }
    } else if (con.raw) {
        write_direct("\x1b[?2004l");
    }
    // Updated only once the device has accepted the mode, so a failed switch leaves the old value.
    con.raw = raw;
    return 0;
}

void console_restore()
{
    if (con.handle < 0)
        return;
    int saved_errno = errno;
    if (con.output.cursor_hidden) {
        write_direct("\x1b[?25h");
        con.output.cursor_hidden = false;
    }
    if (con.raw)
        write_direct("\x1b[?2004l");
    // Done even when con.raw is 0, because a position query makes the terminal raw without
    // recording it there.
    con.device->set_raw(con.handle, 0);
    con.raw = 0;
    con.hidden_while_normal = false;
    errno = saved_errno;
}

int console_poll(int timeout_ms)
{
    if (con.handle < 0)
        return 0;
    int64_t deadline = timeout_ms < 0 ? -1 : time_now_ms() + timeout_ms;
    for (;;) {
        drain_input();
        if (!con.buffer.empty())
            return 1;
        unsigned resizes = resize_count.load();
        if (resizes != con.resize_reported) {
            con.resize_reported = resizes;
            return -1;
        }
        int wait = -1;
        if (deadline >= 0) {
            int64_t left = deadline - time_now_ms();
            if (left <= 0)
                return 0;
            wait = static_cast<int>(left);
        }
        if (!con.decoder.pending())
            note_keys_taken();
        con.device->wait(con.handle, escape_wait(wait));
    }
}

void console_record_keys() { write_key_record(true); }

uint64_t key_buffer_read_position() { return con.base; }
uint64_t key_buffer_write_position() { return con.base + con.buffer.size(); }

key_entry key_buffer_entry(uint64_t position)
{
    // Positions already taken or not yet filled give an all-zero entry.
    if (position < con.base || position >= con.base + con.buffer.size())
        return key_entry{};
    return con.buffer[position - con.base];
}

int console_read_byte()
{
    if (con.buffer.empty())
        drain_input();
    if (con.buffer.empty())
        return -1;
    // The scan code is dropped here; a caller that needs it must look at key_buffer_entry first. A
    // typed NUL returns 0, distinct from the -1 for an empty buffer.
    int c = con.buffer.front().character;
    con.buffer.pop_front();
    ++con.base;
    return c;
}

void key_buffer_flush()
{
    drain_input();
    std::deque<key_entry> kept;
    for (const key_entry& e : con.buffer)
        if (e.pasted)
            kept.push_back(e);
    // The read position moves up by the number discarded and the write position stays. With base
    // 10 and five entries, two of them pasted, base becomes 13 and the write position remains 15.
    con.base += con.buffer.size() - kept.size();
    con.buffer.swap(kept);
}

int console_query_position(char* reply, int size)
{
    if (con.handle < 0) {
        errno = EBADF;
        return -1;
    }
    drain_input();
    // Clearing these also keeps an old answer from being taken for the reply to the new query.
    if (!con.decoder.answers.empty()) {  // late answers to earlier queries
        con.decoder.answers.clear();
        con.silent = false;
    }
    if (con.silent)
        return -1;
    // Outside raw mode the answer would be echoed and held for a whole line:
    // the terminal is raw for the query.
    struct raw_for_query {
        // Switches the device directly, leaving con.raw and bracketed paste alone; the destructor
        // undoes it on every return path.
        bool was_normal = con.raw == 0;
        raw_for_query() { if (was_normal) con.device->set_raw(con.handle, 1); }
        ~raw_for_query() { if (was_normal) con.device->set_raw(con.handle, 0); }
    } raw;
    if (console_write("\x1b[6n", 4) < 0)
        return -1;
    // Tells the decoder to take the coming sequence as an answer and not as a key.
    ++con.decoder.answers_due;
    int64_t deadline = time_now_ms() + position_answer_wait_ms;
    for (;;) {
        drain_input();
        std::string& answers = con.decoder.answers;
        size_t end = answers.find('R');
        if (end != std::string::npos) {
            int length = static_cast<int>(end + 1);
            // Leaves room for the terminating NUL. The eight-byte answer ESC[24;80R fits a reply
            // of 9 or more; with size 8, seven bytes are copied and the final R is cut off.
            int copied = length < size ? length : size - 1;
            if (copied > 0)
                std::memcpy(reply, answers.data(), static_cast<size_t>(copied));
            if (size > 0)
                reply[copied > 0 ? copied : 0] = '\0';
            answers.erase(0, end + 1);
            return copied;
        }
        int64_t left = deadline - time_now_ms();
        if (left <= 0) {
            con.silent = true;
            return -1;
        }
        con.device->wait(con.handle, escape_wait(static_cast<int>(left)));
    }
}

// Falls back to 3 also when the terminal has its interrupt character switched off, unlike
// console_eof_byte, which returns -1 in that case.
int console_interrupt_byte()
{
    if (con.device == &terminal_device && have_saved_state && saved_state.c_cc[VINTR] != _POSIX_VDISABLE)
        return saved_state.c_cc[VINTR];
    return 3;
}

int console_eof_byte()
{
    if (con.device != &terminal_device || !have_saved_state)
        return 4;
    return saved_state.c_cc[VEOF] == _POSIX_VDISABLE ? -1 : saved_state.c_cc[VEOF];
}

int console_window_size(int* lines, int* columns)
{
    if (con.handle < 0) {
        errno = EBADF;
        return -1;
    }
    return con.device->window_size(con.handle, lines, columns);
}

bool console_take_resize()
{
    unsigned resizes = resize_count.load();
    if (resizes == con.resize_taken)
        return false;
    // Several changes since the last call are taken together and give a single true.
    con.resize_taken = resizes;
    return true;
}

void console_note_resize() { on_resize(SIGWINCH); }

namespace {
// Differs from -1, which means nothing has been saved yet: the standard handle was closed to begin
// with.
constexpr int closed_handle = -2;
}

int std_to_console(int std_handle, int* saved)
{
    if (con.handle < 0) {
        errno = EBADF;
        return -1;
    }
    // *saved stays as it was, so a later std_restore has nothing to undo.
    if (con.device->is_terminal(std_handle))
        return 0;
    // Only the first redirection saves, or a second one would keep the console in place of the
    // original. The duplicate gets a number of at least 3, clear of the standard handles, and is
    // not inherited by started programs.
    if (*saved == -1) {
        *saved = ::fcntl(std_handle, F_DUPFD_CLOEXEC, 3);
        if (*saved < 0) {
            if (errno != EBADF)
                return -1;
            *saved = closed_handle;  // nothing to keep: it is closed again at restore
        }
    }
    // The descriptor made by dup2 has no close-on-exec flag, so a started program inherits the
    // console here.
    return ::dup2(con.handle, std_handle) < 0 ? -1 : 0;
}

int std_restore(int std_handle, int* saved)
{
    if (*saved == closed_handle) {
        ::close(std_handle);
        *saved = -1;
        return 0;
    }
    if (*saved < 0)
        return 0;
    int result = ::dup2(*saved, std_handle) < 0 ? -1 : 0;
    // Closing the duplicate could overwrite the errno that explains a failed dup2.
    int saved_errno = errno;
    ::close(*saved);
    *saved = -1;
    errno = saved_errno;
    return result;
}

}  // namespace host
