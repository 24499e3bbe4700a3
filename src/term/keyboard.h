// Keyboard input and key codes.
//
// Provides: read_key, the key wait that raises the tick signal once a second
// and calls the idle hook; the raw key source over the keyboard buffer with
// its scan-code tables; the pushed-back keys; type-ahead flushing; the key
// names of bindings and menus (key_from_name, key_to_name) and the short
// names of the help screen; the wait for a key or a change of screen size.
#pragma once

// Key codes: 0-255 are the bytes of character keys.
enum key_code : int {
    KEY_BS_BYTE = 8,
    KEY_TAB = 9,
    KEY_RET = 13,
    KEY_ESC = 27,
    KEY_SPACE = 32,
    KEY_DEL_BYTE = 127,
    KEY_NONE = 257,  // no valid key: a read error, or a special key not in the tables
    KEY_DOWN = 258,
    KEY_UP,
    KEY_LEFT,
    KEY_RIGHT,
    KEY_HOME,
    KEY_BS,
    KEY_F0 = 264,    // F1-F20 are KEY_F0 + n
    KEY_F1 = 265,
    KEY_F10 = 274,
    KEY_F11 = 275,
    KEY_F20 = 284,
    KEY_DELLIN = 328,
    KEY_INSLIN,
    KEY_DEL,
    KEY_INS,
    KEY_EIC,
    KEY_CLR,
    KEY_EOS,
    KEY_EOL,
    KEY_ESF,
    KEY_ESR,
    KEY_NPAGE,
    KEY_PPAGE,
    KEY_STAB,
    KEY_CTAB,
    KEY_CATAB,
    KEY_ENTER,
    KEY_SRST,
    KEY_RST,
    KEY_PRINT,
    KEY_LL,
    KEY_A1,
    KEY_A3,
    KEY_B2,
    KEY_C1,
    KEY_C3,
    KEY_BTAB,
    KEY_BEG,
    KEY_CANC,
    KEY_CLOSE,
    KEY_COMM,
    KEY_COPY,
    KEY_CREAT,
    KEY_END,
    KEY_EXIT,
    KEY_FIND,
    KEY_HELP,        // 363
    KEY_EXPIRED = 364,  // an expired key wait
    KEY_ALT = 512,   // Alt (GRPH) with a letter: KEY_ALT + the lower-case letter
};
inline int function_key(int n) { return KEY_F0 + n; }
inline int alt_key(int letter) { return KEY_ALT + (letter | 0x20); }

// The key name table, row by row.
struct key_name_row {
    const char* name;
    int code;
};
extern const key_name_row key_names[63];
// The help screen's short names: "Home", "PageDn" ...
extern const key_name_row key_short_names[17];
const char* key_short_name(int code);  // null when the key has none

// Scan codes of the raw key source: scan code -> key code.
struct scan_code_row {
    unsigned char scan;
    int key;
};
extern const scan_code_row scan_codes[32];
extern const unsigned char letter_scan_table[26];

constexpr int pushback_size = 16;
extern int pushback_count;
extern unsigned char last_second[3];  // hour, minute, second of the last tick; 0xFF until set
extern int (*key_idle_hook)();        // called once a second while read_key waits

// Waits for one key and returns its code; raises `tick_signal` (when not 0)
// on every new second of the wait and calls the idle hook, whose negative
// result is returned at once.  A change of screen size ends the wait with
// KEY_NONE (take_screen_resize then says so).  The limit is not used.
int read_key(int tick_signal, int limit);
// 1 when a key is pending (pushed back or typed), else 0; answers at once.
int key_available(long limit_us);
// One raw byte, or 0 followed by a scan code for a special key; -1 when the
// console is closed.
int read_raw_key();
// Pushes a byte back: read next, or after the others with `at_bottom`.
// The key, or -1 (key -1, console closed, 16 keys already pushed back).
int push_back_key(int key, bool at_bottom);
// Discards type-ahead (not pasted text) and the pushed-back keys.
void flush_keys();
// Notes the keyboard buffer's read position (at set-up).
void record_key_position();

// Waits up to timeout_ms (negative: no limit) for a key without taking it:
// 1 a key is pending, 0 none came, -1 the screen size changed.  Never spins.
int wait_for_key(int timeout_ms);
// True once after each change of the screen size.
bool take_screen_resize();

int key_from_name(const char* text, bool strict);
// Valid until the next call.
const char* key_to_name(int code, bool names);
