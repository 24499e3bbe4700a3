// The launcher and archiver tables with their defaults, the lookups by file
// name, and the `launch`, `arch`, `printlaunch` and `printarch` commands.
//
// The archivers' member lists follow "--" wherever the archiver takes it, so
// that a member named like an option ("--to-command=...") is only ever a
// name.  The lzh archiver takes no "--" (it would look for a member of that
// name); it reads options from its first word alone and takes every word
// after the archive as a member, so its lists need no mark.
#include "archive/launchers.h"

#include <cstring>

#include "archive/macro.h"
#include "format/format.h"
#include "format/text.h"
#include "fs/stream.h"
#include "shell/builtin_error.h"
#include "shell/expand/expand.h"

std::vector<launcher_entry> launchers;
std::vector<archiver_entry> archivers;

namespace {

// ---------------------------------------------------------------------------
// The built-in defaults.  Lists end with nullptr.  In the lzh formats "\n" is
// the two characters a user writes in a `launch` command; the listing parser
// turns them into a new line.

constexpr const char* lzh_formats[] = {
    "%*f\\n%s %x %x %y-%m-%d %t %a",
    "%1x %12f %s %x %x %y-%m-%d %t %a",
    // The Unix layout of today's lha: "v" and "l", with a permission string
    // and owner or a bracketed word such as "[generic]" and no owner.
    "%x %x %s %x %x %x %m %d %{yt} %*f",
    "%a %u/%g %x %s %x %x %x %m %d %{yt} %*f",
    "%x %s %x %m %d %{yt} %*f",
    "%a %u/%g %s %x %m %d %{yt} %*f",
    nullptr,
};
constexpr const char* lzh_ignore_patterns[] = {
    "Listing of archive : *",
    "  Name          Original *",
    "--------------*",
    "* files * ???.?%% ?\?-?\?-?? ?\?:?\?:??",  // "?\?" keeps the compiler from reading trigraphs
    "",  // empty lines
    "PERMSSN *",
    "----------*",
    "Total *",
    nullptr,
};
constexpr const char* tar_formats[] = {
    "%a %u/%g %s %m %d %t %y %*f",
    "%a %u/%g %s %y-%m-%d %t %*f",
    "%a %u/%g %s %m %d %y %t %*f",
    "%a %u/%g %B,%b %y-%m-%d %t %*f",  // a device: major and minor in place of the size
    nullptr,
};

struct launcher_default {
    const char* pattern;
    const char* command;
    const char* const* formats;
    const char* const* ignore_patterns;
};

constexpr launcher_default launcher_defaults[] = {
    // pattern      command                      formats      ignore patterns
    {"*.lzh",     "lha v %S",                    lzh_formats, lzh_ignore_patterns},
    {"*.tar",     "tar tvf %S",                  tar_formats, nullptr},
    {"*.tar.Z",   "gzip -cd %S|tar tvf -",       tar_formats, nullptr},
    {"*.tar.gz",  "gzip -cd %S|tar tvf -",       tar_formats, nullptr},
    {"*.tar.bz2", "bzip2 -cd %S|tar tvf -",      tar_formats, nullptr},
    {"*.taz",     "gzip -cd %S|tar tvf -",       tar_formats, nullptr},
    {"*.tgz",     "gzip -cd %S|tar tvf -",       tar_formats, nullptr},
};

struct archiver_default {
    const char* pattern;
    const char* pack_command;
    const char* unpack_command;
};

constexpr archiver_default archiver_defaults[] = {
    // pattern      pack command                           unpack command
    {"*.lzh",     "lha a %S %TA",                          "lha x %S %TA"},
    {"*.tar",     "tar cf %C -- %T",                       "tar xf %C -- %TA"},
    {"*.tar.Z",   "tar cf - -- %T|compress -c > %C",       "gzip -cd %S|tar xf - -- %TA"},
    {"*.tar.gz",  "tar cf - -- %T|gzip -c > %C",           "gzip -cd %S|tar xf - -- %TA"},
    {"*.tar.bz2", "tar cf - -- %T|bzip2 -c > %C",          "bzip2 -cd %S|tar xf - -- %TA"},
    {"*.taz",     "tar cf - -- %T|compress -c > %C",       "gzip -cd %S|tar xf - -- %TA"},
    {"*.tgz",     "tar cf - -- %T|gzip -c > %C",           "gzip -cd %S|tar xf - -- %TA"},
};

void append_list(std::vector<std::string>& to, const char* const* list)
{
    for (; list && *list; ++list)
        to.emplace_back(*list);
}

// ---------------------------------------------------------------------------
// Patterns.

// The pattern without its one leading "*".
const char* pattern_body(const char* pattern) { return *pattern == '*' ? pattern + 1 : pattern; }

// Whether a stored pattern names the definition GIVEN names (both
// normalised).  LOOSE: a row without flags also answers to the pattern
// without its leading "." ("lzh" finds "*.lzh").
bool same_pattern(const std::string& stored, unsigned char stored_flags, const std::string& given, bool loose)
{
    const char* a = pattern_body(stored.c_str());
    const char* b = pattern_body(given.c_str());
    if (loose && !stored_flags && *a == '.' && *b != '.')
        ++a;
    return equal_ignore_case(a, b);
}

template <class Row>
int find_definition(const std::vector<Row>& rows, const std::string& pattern, bool loose)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (same_pattern(rows[i].pattern, rows[i].flags, pattern, loose))
            return static_cast<int>(i);
    return -1;
}

