// The configuration variables: the table of the 49 QV_ settings, the
// evaluation of each value type, the lookup by full or short name, and the
// hook the variable store calls after every change.
//
// A setting may be given as QV_SORTTYPE or as SORTTYPE; the full name wins
// when both are set.  A value that does not evaluate falls back to the
// row's default without a word.
#include "config/config.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/program.h"
#include "format/path_syntax.h"
#include "format/scan.h"
#include "format/text.h"
#include "host/drives.h"
#include "host/sjis.h"
#include "variables/variables.h"

config_settings config;
// The hooks start out null and are tested before each call, so settings can be evaluated while
// none is installed.
void (*config_reload_catalog)() = nullptr;
void (*config_update_header_rows)() = nullptr;
void (*config_set_sort_order)(int) = nullptr;

namespace {

using S = config_settings;
// Short names for the table below. The type proper is what config_type_mask leaves; basic and
// prompt are marks added to it, so code that switches on the type must mask first.
constexpr unsigned char flag = config_flag, count1 = config_count1, count2 = config_count2,
                        count3 = config_count3, text = config_text, path = config_path,
                        path_list = config_path_list, sort_type = config_sort_type,
                        display_mode = config_display_mode, write_mode = config_write_mode,
                        columns = config_columns, dos_drive = config_dos_drive,
                        color_mode = config_color_mode, text13 = config_text13,
                        edit_mode = config_edit_mode, code_set = config_code_set,
                        message_language = config_message_language, umask = config_umask,
                        key_layout = config_key_layout, shell_only = config_shell_only,
                        basic = config_basic, prompt = config_prompt;

// QV_TMPDIR's default is the host's temporary directory, asked for when needed.
constexpr const char* host_temporary = nullptr;

// The classes say which settings may use a name: code_set_of skips a row that shares no bit with
// the mask it is given.
struct code_set_name {
    const char* name;
    int code;
    unsigned classes;
};
constexpr code_set_name code_set_names[] = {
    {"en", 1, code_class_language | code_class_messagelang},
    {"POSIX", 1, code_class_language | code_class_messagelang},
    {"C", 1, code_class_language | code_class_messagelang},
};

}  // namespace

// The first code-set name of the classes found in text; lower-case name
// letters match either case, a match never starts on a trail byte.
int code_set_of(const char* text, unsigned class_mask)
{
    // An unset value and a text without a known name both give 0.
    if (!text)
        return 0;
    // The order of the table decides, not the position in the text: a later row is tried only when
    // the earlier ones occur nowhere in it.
    for (const code_set_name& row : code_set_names) {
        if (!(row.classes & class_mask))
            continue;
        size_t n = std::strlen(row.name);
        for (const char* p = text; *p; p += is_double_byte(p) ? 2 : 1) {
            size_t i = 0;
            for (; i < n && p[i]; ++i) {
                char c = p[i], want = row.name[i];
                // Setting bit 0x20 folds the text's letter to lower case, and this is done only
                // where the name has a lower-case letter. So "EN_US" matches "en", while "posix"
                // does not match "POSIX".
                if (want >= 'a' && want <= 'z' ? (c | 0x20) != want : c != want)
                    break;
            }
            if (i == n)
                return row.code;
        }
    }
    return 0;
}

