// The console device "CON": the controlling terminal (/dev/tty).
//
// Provides: opening and closing the console; raw mode and the state found at
// start, which comes back on every exit path; output through a translator of
// what only the PC-9800 console knows (its cursor, function-key line and
// kanji-mode sequences) and of Shift JIS to UTF-8; the keyboard buffer view,
// into which the host's key sequences are decoded as PC-9800 entries (a
// character byte and a scan code); the cursor-position query with a bounded
// wait; the window size and SIGWINCH; standard handles redirected to the
// console.  The device underneath is a table of functions, so tests run all
// of this against a fake terminal.  With QVKEYLOG naming a file, the key
// wait appends a record of the keys taken to it for the screen tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// ---- the PC-9800 keyboard buffer ------------------------------------------

// One entry as the BIOS keeps it: the byte a console read delivers and the
// scan code of the key.  Plain text bytes carry scan code 0.
struct key_entry {
    unsigned char character = 0;
    unsigned char scan = 0;
    bool pasted = false;  // from a bracketed paste: never discarded as type-ahead
};

// Scan codes of the keys the decoder delivers as special keys.
enum : unsigned char {
    scan_nul = 0x1A,  // Ctrl-@: a typed NUL
    scan_up = 0x3A,
    scan_down = 0x3D,
    scan_right = 0x3C,
    scan_left = 0x3B,
    scan_ins = 0x38,
    scan_del = 0x39,
    scan_home = 0x3E,
    scan_end = 0xAE,
    scan_ppage = 0x36,
    scan_npage = 0x37,
    scan_help = 0x3F,
    scan_f1 = 0x62,   // F1-F10: 0x62-0x6B
    scan_f11 = 0x82,  // F11-F20 (Shift+F1-F10): 0x82-0x8B
};
// Scan codes of the letter keys A-Z, for GRPH (Alt) with a letter.
extern const unsigned char letter_scan_codes[26];
// The character byte of a GRPH entry (any byte of 0x80-0x9F, 0xE0-0xFF would do).
constexpr unsigned char grph_character = 0xE0;

// ---- decoding host key sequences ------------------------------------------

// Turns the bytes a terminal sends into keyboard-buffer entries.  Knows the
// sequences of xterm, VT220, the Linux console, rxvt, screen and tmux;
// unknown sequences are dropped.  A sequence cut short (a lone ESC) stays
// pending until `expire` is called after the ESC timeout.
class key_decoder {
public:
    void set_erase_byte(int erase) { erase_ = erase; }
    void set_utf8(bool utf8) { utf8_ = utf8; }
    // "\e[28~" is the Help key on the VT220 family, F15 everywhere else.
    void set_help_key_28(bool help) { help_28_ = help; }
    // How many cursor-position answers are still due; while one is, a
    // "\e[row;colR" is an answer, never a key.
    int answers_due = 0;

    void feed(const unsigned char* bytes, int length);
    void expire();         // the ESC timeout passed: deliver what is pending as typed
    bool pending() const { return !partial_.empty() || !utf8_partial_.empty() || !paste_marker_.empty(); }

    // What was decoded; the console moves entries into its buffer.
    std::vector<key_entry> entries;
    std::string answers;   // cursor-position answers, each ended by 'R'

private:
    void add(unsigned char character, unsigned char scan);
    void text_byte(unsigned char c);
    void after_escape(unsigned char c);
    void escape_byte(unsigned char c);
    void special(unsigned char scan);
    void csi_key(const std::string& body);
    void ss3_key(const std::string& body);
    bool cursor_or_function_key(char final, int modifier);
    void function_key(int number, int modifier);
    void paste_byte(unsigned char c);

    std::string partial_;       // an escape sequence not yet complete
    std::string utf8_partial_;  // a UTF-8 character not yet complete
    std::string paste_marker_;
    bool in_paste_ = false;
    int erase_ = 127;
    bool utf8_ = true;
    bool help_28_ = false;
};

// ---- translating output ---------------------------------------------------

// The output side: PC-9800 sequences to their ANSI forms (or to nothing) and,
// when `utf8`, Shift JIS to UTF-8 with double-byte characters that a UTF-8
// terminal would draw in one column padded to two.  Keeps an unfinished
// sequence or a lead byte for the next write.
class output_translator {
public:
    bool utf8 = true;
    bool cursor_hidden = false;  // the last cursor sequence hid it
    void translate(const unsigned char* bytes, long length, std::string& out);
    void reset();
    // Nothing held back for the next write: no lead byte, no open sequence.
    bool idle() const { return lead_ < 0 && !in_escape_; }

private:
    void sequence(std::string& out);
    void text(unsigned char c, std::string& out);
    std::string escape_;
    bool in_escape_ = false;
    int lead_ = -1;
};