template <class Row>
int find_match(const std::vector<Row>& rows, const char* name, std::string Row::*command)
{
    if (!name)
        return -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if ((!command || !(rows[i].*command).empty()) && pattern_match(rows[i].pattern.c_str(), name))
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------
// Printing.

// A word of a printed definition: quoted for the shell, "" when empty.
std::string printed_word(const std::string& text)
{
    return text.empty() ? std::string("\"\"") : quote_name(text.c_str());
}

// The start of a printed definition: the command, "/" for an exact
// pattern, the pattern without its "*" (kept when the rest begins with
// another, which reading back would take for the only one).
std::string definition_head(const char* command, const std::string& pattern, unsigned char flags)
{
    std::string line = command;
    line += ' ';
    if (flags & pattern_exact)
        line += '/';
    const char* body = pattern_body(pattern.c_str());
    line += printed_word(*body == '*' ? pattern : body);
    return line;
}

constexpr const char continuation[] = " %\n";

// Prints the rows of TABLE matching the one pattern argument, or all.
template <class Row>
int print_rows(int argc, char** argv, const std::vector<Row>& rows, std::string (*definition)(const Row&))
{
    if (argc > 2) {
        builtin_error(argv, nullptr, builtin_argument_count);
        return -1;
    }
    std::string text;
    if (argc == 2) {
        unsigned char flags = 0;
        int i = find_definition(rows, normalise_pattern(argv[1], &flags), true);
        if (i < 0) {
            builtin_error(argv, argv[1], builtin_no_entry);
            return -1;
        }
        text = definition(rows[static_cast<std::size_t>(i)]);
    } else {
        for (const Row& row : rows)
            text += definition(row);
    }
    stream_write(text.data(), text.size(), stream_stdout);
    stream_flush(stream_stdout);
    return 0;
}

// ---------------------------------------------------------------------------
// The words of `launch`.

}  // namespace

int read_skip(char** argv, const char* word, unsigned char* value)
{
    if (!*word) {
        builtin_error(argv, word, builtin_syntax_error);
        return -1;
    }
    unsigned long n = 0;
    for (const char* p = word; *p; ++p) {
        if (*p < '0' || *p > '9') {
            builtin_error(argv, word, builtin_syntax_error);
            return -1;
        }
        n = n * 10 + static_cast<unsigned long>(*p - '0');
        if (n > 255) {  // the count is kept in one byte
            builtin_error(argv, word, builtin_out_of_limits);
            return -1;
        }
    }
    *value = static_cast<unsigned char>(n);
    return 0;
}