// The row number is a setting's identity: config_lookup returns it and the other functions take
// it. Every name must start with the three characters QV_, since the short name is found by adding
// 3 to the pointer. The storage member's type decides whether the number or the text evaluator
// runs; rows without storage are known by name, but nothing is evaluated for them.
const config_variable config_table[config_count] = {
    // name               type                    default        message  storage
    {"QV_BASICCUSTOM",    flag | basic,           0,             199,     &S::basiccustom},
    {"QV_SORTTYPE",       sort_type | basic,      0,             200,     &S::sorttype},
    {"QV_DISPLAYMODE",    display_mode | basic,   0,             201,     &S::displaymode},
    {"QV_SORTTREE",       flag,                   0,             202,     &S::sorttree},
    {"QV_WRITEFS",        write_mode,             0,             203,     &S::writefs},
    {"QV_PROGRESSBAR",    flag,                   0,             207,     &S::progressbar},
    {"QV_PRECOPYMENU",    flag,                   0,             208,     &S::precopymenu},
    {"QV_DEFCOLUMNS",     columns | basic,        2,             211,     &S::defcolumns},
    {"QV_MINFILENAME",    count3,                 12,            212,     &S::minfilename},
    {"QV_WIDEDIGIT",      flag,                   0,             213,     &S::widedigit},
    {"QV_SIZEUNIT",       flag,                   0,             214,     &S::sizeunit},
    {"QV_HISTFILE",       path,                   "~\\qv.hst",   215,     &S::histfile},
    {"QV_DIRHISTFILE",    path,                   "",            216,     &S::dirhistfile},
    {"QV_HISTSIZE",       count1 | basic,         50,            217,     &S::histsize},
    {"QV_DIRHIST",        count1 | basic,         50,            218,     &S::dirhist},
    {"QV_SAVEHIST",       count1 | basic,         50,            219,     &S::savehist},
    {"QV_SAVEDIRHIST",    count1,                 50,            220,     &S::savedirhist},
    {"QV_HISTUMASK",      umask,                  022,           221,     &S::histumask},
    {"QV_DIRHISTUMASK",   umask,                  022,           222,     &S::dirhistumask},
    {"QV_DIRCOUNTLIMIT",  count2,                 50,            223,     &S::dircountlimit},
    {"QV_DOSDRIVE",       dos_drive,              0,             224,     &S::dosdrive},
    {"QV_SECOND",         flag | basic,           0,             225,     &S::second},
    {"QV_AUTOUPDATE",     count2 | basic,         0,             226,     &S::autoupdate},
    {"QV_TRADLAYOUT",     flag,                   0,             227,     &S::tradlayout},
    {"QV_SIZEINFO",       flag | basic,           0,             228,     &S::sizeinfo},
    {"QV_FUNCLAYOUT",     key_layout,             1005,          229,     &S::funclayout},
    {"QV_ANSICOLOR",      color_mode | basic,     0,             235,     &S::ansicolor},
    {"QV_ANSIPALETTE",    text13,                 "",            236,     &S::ansipalette},
    {"QV_EDITMODE",       edit_mode,              "emacs",       237,     &S::editmode},
    {"QV_LOOPCURSOR",     flag,                   0,             238,     &S::loopcursor},
    {"QV_TMPDIR",         path,                   host_temporary, 239,    &S::tmpdir},
    {"QV_TMPUMASK",       umask,                  022,           240,     &S::tmpumask},
    {"QV_RRPATH",         path_list,              "",            241,     &S::rrpath},
    {"QV_PRECEDEPATH",    path_list,              "",            242,     &S::precedepath},
    {"QV_PS1",            text | prompt,          "$ ",          243,     &S::ps1},
    {"QV_PS2",            text | prompt,          "> ",          244,     &S::ps2},
    {"QV_DUMBSHELL",      flag,                   0,             245,     &S::dumbshell},
    {"QV_LOGFILE",        path,                   "",            249,     &S::logfile},
    {"QV_LOGSIZE",        count2,                 1024,          250,     &S::logsize},
    {"QV_LOGLEVEL",       count2,                 0,             252,     &S::loglevel},
    {"QV_THRUARGS",       flag,                   0,             254,     &S::thruargs},
    {"QV_UNICODEBUFFER",  flag,                   0,             265,     &S::unicodebuffer},
    {"QV_LANGUAGE",       code_set | basic,       0,             266,     &S::language},
    {"QV_MESSAGELANG",    message_language,       0,             273,     &S::messagelang},
    {"QV_PAGER",          shell_only,                            288},
    {"QV_EDITOR",         shell_only,                            289},
    {"QV_SHELL",          shell_only,                            290},
    {"QV_FCEDIT",         shell_only,                            291},
    {"QV_COMSPEC",        shell_only,                            292},
};