// ---- the device ------------------------------------------------------------

// What the console needs of a terminal.  Every function returns -1 with errno
// set on failure unless said otherwise.
struct console_device {
    int (*open)();                                                   // a handle
    int (*close)(int handle);
    long (*read)(int handle, void* buffer, unsigned long size);      // never blocks; 0 when nothing
    long (*write)(int handle, const void* data, unsigned long size);  // writes all
    int (*wait)(int handle, int timeout_ms);   // 1 input ready, 0 timeout, -1 a signal came
    int (*set_raw)(int handle, int raw);       // 0 = the state found at open
    int (*window_size)(int handle, int* lines, int* columns);
    int (*erase_byte)(int handle);             // the erase character of the state found
    int (*is_terminal)(int handle);            // 1 or 0
};
// Installs a device (null: the real terminal); returns the previous one.
// Only while the console is closed.
const console_device* set_console_device(const console_device* device);

// ---- the console -----------------------------------------------------------

// Opens "CON" for reading and writing; the console is opened once, a second
// call returns the same handle.  -1 with errno when there is no terminal.
int console_open();
int console_close();
int console_handle();  // -1 while closed
// The terminal's handle is numbered 10 or above (never one a script names).
constexpr int console_lowest_handle = 10;
// Moves the terminal's handle to a free number at LOWEST or above (for a
// redirection that names the number it has): the new number, or -1.
int console_move_above(int lowest);
// Whether the locale's code set is UTF-8, so text is converted both ways.
bool console_utf8();

// Writes through the translator.  Returns `size` or -1.
long console_write(const void* data, unsigned long size);

// Raw mode: no echo, no canonical input, no signals from keys, no flow
// control, no CR translation; bracketed paste on.  raw = 0 gives the state
// found at open, with the cursor shown.
int console_set_raw(int raw);
int console_raw();
// Back to the state found at open, from any exit path (also from a signal
// handler: only async-signal-safe calls).  Idempotent.
void console_restore();

// Reads what the terminal has sent, waiting up to `timeout_ms` (0: not at
// all, negative: no limit) for a key.  1 when the keyboard buffer holds an
// entry, 0 when it does not, -1 when the window size changed (that ends the
// wait once per change).
int console_poll(int timeout_ms);
// The keyboard buffer: entries from the read position up to the write
// position (both only grow).
uint64_t key_buffer_read_position();
uint64_t key_buffer_write_position();
key_entry key_buffer_entry(uint64_t position);
// Takes the entry at the read position and returns its character byte; -1
// when the buffer is empty.  Does not wait.
int console_read_byte();
// Discards the typed entries (and what the terminal sent but was not yet
// read); pasted text stays.
void key_buffer_flush();
// Brings the screen tests' key record (QVKEYLOG) up to date: the process is
// about to be replaced by another program.
void console_record_keys();

// Sends the cursor-position query and waits a bounded time for the answer;
// keys typed meanwhile stay in the buffer.  Writes the answer ("\e[24;80R")
// into `reply` and returns its length; -1 when the terminal does not answer.
// After one unanswered query the next ones fail at once until a late answer
// shows that the terminal does answer after all.
int console_query_position(char* reply, int size);
constexpr int position_answer_wait_ms = 300;
constexpr int escape_timeout_ms = 60;

// The window size the host knows (TIOCGWINSZ).  0 or -1.
int console_window_size(int* lines, int* columns);
// The interrupt character of the state found at open (Ctrl-C unless the
// terminal was set up otherwise); 3 for a device that does not say.
int console_interrupt_byte();
// The end-of-file character of the state found at open (Ctrl-D unless the
// terminal was set up otherwise); 4 for a device that does not say, -1 when
// the terminal has it switched off.
int console_eof_byte();
// True once after each change of the window size (SIGWINCH).
bool console_take_resize();
// Records a change of the window size (the SIGWINCH handler's work; tests
// call it to simulate one).
void console_note_resize();

// Standard input or output that is not a terminal: a duplicate of it is
// kept in *saved (once; *saved starts as -1) and the handle becomes a
// duplicate of the console.  0 or -1.
int std_to_console(int std_handle, int* saved);
// Puts the kept duplicate back and closes it.  0 or -1.
int std_restore(int std_handle, int* saved);

}  // namespace host