namespace {

// Reads the words after the pattern into ROW: the options wherever they
// stand, the command, then the positional format and skip counts.  0, or
// -1 after the error.
int read_launcher_words(int argc, char** argv, launcher_entry& row)
{
    bool options = false;
    bool have_command = false;
    int i = 2;
    for (; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] != '-') {
            if (have_command)
                break;  // the first positional word ends the options
            row.command = word;
            have_command = true;
            continue;
        }
        if (!word[1] || word[1] == '-')
            continue;  // "-" alone and "--..." are passed over
        char letter = word[1];
        if (!std::strchr("fiteb", letter)) {
            builtin_error(argv, word, builtin_unknown_option);
            return -1;
        }
        const char* value = word + 2;
        if (!*value) {
            if (i + 1 >= argc) {
                builtin_error(argv, word, builtin_no_argument);
                return -1;
            }
            value = argv[++i];
        }
        options = true;
        switch (letter) {
        case 'f': row.formats.emplace_back(value); break;
        case 'i': row.ignore_patterns.emplace_back(value); break;
        case 'e': row.error_patterns.emplace_back(value); break;
        case 't': if (read_skip(argv, value, &row.top_skip) < 0) return -1; break;
        case 'b': if (read_skip(argv, value, &row.bottom_skip) < 0) return -1; break;
        }
    }
    int positional = argc - i;
    if (!have_command || positional > 3 || (positional && options)) {
        builtin_error(argv, nullptr, builtin_argument_count);
        return -1;
    }
    if (positional >= 1)
        row.formats.emplace_back(argv[i]);
    if (positional >= 2 && read_skip(argv, argv[i + 1], &row.top_skip) < 0)
        return -1;
    if (positional >= 3 && read_skip(argv, argv[i + 2], &row.bottom_skip) < 0)
        return -1;
    return 0;
}

// Replaces the row with the same pattern in place, or appends ROW.
template <class Row>
void store_definition(std::vector<Row>& rows, Row&& row)
{
    int i = find_definition(rows, row.pattern, false);
    if (i >= 0)
        rows[static_cast<std::size_t>(i)] = std::move(row);
    else
        rows.push_back(std::move(row));
}

// Removes the row with PATTERN: 0, or -1 after "No such entry".
template <class Row>
int delete_definition(std::vector<Row>& rows, char** argv, const std::string& pattern)
{
    int i = find_definition(rows, pattern, false);
    if (i < 0) {
        builtin_error(argv, argv[1], builtin_no_entry);
        return -1;
    }
    rows.erase(rows.begin() + i);
    return 0;
}

}  // namespace

const int default_launcher_count = static_cast<int>(std::size(launcher_defaults));
const int default_archiver_count = static_cast<int>(std::size(archiver_defaults));

int launcher_row(const char* pattern)
{
    unsigned char flags = 0;
    return find_definition(launchers, normalise_pattern(pattern, &flags), false);
}

int archiver_row(const char* pattern)
{
    unsigned char flags = 0;
    return find_definition(archivers, normalise_pattern(pattern, &flags), false);
}

namespace {

template <class Row, class Default, std::size_t N>
std::vector<missing_default> missing_rows(const std::vector<Row>& rows, const Default (&defaults)[N], const char* command)
{
    std::vector<missing_default> missing;
    for (const Default& d : defaults)
        if (find_definition(rows, d.pattern, false) < 0)
            missing.push_back({d.pattern, definition_head(command, d.pattern, 0) + '\n'});
    return missing;
}

}  // namespace

std::vector<missing_default> missing_default_launchers() { return missing_rows(launchers, launcher_defaults, "launch"); }
std::vector<missing_default> missing_default_archivers() { return missing_rows(archivers, archiver_defaults, "arch"); }

