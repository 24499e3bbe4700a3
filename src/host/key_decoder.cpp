// The key decoder: host terminal input to PC-9800 keyboard-buffer entries.
//
// Plain bytes become entries with scan code 0 (UTF-8 text first becomes its
// CP932 bytes); the tty's erase byte becomes 8, so Backspace is BS; a typed
// NUL becomes the Ctrl-@ entry, so it cannot take the next key for a scan
// code.  Escape sequences of xterm, VT220, the Linux console, rxvt, screen
// and tmux become a zero character with the key's scan code; ESC with a
// letter (the Meta key) becomes a GRPH entry.  Shift with F1-F10 gives
// F11-F20, as on the PC-9800 keyboard; other modifiers are ignored.  A
// bracketed paste is delivered as pasted text, whatever it holds.  While a
// cursor-position answer is due, "\e[row;colR" is that answer, not a key.
#include "host/codeset.h"
#include "host/console.h"

#include <cstdlib>

namespace host {

const unsigned char letter_scan_codes[26] = {
    0x1D, 0x2D, 0x2B, 0x1F, 0x12, 0x20, 0x21, 0x22, 0x17, 0x23, 0x24, 0x25, 0x2F,
    0x2E, 0x18, 0x19, 0x10, 0x13, 0x1E, 0x14, 0x16, 0x2C, 0x11, 0x2A, 0x15, 0x29,
};

namespace {

constexpr unsigned char esc = 0x1B;
constexpr size_t longest_sequence = 64;
constexpr char paste_end[] = "\x1b[201~";

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The numbers of "\e[<params><final>", missing ones as -1.
void parse_parameters(const std::string& params, int* first, int* second)
{
    *first = *second = -1;
    const char* p = params.c_str();
    if (*p >= '0' && *p <= '9')
        *first = static_cast<int>(std::strtol(p, const_cast<char**>(&p), 10));
    if (*p == ';') {
        ++p;
        if (*p >= '0' && *p <= '9')
            *second = static_cast<int>(std::strtol(p, nullptr, 10));
    }
}

// xterm's modifier parameter: 1 + (shift 1, alt 2, ctrl 4, meta 8).
bool has_shift(int modifier) { return modifier > 1 && ((modifier - 1) & 1); }

// The keys of "\e[<n>~" (VT220 numbering, shared by xterm, rxvt, the Linux
// console, screen and tmux): a scan code, or a function-key number as -n.
int tilde_key(int n, bool help_28)
{
    switch (n) {
    case 1: case 7: return scan_home;  // 7: rxvt
    case 2: return scan_ins;
    case 3: return scan_del;
    case 4: case 8: return scan_end;   // 8: rxvt
    case 5: return scan_ppage;
    case 6: return scan_npage;
    case 28: return help_28 ? scan_help : -15;
    default: break;
    }
    static constexpr int function_numbers[][2] = {
        {11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 5}, {17, 6}, {18, 7}, {19, 8}, {20, 9}, {21, 10},
        {23, 11}, {24, 12}, {25, 13}, {26, 14}, {29, 16}, {31, 17}, {32, 18}, {33, 19}, {34, 20},
    };
    for (const auto& row : function_numbers)
        if (row[0] == n)
            return -row[1];
    return 0;
}

}  // namespace

void key_decoder::add(unsigned char character, unsigned char scan)
{
    key_entry e;
    e.character = character;
    e.scan = scan;
    e.pasted = in_paste_;
    entries.push_back(e);
}

void key_decoder::special(unsigned char scan) { add(0, scan); }

// Shift with F1-F10 is F11-F20 on the PC-9800; F11-F20 keep their number.
void key_decoder::function_key(int number, int modifier)
{
    if (has_shift(modifier) && number <= 10)
        number += 10;
    if (number >= 1 && number <= 10)
        special(static_cast<unsigned char>(scan_f1 + number - 1));
    else if (number >= 11 && number <= 20)
        special(static_cast<unsigned char>(scan_f11 + number - 11));
}

// One byte of text, typed or pasted: UTF-8 is gathered into characters and
// delivered as CP932 bytes; a character CP932 lacks is dropped.
void key_decoder::text_byte(unsigned char c)
{
    if (utf8_ && (c >= 0x80 || !utf8_partial_.empty())) {
        if (c < 0x80) {
            utf8_partial_.clear();  // an unfinished character: drop it
        } else {
            utf8_partial_ += static_cast<char>(c);
            char32_t u = 0;
            int n = decode_utf8(utf8_partial_.data(), static_cast<int>(utf8_partial_.size()), u);
            if (n < 0 && utf8_partial_.size() > 1) {
                utf8_partial_.assign(1, static_cast<char>(c));  // the byte may start a new one
                n = decode_utf8(utf8_partial_.data(), 1, u);
            }
            if (n == 0)
                return;
            utf8_partial_.clear();
            unsigned char local[2];
            int length = n > 0 ? unicode_to_cp932(u, local) : 0;
            for (int i = 0; i < length; ++i)
                add(local[i], 0);
            return;
        }
    }
    if (in_paste_) {
        if (c != 0)
            add(c, 0);
    } else if (c == 0) {
        special(scan_nul);
    } else if (c == erase_) {
        add(8, 0);
    } else {
        add(c, 0);
    }
}

void key_decoder::feed(const unsigned char* bytes, int length)
{
    for (int i = 0; i < length; ++i) {
        unsigned char c = bytes[i];
        if (in_paste_) {
            paste_byte(c);
        } else if (!partial_.empty()) {
            escape_byte(c);
        } else if (c == esc) {
            utf8_partial_.clear();
            partial_.assign(1, static_cast<char>(esc));
        } else {
            text_byte(c);
        }
    }
}

// The byte after ESC: a sequence begins, or ESC was a key of its own, or
// it was the Meta key with a letter.
void key_decoder::after_escape(unsigned char c)
{
    if (c == '[' || c == 'O') {
        partial_ += static_cast<char>(c);
    } else if (c == esc) {
        text_byte(esc);  // ESC ESC: the first one was a key of its own
    } else if (is_letter(c)) {
        partial_.clear();
        add(grph_character, letter_scan_codes[(c | 0x20) - 'a']);
    } else {
        partial_.clear();
        text_byte(esc);
        feed(&c, 1);
    }
}

// One more byte of an escape sequence begun with "\e[" or "\eO".
void key_decoder::escape_byte(unsigned char c)
{
    if (partial_.size() == 1) {
        after_escape(c);
        return;
    }
    bool csi = partial_[1] == '[';
    bool more, final_byte;
    if (csi && partial_.size() == 2 && c == '[') {
        more = true, final_byte = false;  // "\e[[A": the Linux console's F1
    } else if (csi && partial_.size() == 3 && partial_[2] == '[') {
        more = false, final_byte = c >= 0x40 && c <= 0x7E;
    } else if (csi) {
        more = (c >= 0x30 && c <= 0x3F) || (c >= 0x20 && c <= 0x2F && c != '$');
        final_byte = (c >= 0x40 && c <= 0x7E) || c == '$';  // '$': rxvt's Shift
    } else {
        more = (c >= '0' && c <= '9') || c == ';';
        final_byte = c >= 0x40 && c <= 0x7E;
    }
    if (!more && !final_byte) {
        // Not a sequence after all (a control byte inside): drop what was
        // gathered and take the byte afresh.
        partial_.clear();
        feed(&c, 1);
        return;
    }
    partial_ += static_cast<char>(c);
    if (more) {
        if (partial_.size() >= longest_sequence)
            partial_.clear();  // nothing sends this much: drop it
        return;
    }
    std::string body = partial_.substr(2);
    partial_.clear();
    if (csi)
        csi_key(body);
    else
        ss3_key(body);
}

// "\e[" sequences: body is what follows "\e[", final byte included.
void key_decoder::csi_key(const std::string& body)
{
    char final = body.back();
    if (body[0] == '[') {  // Linux console F1-F5: "\e[[A" ... "\e[[E"
        if (final >= 'A' && final <= 'E')
            function_key(final - 'A' + 1, 0);
        return;
    }
    if (body[0] == '?' || body[0] == '>' || body[0] == '<' || body[0] == '=')
        return;  // answers and reports the program never asked for
    std::string params = body.substr(0, body.size() - 1);
    int first, second;
    parse_parameters(params, &first, &second);
    if (final == 'R' && answers_due > 0 && first >= 0 && second >= 0) {
        --answers_due;
        answers += "\x1b[";
        answers += body;
        return;
    }
    int modifier = second;
    if (cursor_or_function_key(final, modifier))
        return;
    switch (final) {
    case '$': modifier = 2; break;  // rxvt: with Shift
    case '^': modifier = 5; break;  // rxvt: with Ctrl
    case '@': modifier = 6; break;  // rxvt: with Ctrl and Shift
    case '~': break;
    default: return;
    }
    if (first == 200) {
        in_paste_ = true;
        paste_marker_.clear();
        return;
    }
    int key = tilde_key(first, help_28_);
    if (key > 0)
        special(static_cast<unsigned char>(key));
    else if (key < 0)
        function_key(-key, modifier);
}

// The final letters both "\e[" and "\eO" sequences give: the cursor keys,
// Home, End and F1 to F4.  Whether FINAL was one of them.
bool key_decoder::cursor_or_function_key(char final, int modifier)
{
    switch (final) {
    case 'A': case 'a': special(scan_up); return true;
    case 'B': case 'b': special(scan_down); return true;
    case 'C': case 'c': special(scan_right); return true;
    case 'D': case 'd': special(scan_left); return true;
    case 'H': special(scan_home); return true;
    case 'F': special(scan_end); return true;
    case 'P': case 'Q': case 'R': case 'S': function_key(final - 'P' + 1, modifier); return true;
    default: return false;
    }
}

// "\eO" sequences: cursor and function keys in application mode, and the
// keypad's application keys, which give the characters printed on them.
void key_decoder::ss3_key(const std::string& body)
{
    char final = body.back();
    int modifier = body.size() > 1 ? std::atoi(body.c_str()) : -1;
    if (cursor_or_function_key(final, modifier))
        return;
    switch (final) {
    case 'M': text_byte('\r'); return;
    case 'X': text_byte('='); return;
    default: break;
    }
    static constexpr char keypad[] = "*+,-./0123456789";  // "\eOj" ... "\eOy"
    if (final >= 'j' && final <= 'y')
        text_byte(static_cast<unsigned char>(keypad[final - 'j']));
}

// Inside a bracketed paste: everything is text up to "\e[201~".
void key_decoder::paste_byte(unsigned char c)
{
    if (c == static_cast<unsigned char>(paste_end[paste_marker_.size()])) {
        paste_marker_ += static_cast<char>(c);
        if (paste_marker_.size() == sizeof paste_end - 1) {
            paste_marker_.clear();
            utf8_partial_.clear();
            in_paste_ = false;
        }
        return;
    }
    std::string held;
    held.swap(paste_marker_);
    for (char h : held)
        text_byte(static_cast<unsigned char>(h));
    if (c == esc)
        paste_marker_.assign(1, static_cast<char>(esc));
    else
        text_byte(c);
}

void key_decoder::expire()
{
    utf8_partial_.clear();
    if (in_paste_) {
        std::string held;
        held.swap(paste_marker_);
        for (char h : held)
            text_byte(static_cast<unsigned char>(h));
        return;
    }
    if (partial_.empty())
        return;
    std::string held;
    held.swap(partial_);
    if (held.size() == 2 && is_letter(static_cast<unsigned char>(held[1]))) {
        add(grph_character, letter_scan_codes[(held[1] | 0x20) - 'a']);  // Meta-O
        return;
    }
    text_byte(esc);
    for (size_t i = 1; i < held.size(); ++i)
        text_byte(static_cast<unsigned char>(held[i]));
}

}  // namespace host
