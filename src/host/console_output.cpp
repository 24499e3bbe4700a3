// The console's output translator.
//
// The program writes for the PC-9800 console; a host terminal knows ANSI.
// Cursor visibility ("\e[>5h" hides, "\e[>5l" shows) becomes the private
// mode 25; the function-key line ("\e[>1h", "\e[>1l") and the kanji-mode
// switches ("\e)3", "\e)0") mean nothing here and are dropped.  Other
// sequences pass unchanged.  On a UTF-8 terminal Shift JIS text becomes
// UTF-8; a double-byte character always takes two columns on the program's
// screen, so one whose Unicode form a terminal may draw in one column (box
// drawing, Greek, circled digits: the ambiguous-width ones) is followed by a
// blank.  A sequence or a lead byte at the end of one write is finished by
// the next.
#include "host/codeset.h"
#include "host/console.h"
#include "host/sjis.h"

namespace host {

namespace {

constexpr unsigned char esc = 0x1B;
constexpr size_t longest_sequence = 64;

struct sequence_row {
    const char* from;
    const char* to;
};
constexpr sequence_row translated[] = {
    {"\x1b[>5h", "\x1b[?25l"},
    {"\x1b[>5l", "\x1b[?25h"},
    {"\x1b[>1h", ""},
    {"\x1b[>1l", ""},
    {"\x1b)3", ""},
    {"\x1b)0", ""},
};

// Whether escape (ESC and what followed) is a whole sequence.
bool sequence_done(const std::string& escape)
{
    if (escape.size() < 2)
        return false;
    unsigned char second = static_cast<unsigned char>(escape[1]);
    if (second == '[') {
        unsigned char last = static_cast<unsigned char>(escape.back());
        return escape.size() >= 3 && last >= 0x40 && last <= 0x7E;
    }
    if (second == '(' || second == ')' || second == '*' || second == '+' || second == '#')
        return escape.size() >= 3;
    return true;
}

// A Unicode form that is safe to send: no C1 controls, no private use.
bool printable(char32_t u)
{
    return u >= 0x20 && !(u >= 0x7F && u < 0xA0) && !(u >= 0xE000 && u <= 0xF8FF);
}

}  // namespace

void output_translator::reset()
{
    escape_.clear();
    in_escape_ = false;
    lead_ = -1;
}

void output_translator::sequence(std::string& out)
{
    for (const auto& row : translated) {
        if (escape_ == row.from) {
            out += row.to;
            if (escape_ == translated[0].from)
                cursor_hidden = true;
            else if (escape_ == translated[1].from)
                cursor_hidden = false;
            return;
        }
    }
    if (escape_ == "\x1b[?25l")
        cursor_hidden = true;
    else if (escape_ == "\x1b[?25h")
        cursor_hidden = false;
    out += escape_;
}

void output_translator::text(unsigned char c, std::string& out)
{
    if (lead_ >= 0) {
        unsigned char pair[2] = {static_cast<unsigned char>(lead_), c};
        lead_ = -1;
        if (is_trail_byte(c)) {
            char32_t u = cp932_to_unicode(pair, 2);
            if (!printable(u))
                u = 0xFFFD;
            encode_utf8(u, out);
            if (!is_wide_unicode(u))
                out += ' ';
            return;
        }
        out += '?';  // a lead byte without its trail byte
    }
    if (is_lead_byte(c)) {
        lead_ = c;
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        char32_t u = cp932_to_unicode(&c, 1);  // half-width katakana
        if (printable(u))
            encode_utf8(u, out);
        else
            out += '?';
    }
}

void output_translator::translate(const unsigned char* bytes, long length, std::string& out)
{
    for (long i = 0; i < length; ++i) {
        unsigned char c = bytes[i];
        if (in_escape_) {
            if (c == esc) {  // an unfinished sequence: let it go as it was
                out += escape_;
                escape_.assign(1, static_cast<char>(esc));
                continue;
            }
            escape_ += static_cast<char>(c);
            if (sequence_done(escape_)) {
                sequence(out);
                in_escape_ = false;
            } else if (escape_.size() >= longest_sequence) {
                out += escape_;
                in_escape_ = false;
            }
            continue;
        }
        if (c == esc) {
            if (lead_ >= 0)
                out += '?';
            lead_ = -1;
            in_escape_ = true;
            escape_.assign(1, static_cast<char>(esc));
        } else if (utf8) {
            text(c, out);
        } else {
            out += static_cast<char>(c);
        }
    }
}

}  // namespace host
