// Key names: the table that key bindings, menus and the customizer use, the
// help screen's short names, and the conversions between names and codes.
#include <cstring>
#include <string>

#include "format/format.h"
#include "host/sjis.h"
#include "term/keyboard.h"

// Translates between key codes and their written names by searching small fixed tables from the
// top. key_from_name tries single characters, function keys and prefixed forms before it looks in
// this table. key_to_name goes the other way: it looks here first, then builds a name for function
// keys, Alt letters and plain bytes. The two directions have to stay in step, so a new key needs
// its row here for both.
const key_name_row key_names[63] = {
    {"DOWN", KEY_DOWN},     {"UP", KEY_UP},         {"LEFT", KEY_LEFT},     {"RIGHT", KEY_RIGHT},
    {"HOME", KEY_HOME},     {"BS", KEY_BS},         {"ASTER", '*'},         {"PLUS", '+'},
    {"COMMA", ','},         {"MINUS", '-'},         {"DOT", '.'},           {"SLASH", '/'},
    {"TK0", '0'},           {"TK1", '1'},           {"TK2", '2'},           {"TK3", '3'},
    {"TK4", '4'},           {"TK5", '5'},           {"TK6", '6'},           {"TK7", '7'},
    {"TK8", '8'},           {"TK9", '9'},           {"EQUAL", '='},         {"RET", KEY_RET},
    {"ESC", KEY_ESC},       {"TAB", KEY_TAB},       {"SPACE", KEY_SPACE},   {"DELLIN", KEY_DELLIN},
    {"INSLIN", KEY_INSLIN}, {"DEL", KEY_DEL},       {"INS", KEY_INS},       {"EIC", KEY_EIC},
    {"CLR", KEY_CLR},       {"EOS", KEY_EOS},       {"EOL", KEY_EOL},       {"ESF", KEY_ESF},
    {"ESR", KEY_ESR},       {"NPAGE", KEY_NPAGE},   {"PPAGE", KEY_PPAGE},   {"STAB", KEY_STAB},
    {"CTAB", KEY_CTAB},     {"CATAB", KEY_CATAB},   {"ENTER", KEY_ENTER},   {"SRST", KEY_SRST},
    {"RST", KEY_RST},       {"PRINT", KEY_PRINT},   {"LL", KEY_LL},         {"A1", KEY_A1},
    {"A3", KEY_A3},         {"B2", KEY_B2},         {"C1", KEY_C1},         {"C3", KEY_C3},
    {"BTAB", KEY_BTAB},     {"BEG", KEY_BEG},       {"CANC", KEY_CANC},     {"CLOSE", KEY_CLOSE},
    {"COMM", KEY_COMM},     {"COPY", KEY_COPY},     {"CREAT", KEY_CREAT},   {"END", KEY_END},
    {"EXIT", KEY_EXIT},     {"FIND", KEY_FIND},     {"HELP", KEY_HELP},
};

// For display only: key_from_name searches key_names with exact case, so it does not accept
// "PageDn" or "Home".
const key_name_row key_short_names[17] = {
    {"Home", KEY_HOME},     {"End", KEY_END},       {"DelLin", KEY_DELLIN}, {"InsLin", KEY_INSLIN},
    {"Del", KEY_DEL},       {"Ins", KEY_INS},       {"Beg", KEY_BEG},       {"Eol", KEY_EOL},
    {"PageDn", KEY_NPAGE},  {"PageUp", KEY_PPAGE},  {"Clr", KEY_CLR},       {"Enter", KEY_ENTER},
    {"Help", KEY_HELP},     {"Bs", KEY_BS},         {"Tab", KEY_TAB},       {"Ret", KEY_RET},
    {"Esc", KEY_ESC},
};

const char* key_short_name(int code)
{
    for (const auto& row : key_short_names)
        if (row.code == code)
            return row.name;
    return nullptr;
}

