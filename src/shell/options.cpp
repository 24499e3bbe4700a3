// The option table, "$-", the emacs and vi options (kept in QV_EDITMODE),
// and the parsing of option words for the invocation and for `set`.
#include "shell/options.h"

#include <cctype>
#include <cstring>

#include "base/program.h"
#include "fs/paths.h"
#include "variables/variables.h"

namespace {
// The option state and the code that reads and changes it. Callers reach the flags through the
// rows of option_table, so the physical option can live in another layer and still be handled like
// the others. parse_option_words walks the option words and sets rows through set_row, which sends
// emacs and vi to QV_EDITMODE and writes other flags directly. set_variable_defaults reads the
// interactive and login flags, so it must run after the invocation's words are parsed.
bool flags[option_count];
}  // namespace

// Row order must match the option_ enum, because option_on and set_option index the table by it. A
// null long name also keeps a letter out of `set`, see row_of_letter.
const shell_option option_table[option_count] = {
    // long name     flag                           letter
    {"xtrace",       &flags[option_xtrace],         'x'},
    {"noexec",       &flags[option_noexec],         'n'},
    {"verbose",      &flags[option_verbose],        'v'},
    {"onecmd",       &flags[option_onecmd],         't'},
    {nullptr,        &flags[option_stdin],          's'},
    {nullptr,        &flags[option_interactive],    'i'},
    {"errexit",      &flags[option_errexit],        'e'},
    {nullptr,        &flags[option_restricted],     'r'},
    {"keyword",      &flags[option_keyword],        'k'},
    {"nounset",      &flags[option_nounset],        'u'},
    {"hashahead",    &flags[option_hashahead],      'h'},
    {"noglob",       &flags[option_noglob],         'f'},
    {"allexport",    &flags[option_allexport],      'a'},
    {"noclobber",    &flags[option_noclobber],      'C'},
    {"ignoreeof",    &flags[option_ignoreeof],      0},
    {"physical",     &physical_paths,               'P'},
    {"emacs",        &flags[option_emacs],          0},
    {"vi",           &flags[option_vi],             0},
    {nullptr,        &flags[option_login],          'l'},
    {nullptr,        &flags[option_no_startup],     'N'},
};

std::string option_letters()
{
    std::string letters;
    for (const shell_option& row : option_table)
        if (row.letter && *row.flag)
            letters += row.letter;
    return letters;
}

void refresh_edit_mode_options()
{
    const char* mode = get_variable("QV_EDITMODE");
    // An unset variable or any other value turns both flags off, so the two are never on together.
    // The comparison respects case.
    flags[option_emacs] = mode && std::strcmp(mode, "emacs") == 0;
    flags[option_vi] = mode && std::strcmp(mode, "vi") == 0;
}

int set_edit_mode_option(int row, bool on)
{
    const char* name = row == option_emacs ? "emacs" : "vi";
    const char* mode = get_variable("QV_EDITMODE");
    // The variable decides, not the flag. Turning vi off while the mode is emacs therefore writes
    // nothing and leaves emacs on.
    bool current = mode && std::strcmp(mode, name) == 0;
    int result = 0;
    if (on && !current)
        result = set_variable_value("QV_EDITMODE", name);
    else if (!on && current)
        result = set_variable_value("QV_EDITMODE", "");
    // Done even after a refused assignment, so that the flags show what the variable really holds.
    refresh_edit_mode_options();
    return result;
}

namespace {

int bad_option(const char* word)
{
    variable_error = shell_error_bad_option;
    if (variable_error_report)
        variable_error_report(shell_error_bad_option, word, 0);
    return -1;
}

int set_row(int row, bool on)
{
    // Writing these two flags directly would not last: the next refresh computes them again from
    // QV_EDITMODE.
    if (row == option_emacs || row == option_vi)
        return set_edit_mode_option(row, on);
    set_option(row, on);
    return 0;
}

int row_of_letter(char letter, option_context context)
{
    for (int row = 0; row < option_count; ++row) {
        const shell_option& o = option_table[row];
        // Under `set`, rows without a long name (s, i, r, l, N) do not match, so "set -i" is a bad
        // option while the same letter works at invocation.
        if (o.letter == letter && (context == options_invocation || o.long_name))
            return row;
    }
    return -1;
}

int row_of_name(const char* name)
{
    for (int row = 0; row < option_count; ++row)
        if (option_table[row].long_name && std::strcmp(option_table[row].long_name, name) == 0)
            return row;
    return -1;
}

// -NAME=VALUE: a name (letter or "_", then letters, digits, "_") and "=".
bool is_assignment_word(const char* word)
{
    // Skips the "-". The casts below keep bytes above 127 from reaching isalpha as negative
    // values, which is undefined.
    const char* p = word + 1;
    if (!(std::isalpha(static_cast<unsigned char>(*p)) || *p == '_'))
        return false;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_')
        ++p;
    return *p == '=';
}

}  // namespace

// Options take effect as they are read, so those set before a bad word stay set when -1 is
// returned. For {"sh", "-eo", "noglob", "file"}, "e" is set, "o" takes words[2] and the result is
// 3.
int parse_option_words(int count, const char* const* words, option_context context, option_parse_result* result,
                       bool check_only)
{
    option_parse_result local;
    option_parse_result& r = result ? *result : local;
    r = option_parse_result{};
    refresh_edit_mode_options();
    variable_error = 0;
    bool command_letter = false;
    int i = 1;
    while (i < count) {
        const char* word = words[i];
        // A lone "-" stays unconsumed as the first argument. A lone "+" has no letters and is
        // passed over.
        if ((word[0] != '-' && word[0] != '+') || std::strcmp(word, "-") == 0)
            break;
        if (std::strcmp(word, "--") == 0) {
            ++i;
            break;
        }
        // Tested before the letters, so "-e=1" is set aside as an assignment and does not turn on
        // errexit.
        if (context == options_invocation && word[0] == '-' && is_assignment_word(word)) {
            r.assignments.push_back(i++);
            continue;
        }
        bool on = word[0] == '-';
        int next = i + 1;  // "o" takes the words after this one
        for (const char* p = word + 1; *p; ++p) {
            if (*p == 'o') {
                if (next >= count) {
                    // The names have run out, but the remaining letters of this word are still
                    // handled.
                    r.list_options = true;
                    continue;
                }
                const char* name = words[next++];
                int row = row_of_name(name);
                if (row < 0)
                    return bad_option(name);
                if (!check_only && set_row(row, on) < 0)
                    return -1;
                continue;
            }
            // "c" has no table row, so in any other context it ends as an unknown letter. "+c"
            // takes back an earlier "-c".
            if (*p == 'c' && context == options_invocation && !file_manager_mode) {
                command_letter = on;
                continue;
            }
            int row = row_of_letter(*p, context);
            if (row < 0) {
                if (on)
                    return bad_option(word);
                continue;
            }
            if (!check_only && set_row(row, on) < 0)
                return -1;
        }
        // Steps over the names that "o" took as well as the word itself.
        i = next;
    }
    r.first_argument = i;
    // "-c" with no word after it leaves this false.
    r.command_string = command_letter && i < count;
    return i;
}

void reset_options()
{
    for (bool& flag : flags)
        flag = false;
    // This flag lies outside the array, so the loop does not reach it.
    physical_paths = false;
}

void set_variable_defaults(const char* shell_name)
{
    // Restricted mode is only ever turned on here. An "r" given at invocation is kept when the
    // call returns false.
    if (set_default_variables(shell_name, option_on(option_interactive), option_on(option_login)))
        set_option(option_restricted, true);
}
