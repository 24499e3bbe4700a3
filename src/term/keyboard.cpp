// Keyboard input: the key wait with its once-a-second tick, the raw key
// source over the console's keyboard buffer (PC-9800 entries of a character
// byte and a scan code), the scan-code tables, the pushed-back keys and the
// flushing of type-ahead.
//
// On this host every buffer entry is exactly one byte of console input, so
// the raw source looks only at the entry at the read position: the bytes of
// a double-byte character typed just before a special key are never skipped.
#include "term/keyboard.h"

#include "host/clock.h"
#include "host/console.h"
#include "term/terminal.h"

static_assert(KEY_HELP == 363 && KEY_NPAGE == 338 && KEY_END == 360 && KEY_ENTER == 343);

// Scan code table: scan code -> key code.
const scan_code_row scan_codes[32] = {
    {0x1A, 0},         {0x3A, KEY_UP},    {0x3D, KEY_DOWN},   {0x3C, KEY_RIGHT},
    {0x3B, KEY_LEFT},  {0x38, KEY_INS},   {0x39, KEY_DEL},    {0x3E, KEY_HOME},
    {0xAE, KEY_END},   {0x36, KEY_PPAGE}, {0x37, KEY_NPAGE},
    {0x62, KEY_F0 + 1}, {0x63, KEY_F0 + 2}, {0x64, KEY_F0 + 3}, {0x65, KEY_F0 + 4}, {0x66, KEY_F0 + 5},
    {0x67, KEY_F0 + 6}, {0x68, KEY_F0 + 7}, {0x69, KEY_F0 + 8}, {0x6A, KEY_F0 + 9}, {0x6B, KEY_F0 + 10},
    {0x82, KEY_F0 + 11}, {0x83, KEY_F0 + 12}, {0x84, KEY_F0 + 13}, {0x85, KEY_F0 + 14}, {0x86, KEY_F0 + 15},
    {0x87, KEY_F0 + 16}, {0x88, KEY_F0 + 17}, {0x89, KEY_F0 + 18}, {0x8A, KEY_F0 + 19}, {0x8B, KEY_F0 + 20},
    {0x3F, KEY_HELP},
};

// Letter scan table: the keys A to Z.
const unsigned char letter_scan_table[26] = {
    0x1D, 0x2D, 0x2B, 0x1F, 0x12, 0x20, 0x21, 0x22, 0x17, 0x23, 0x24, 0x25, 0x2F,
    0x2E, 0x18, 0x19, 0x10, 0x13, 0x1E, 0x14, 0x16, 0x2C, 0x11, 0x2A, 0x15, 0x29,
};

int pushback_count = 0;
unsigned char last_second[3] = {0xFF, 0xFF, 0xFF};
int (*key_idle_hook)() = nullptr;

namespace {

unsigned char pushback[pushback_size];
uint64_t bios_head = 0;
bool resize_ends_wait = false;  // a change of screen size seen while no one waited

// The key code of a scan code, or -1 when the table lacks it.
int scan_to_key(unsigned char scan)
{
    for (const auto& row : scan_codes)
        if (row.scan == scan)
            return row.key;
    return -1;
}

int letter_of_scan(unsigned char scan)
{
    for (int i = 0; i < 26; ++i)
        if (letter_scan_table[i] == scan)
            return 'a' + i;
    return -1;
}

// A zero character with a known scan code, or a GRPH byte with a letter's or
// a special key's scan code.
bool is_special_entry(const host::key_entry& e)
{
    if (e.character == 0)
        return scan_to_key(e.scan) >= 0;
    bool grph = (e.character >= 0x80 && e.character <= 0x9F) || e.character >= 0xE0;
    return grph && e.scan != 0 && (letter_of_scan(e.scan) >= 0 || scan_to_key(e.scan) >= 0);
}

// Reads what is pending without waiting; a change of screen size seen here
// still ends the next key wait.
bool keys_pending()
{
    int r = host::console_poll(0);
    if (r < 0)
        resize_ends_wait = true;
    return r > 0;
}

void take_time(unsigned char out[3])
{
    host::local_time now;
    if (host::local_time_of(host::time_now(), &now) < 0)
        return;
    out[0] = static_cast<unsigned char>(now.hour);
    out[1] = static_cast<unsigned char>(now.minute);
    out[2] = static_cast<unsigned char>(now.second);
}

}  // namespace