void copy_launcher_defaults()
{
    launchers.clear();
    for (const launcher_default& d : launcher_defaults) {
        launcher_entry row;
        row.pattern = d.pattern;
        row.command = d.command;
        append_list(row.formats, d.formats);
        append_list(row.ignore_patterns, d.ignore_patterns);
        launchers.push_back(std::move(row));
    }
}

void copy_archiver_defaults()
{
    archivers.clear();
    for (const archiver_default& d : archiver_defaults)
        archivers.push_back({d.pattern, d.pack_command, d.unpack_command, 0});
}

int find_launcher(const char* file_name) { return find_match(launchers, file_name, static_cast<std::string launcher_entry::*>(nullptr)); }
int find_packer(const char* archive_name) { return find_match(archivers, archive_name, &archiver_entry::pack_command); }
int find_unpacker(const char* archive_name) { return find_match(archivers, archive_name, &archiver_entry::unpack_command); }

std::string normalise_pattern(const char* text, unsigned char* flags)
{
    *flags = 0;
    if (*text == '/') {
        *flags |= pattern_exact;
        ++text;
    }
    std::string pattern;
    if (*text != '*')
        pattern = "*";
    pattern += text;
    return pattern;
}

int define_launcher(int argc, char** argv)
{
    if (argc < 2) {
        builtin_error(argv, nullptr, builtin_argument_count);
        return -1;
    }
    launcher_entry row;
    row.pattern = normalise_pattern(argv[1], &row.flags);
    if (argc == 2)
        return delete_definition(launchers, argv, row.pattern);
    if (read_launcher_words(argc, argv, row) < 0)
        return -1;
    store_definition(launchers, std::move(row));
    return 0;
}

int define_archiver(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        builtin_error(argv, nullptr, builtin_argument_count);
        return -1;
    }
    archiver_entry row;
    row.pattern = normalise_pattern(argv[1], &row.flags);
    if (argc > 2)
        row.pack_command = argv[2];
    if (argc > 3)
        row.unpack_command = argv[3];
    if (row.pack_command.empty() && row.unpack_command.empty())
        return delete_definition(archivers, argv, row.pattern);
    store_definition(archivers, std::move(row));
    return 0;
}

std::string launcher_definition(const launcher_entry& row)
{
    std::string line = definition_head("launch", row.pattern, row.flags);
    line += '\t';
    line += printed_word(row.command);
    bool broken = false;  // a continuation line was begun
    for (std::size_t i = 0; i < row.formats.size(); ++i) {
        if (i) {
            line += continuation;
            broken = true;
        }
        line += "\t-f ";
        line += printed_word(row.formats[i]);
    }
    for (const auto* list : {&row.ignore_patterns, &row.error_patterns}) {
        for (const std::string& pattern : *list) {
            line += continuation;
            line += list == &row.ignore_patterns ? "\t-i " : "\t-e ";
            line += printed_word(pattern);
            broken = true;
        }
    }
    std::string number;
    if (row.top_skip) {
        if (broken)
            line += continuation;
        format_string(number, "\t-t %d", row.top_skip);
        line += number;
    }
    if (row.bottom_skip) {
        if (row.top_skip)
            line += ' ';
        else if (broken)
            line += continuation, line += '\t';
        else
            line += '\t';
        format_string(number, "-b %d", row.bottom_skip);
        line += number;
    }
    line += '\n';
    return line;
}

std::string archiver_definition(const archiver_entry& row)
{
    std::string line = definition_head("arch", row.pattern, row.flags);
    line += '\t';
    line += printed_word(row.pack_command);  // "" keeps the unpack command in its place
    if (!row.unpack_command.empty()) {
        line += '\t';
        line += printed_word(row.unpack_command);
    }
    line += '\n';
    return line;
}

int print_launchers(int argc, char** argv) { return print_rows(argc, argv, launchers, launcher_definition); }
int print_archivers(int argc, char** argv) { return print_rows(argc, argv, archivers, archiver_definition); }