namespace {

// A whole decimal number, nothing after it, that fits an int.
bool whole_decimal(const char* value, int* result)
{
    // The result is written only on success, so a caller must test the return value before using
    // the number.
    int n = 0;
    if (!value || !scan_formatted(value, "%<d%$", &n))
        return false;
    *result = n;
    return true;
}

bool whole_octal(const char* value, int* result)
{
    // Only the nine permission bits are kept: "1022" gives 022.
    unsigned n = 0;
    if (!value || !scan_formatted(value, "%<o%$", &n))
        return false;
    *result = static_cast<int>(n & 0777);
    return true;
}

// "0", "00" ...: the number 0 written out.
bool is_number_zero(const char* value)
{
    // Text that is no number is not zero either, which is why a flag set to "off" counts as on.
    int n = 0;
    return whole_decimal(value, &n) && n == 0;
}

// A number accepted by `accept`, else the default.
template <class Accept>
int ranged_number(const char* value, int fallback, Accept accept)
{
    // Unset, malformed and refused values all end in the same fallback; accept is called only for
    // a number that was read whole.
    int n = 0;
    return whole_decimal(value, &n) && accept(n) ? n : fallback;
}

int evaluate_dos_drive(const char* value, int fallback)
{
    // The part before the comma sets bit 1 and the exact word BIOS after it sets bit 2: "1,BIOS"
    // gives 3, "0,BIOS" and ",BIOS" give 2, "1" gives 1. Without a comma the value is read like a
    // flag.
    if (!value)
        return fallback;
    const char* comma = std::strchr(value, ',');
    if (!comma)
        return *value && !is_number_zero(value) ? 1 : 0;
    int result = std::strcmp(comma + 1, "BIOS") == 0 ? 2 : 0;
    std::string before(value, static_cast<std::size_t>(comma - value));
    if (!before.empty() && !is_number_zero(before.c_str()))
        result |= 1;
    return result;
}

std::string evaluate_edit_mode(const char* value, const char* fallback)
{
    // Only an unset value takes the fallback. A value that is none of the three modes, compared
    // with letter case, gives an empty string.
    if (!value)
        return fallback;
    for (const char* mode : {"emacs", "vi", "wordstar"})
        if (std::strcmp(value, mode) == 0)
            return mode;
    return std::string();
}

std::string default_text(const config_variable& row)
{
    // A null default marks the row whose default is found at run time. If the host gives no
    // directory or an empty one, /tmp is used.
    if (row.default_text)
        return row.default_text;
    std::string directory;
    if (host::temporary_directory(directory) < 0 || directory.empty())
        directory = "/tmp";
    return directory;
}

int evaluate_number(const config_variable& row, const char* value)
{
    const int fallback = row.default_number;
    switch (row.type & config_type_mask) {
    case config_flag:
        // A flag tells unset from empty: unset takes the row's default, empty is off, and anything
        // but a written zero is on.
        if (!value)
            return fallback;
        return *value && !is_number_zero(value) ? 1 : 0;
    case config_count1:
    case config_count2:
    case config_count3:
        return ranged_number(value, fallback, [](int n) { return n >= 0; });
    case config_sort_type:
        // Hundreds up to 2 are allowed, and the rest must be below 16 with a remainder by 8 below
        // 6. So 213 passes (2, 13, 5), while 106 fails on its remainder 6 and 300 on its hundreds.
        return ranged_number(value, fallback, [](int h) {
            return h >= 0 && h / 100 <= 2 && h % 100 < 16 && h % 100 % 8 < 6;
        });
    case config_display_mode:
        return ranged_number(value, fallback, [](int n) { return n >= 0 && n <= 7; });
    case config_write_mode:
        return ranged_number(value, fallback, [](int n) { return n >= 0 && n <= 2; });
    case config_columns:
        return ranged_number(value, fallback, [](int n) { return n == 1 || n == 2 || n == 3 || n == 5; });
    case config_color_mode:
        return ranged_number(value, fallback, [](int n) { return n >= 0 && n <= 3; });
    case config_key_layout:
        // The hundreds part must be below 21 and no smaller than the last two digits: the default
        // 1005 splits into 10 and 5 and passes, while 510 splits into 5 and 10 and is refused.
        return ranged_number(value, fallback, [](int h) { return h >= 0 && h / 100 < 21 && h / 100 >= h % 100; });
    case config_dos_drive:
        return evaluate_dos_drive(value, fallback);
    case config_umask: {
        int n = 0;
        return whole_octal(value, &n) ? n & 0777 : fallback;
    }
    case config_code_set:
        // The row's default is not used here: an unset or unknown name gives 0.
        return code_set_of(value, code_class_language);
    case 15:
    case 17:
    case 18:
        return 0;  // classes without a name of their own
    case config_message_language:
        return code_set_of(value, code_class_messagelang);
    default:
        return fallback;
    }
}

std::string evaluate_text(const config_variable& row, const char* value)
{
    switch (row.type & config_type_mask) {
    case config_path:
        // The default goes through the same expansion, as "~\qv.hst" needs. A variable set to the
        // empty string is a value and stays empty.
        return expand_tilde_path(value ? value : default_text(row).c_str());
    case config_path_list:
        // Only a value from the user is normalised; the default is taken as it stands in the
        // table.
        return value ? normalise_path_list(value) : default_text(row);
    case config_edit_mode:
        return evaluate_edit_mode(value, row.default_text);
    default:
        return value ? std::string(value) : default_text(row);
    }
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string join_path(const std::string& base, const char* rest)
{
    // Drops one separator when both sides have one. None is ever added, so rest must be empty or
    // start with a separator, as both callers make sure.
    if (*rest && is_separator(*rest) && ends_with_separator(base))
        ++rest;
    return base + rest;
}

bool is_drive_letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

}  // namespace

std::string expand_tilde_path(const char* value)
{
    if (!value)
        return std::string();
    if (value[0] != '~')
        return value;
    // This test must come before the ~name one, which would return "~qv\file" unchanged. The
    // letters may be in either case, but the name must end there: "~qvx" is treated as a ~name.
    if ((value[1] == 'Q' || value[1] == 'q') && (value[2] == 'V' || value[2] == 'v') &&
        (!value[3] || is_separator(value[3])))
        return program_directory.empty() ? value : join_path(program_directory, value + 3);
    if (value[1] && !is_separator(value[1]))
        return value;  // ~name: not ours to expand
    const char* home = get_variable("HOME");
    // With no HOME the text keeps its tilde, just as "~qv" does when the program directory is
    // unknown.
    if (!home)
        return value;
    return join_path(home, value + 1);
}

// ":" and "/" never occur as the second byte of a double-byte character,
// so the list is cut and its separators turned byte by byte.
std::string normalise_path_list(const char* value)
{
    std::string result;
    const char* element = value;
    for (;;) {
        // The end of this element: the next ":" that is not a drive's.
        const char* end = element;
        // The colon of a drive is stepped over, so "C:/bin:D:/x" is cut into "C:/bin" and "D:/x".
        // It follows that a single letter before a colon is always read as a drive: "a:b" is one
        // element.
        if (is_drive_letter(end[0]) && end[1] == ':')
            end += 2;
        end += std::strcspn(end, ":");
        std::string part(element, static_cast<std::size_t>(end - element));
        // The slashes are turned first, so normalise_path gets backslashes only.
        std::replace(part.begin(), part.end(), '/', '\\');
        result += normalise_path(part.c_str());
        // The list ends at the terminating null; a colon just before it leads to one more, empty,
        // element.
        if (!*end)
            return result;
        result += ':';
        element = end + 1;
    }
}

namespace {

// The rows a name may be, by its length and first letter, one bit a row: the
// store tells every assignment, so a name that is no setting must be
// refused at a glance.
struct row_index {
    // Lengths index the arrays directly, so names must be shorter than this. config_lookup sizes
    // its buffer by the same constant and refuses longer names before it touches the index.
    static constexpr int longest = 32;
    uint64_t full[longest] = {};            // by length: rows whose full name is that long
    uint64_t brief[longest] = {};           // by length: rows whose short name is that long
    uint64_t brief_first[256] = {};         // by first letter of the short name
    row_index()
    {
        // A table of more than 64 rows would shift bits out of the masks, so it is stopped at
        // compile time.
        static_assert(config_count <= 64, "one bit a row");
        for (int row = 0; row < config_count; ++row) {
            const config_variable& v = config_table[row];
            uint64_t bit = uint64_t{1} << row;
            if (v.name_length < longest)
                full[v.name_length] |= bit;
            // The short name is three characters shorter than the full one and is filed by its own
            // length and its own first letter.
            if (v.name_length - 3 > 0 && v.name_length - 3 < longest)
                brief[v.name_length - 3] |= bit;
            brief_first[static_cast<unsigned char>(v.name[3])] |= bit;
        }
    }
};

}  // namespace

int config_lookup(const char* name, int length, bool* short_form)
{
    if (!name)
        return -1;
    // A negative length means that name ends in a null; otherwise only the given number of
    // characters is read.
    int n = length < 0 ? static_cast<int>(std::strlen(name)) : length;
    char upper[row_index::longest];
    // This guards both the buffer and the index arrays, which have 32 places: lengths 1 to 31 go
    // on.
    if (n <= 0 || n >= static_cast<int>(sizeof upper))
        return -1;
    // Built once, at the first lookup that gets this far.
    static const row_index index;
    unsigned char first = static_cast<unsigned char>(upper_byte(name[0]));
    // A short name must agree in length and first letter; a full name can only start with Q, so
    // its length is enough. "SORTTYPE" leaves five rows to compare, those whose short names have 8
    // letters and begin with S, while "PATH" leaves none and is refused here.
    uint64_t candidates = (index.brief[n] & index.brief_first[first]) | (first == 'Q' ? index.full[n] : 0);
    if (!candidates)
        return -1;
    for (int i = 0; i < n; ++i)
        upper[i] = upper_byte(name[i]);
    for (int row = 0; row < config_count; ++row) {
        if (!(candidates >> row & 1))
            continue;
        const config_variable& v = config_table[row];
        // The mask only narrows the choice, so the letters are still compared. Both forms cannot
        // match at once, because their lengths differ by three.
        bool full = n == v.name_length && std::memcmp(upper, v.name, static_cast<std::size_t>(n)) == 0;
        bool brief = n == v.name_length - 3 && std::memcmp(upper, v.name + 3, static_cast<std::size_t>(n)) == 0;
        if (full || brief) {
            // Set only when a row is found; after -1 the caller's variable is unchanged.
            if (short_form)
                *short_form = brief;
            return row;
        }
    }
    return -1;
}

const char* config_value_text(int row)
{
    if (row < 0 || row >= config_count)
        return nullptr;
    // The short name is read only when the full one gives null, so a change to SORTTYPE has no
    // effect while QV_SORTTYPE is set.
    const char* value = get_variable(config_table[row].name);
    return value ? value : get_variable(config_table[row].name + 3);
}

void config_evaluate(int row)
{
    if (row < 0 || row >= config_count)
        return;
    const config_variable& v = config_table[row];
    // The value is read again from the store rather than passed in, so the same call serves an
    // assignment, a removal and the first evaluation.
    const char* value = config_value_text(row);
    if (v.number) {
        config.*v.number = evaluate_number(v, value);
        // The text is kept beside the code because code_set_of gives 0 for every name it does not
        // know, and the number alone could not tell them apart.
        if ((v.type & config_type_mask) == config_message_language)
            config.messagelang_text = value ? value : "";
        // The hook gets the value without its hundreds: a setting of 213 is stored whole, but 13
        // is passed on.
        if ((v.type & config_type_mask) == config_sort_type && config_set_sort_order)
            config_set_sort_order(config.*v.number % 100);
    } else if (v.text) {
        config.*v.text = evaluate_text(v, value);
    }
}

void config_evaluate_all()
{
    // All texts are emptied before the first row is evaluated, so none left from before can be
    // seen while the rows are worked through. Of the three hooks only the sort order one can run
    // from here; the catalog and header hooks belong to config_changed.
    for (const config_variable& v : config_table)
        if (v.text)
            (config.*v.text).clear();
    for (int row = 0; row < config_count; ++row)
        config_evaluate(row);
}

void config_changed(const char* name, int length)
{
    bool language = false;
    // No name means that any variable may have changed: all rows are evaluated again and the
    // catalog counts as affected.
    if (!name) {
        for (int row = 0; row < config_count; ++row)
            config_evaluate(row);
        language = true;
    } else {
        // The length is worked out separately for the locale names, since name need not end in a
        // null when a length is given.
        std::size_t n = length < 0 ? std::strlen(name) : static_cast<std::size_t>(length);
        int row = config_lookup(name, length);
        if (row < 0) {
            // The locale variables choose the catalog when no setting does.
            for (const char* locale : {"LANG", "LC_ALL", "LC_MESSAGES"})
                if (n == std::strlen(locale) && equal_ignore_case(name, n, locale, n) && config_reload_catalog)
                    config_reload_catalog();
            // A name that is no setting stops here, so ordinary variables cause no evaluation and
            // no header update.
            return;
        }
        // Evaluation comes before the hooks, so that they find the new value in config.
        config_evaluate(row);
        int type = config_table[row].type & config_type_mask;
        language = type == config_code_set || type == config_message_language;
    }
    if (language && config_reload_catalog)
        config_reload_catalog();
    // Called after a change to any setting, whatever its type, and after the catalog hook when
    // that one runs too.
    if (config_update_header_rows)
        config_update_header_rows();
}