void record_key_position() { bios_head = host::key_buffer_read_position(); }

int key_available(long)
{
    if (pushback_count > 0)
        return 1;
    if (console_handle < 0)
        return 0;
    return keys_pending() ? 1 : 0;
}

int push_back_key(int key, bool at_bottom)
{
    if (key == -1 || console_handle < 0 || pushback_count >= pushback_size)
        return -1;
    if (at_bottom) {
        for (int i = pushback_count; i > 0; --i)
            pushback[i] = pushback[i - 1];
        pushback[0] = static_cast<unsigned char>(key);
    } else {
        pushback[pushback_count] = static_cast<unsigned char>(key);
    }
    ++pushback_count;
    return key;
}

void flush_keys()
{
    if (console_handle >= 0)
        host::key_buffer_flush();
    pushback_count = 0;
    bios_head = host::key_buffer_read_position();
}

int read_raw_key()
{
    if (pushback_count > 0)
        return pushback[--pushback_count];
    if (console_handle < 0)
        return -1;
    for (;;) {
        while (host::key_buffer_read_position() == host::key_buffer_write_position()) {
            if (host::console_poll(-1) < 0)
                resize_ends_wait = true;
        }
        host::key_entry e = host::key_buffer_entry(host::key_buffer_read_position());
        bool special = is_special_entry(e);
        put_cap(CAP_SINGLE_BYTE);
        int c = host::console_read_byte();
        put_cap(CAP_DOUBLE_BYTE);
        bios_head = host::key_buffer_read_position();
        if (c < 0)
            return -1;
        if (e.character == 0 && !special)
            continue;  // a scan code nobody knows: pass it over
        if (!special)
            return c;
        push_back_key(e.scan, false);
        return 0;
    }
}

int read_key(int tick_signal, int)
{
    if (last_second[0] == 0xFF)
        take_time(last_second);
    while (!key_available(0)) {
        if (console_handle < 0)
            return KEY_NONE;
        if (resize_ends_wait) {
            resize_ends_wait = false;
            return KEY_NONE;
        }
        unsigned char now[3] = {last_second[0], last_second[1], last_second[2]};
        take_time(now);
        if (now[0] != last_second[0] || now[1] != last_second[1] || now[2] != last_second[2]) {
            if (tick_signal != 0)
                host::raise_signal(tick_signal);
            last_second[0] = now[0], last_second[1] = now[1], last_second[2] = now[2];
            if (key_idle_hook) {
                int result = key_idle_hook();
                if (result < 0)
                    return result;
            }
        }
        if (host::console_poll(host::ms_to_next_second()) < 0)
            resize_ends_wait = true;
    }
    int c = read_raw_key();
    if (c < 0)
        return KEY_NONE;
    if (c == 127)
        return KEY_DEL;
    if (c == 8)
        return KEY_BS;
    if (c != 0)
        return c;
    if (!key_available(0))
        return 0;
    int scan = read_raw_key();
    if (scan < 0)
        return KEY_NONE;
    int key = scan_to_key(static_cast<unsigned char>(scan));
    if (key >= 0)
        return key;
    int letter = letter_of_scan(static_cast<unsigned char>(scan));
    return letter >= 0 ? KEY_ALT + letter : KEY_NONE;
}

int wait_for_key(int timeout_ms)
{
    if (pushback_count > 0)
        return 1;
    if (resize_ends_wait) {
        resize_ends_wait = false;
        return -1;
    }
    if (console_handle < 0)
        return 0;
    return host::console_poll(timeout_ms);
}

bool take_screen_resize() { return host::console_take_resize(); }