namespace {

bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The part of a name after its first character(s), read as a decimal 1-20
// for "F<n>": the function key's number, or -1.
int function_number(const char* digits)
{
    // Refuses an empty text and a leading zero, so "F01" is no function key.
    if (*digits < '1' || *digits > '9')
        return -1;
    int n = 0;
    for (; *digits; ++digits) {
        // Testing n before it grows keeps long digit strings from overflowing: "999" stops at its
        // third digit, when n is 99.
        if (*digits < '0' || *digits > '9' || n > 20)
            return -1;
        n = n * 10 + (*digits - '0');
    }
    return n >= 1 && n <= 20 ? n : -1;
}

// A name written with a prefix: "@a", "^A", "\033", "\e".  The code, or -1;
// *rest points after what was recognised.
int prefixed_code(const char* text, const char** rest)
{
    unsigned char c = static_cast<unsigned char>(text[1]);
    *rest = text + 2;
    if (text[0] == '@')
        return is_alpha(c) ? KEY_ALT + (c | 0x20) : -1;
    if (text[0] == '^') {
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        // "^A" gives 65 - 64 = 1. For "^?" the difference is -1, and the mask turns it into 127.
        return c >= '?' && c <= '_' ? (c - 64) & 127 : -1;
    }
    // A backslash.
    if (c >= '0' && c <= '7') {
        int value = 0, i = 1;
        // Takes at most three digits: "\033" gives 27, while "\0334" leaves "4" in *rest and the
        // caller refuses the name.
        for (; i <= 3 && text[i] >= '0' && text[i] <= '7'; ++i)
            value = value * 8 + (text[i] - '0');
        *rest = text + i;
        return value;
    }
    static constexpr char letters[] = "abefnrtv";
    static constexpr int values[] = {7, 8, 27, 12, 10, 13, 9, 11};
    // strchr would also find the terminating zero, whose index lies past the end of values, so c
    // is tested first.
    const char* found = c ? std::strchr(letters, c) : nullptr;
    // A character without a special meaning stands for itself.
    return found ? values[found - letters] : c;
}

}  // namespace

int key_from_name(const char* text, bool strict)
{
    if (!text || !*text)
        return -1;
    // This comes before the prefix test, so a lone "@", "^" or backslash is the plain character,
    // and prefixed_code can rely on a second one.
    if (!text[1])
        return strict ? -1 : static_cast<unsigned char>(text[0]);
    // When no valid number follows, the search goes on, so "FIND" still reaches the table.
    if (text[0] == 'F') {
        int n = function_number(text + 1);
        if (n > 0)
            return KEY_F0 + n;
    }
    if (!strict && (text[0] == '@' || text[0] == '^' || text[0] == '\\')) {
        const char* rest;
        int code = prefixed_code(text, &rest);
        return code >= 0 && !*rest ? code : -1;
    }
    for (const auto& row : key_names)
        if (std::strcmp(row.name, text) == 0)
            return row.code;
    return -1;
}

const char* key_to_name(int code, bool names)
{
    static std::string name;
    // Printable characters use their table name only when names is set: '*' gives "ASTER" then,
    // otherwise "*". Space, control codes and codes above 255 use it in both cases.
    for (const auto& row : key_names)
        if (row.code == code && (code > 255 || names || code == KEY_SPACE || code < 32))
            return row.name;
    if (code > KEY_F0 && code <= KEY_F20) {
        format_string(name, "F%d", code - KEY_F0);
        return name.c_str();
    }
    if (code >= KEY_ALT + 'a' && code <= KEY_ALT + 'z') {
        name = "@";
        name += static_cast<char>(code - KEY_ALT);
        return name.c_str();
    }
    if (code > 255 || code < 0)
        return "??";
    unsigned char c = static_cast<unsigned char>(code);
    if (is_kana_byte(c)) {
        name.assign(1, static_cast<char>(c));
        return name.c_str();
    }
    if (is_lead_byte(c)) {  // half a character: shown as its octal value
        format_string(name, "\\%03o", c);
        return name.c_str();
    }
    // Tested before the control bytes, so 8 gives "\b". Codes 9, 13 and 27 are absent because the
    // table above already named them.
    static constexpr char escapes[][2] = {{7, 'a'}, {8, 'b'}, {10, 'n'}, {11, 'v'}, {12, 'f'}};
    for (const auto& e : escapes) {
        if (e[0] == c) {
            name = "\\";
            name += e[1];
            return name.c_str();
        }
    }
    if (is_control_byte(c) || c >= 0x80) {
        format_string(name, "%^c", c);
        return name.c_str();
    }
    name.assign(1, static_cast<char>(c));
    return name.c_str();
}
