// The expansion of one word: a single left-to-right pass over the text as
// typed, following the quote rules of the language ("%" the escape
// character), that replaces tildes, parameters, command substitutions and
// arithmetic, removes the quotes, and marks every byte it produces as quoted
// or not for field splitting and patterns.  Also here: the quoted-long-name
// step, here-document bodies, quote removal alone and the path expansion.
#include <cstring>

#include "base/program.h"
#include "format/format.h"
#include "fs/paths.h"
#include "fs/stream.h"
#include "host/fs_support.h"
#include "host/sjis.h"
#include "shell/expand/expand.h"
#include "shell/expand/path_text.h"
#include "shell/syntax.h"

expansion_callbacks expansion_env;
int expansion_error = 0;

namespace {

// Where a character stands: outside quotes, inside double quotes, in a
// here-document body, inside "$((...))".
enum scan_state : uint8_t { in_plain, in_double, in_heredoc, in_arithmetic };

// Flags of a scan.
enum : int {
    scan_inner_quotes = 0x01,  // in_double: a '"' neither ends nor opens anything (the word of
                               // "${x-word}" inside double quotes, where inner quotes quote too)
};

bool member(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

// The characters "%" escapes in each state.
bool escapes(uint8_t state, char c)
{
    switch (state) {
    case in_plain: return member("\t\r\n !\"#$%&'()*;<=>?[]`|", c);
    case in_double: return member("\"$%`", c);
    case in_heredoc: return member("$%`", c);
    default: return member("\"$%\\`", c);
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a word outside quotes is plain text: nothing in it starts a quote,
// an escape, a "$" form, a backquote or a tilde prefix, so its expansion is
// the text itself with every byte unquoted.  (A trail byte that looks like
// one of these only makes the answer false, never wrongly true.)
bool plain_word(const char* s, int n)
{
    for (int i = 0; i < n; ++i) {
        switch (s[i]) {
        case '"':
        case '\'':
        case '%':
        case '$':
        case '`':
        case '~':
            return false;
        default:
            break;
        }
    }
    return true;
}

// Whether the body of "$((...))" needs no expansion: no quotes, no "$"
// forms, no backquotes, and no "%" that escapes.
bool plain_arithmetic(const char* s, int n)
{
    for (int i = 0; i < n; ++i) {
        switch (s[i]) {
        case '"':
        case '\'':
        case '$':
        case '`':
            return false;
        case '%':
            if (i + 1 < n && escapes(in_arithmetic, s[i + 1]))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

constexpr int nesting_limit = 200;

// Counts characters, a double-byte character as one.
int character_count(const std::string& text)
{
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i, ++count)
        if (i + 1 < text.size() && is_double_byte(text.c_str() + i))
            ++i;
    return count;
}

// Joins fields with one blank (the text and the quote marks).
void join_fields(const std::vector<expanded_field>& fields, std::string& text, std::string* quoted)
{
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) {
            text += ' ';
            if (quoted)
                *quoted += '\1';
        }
        text += fields[k].text;
        if (quoted)
            *quoted += fields[k].quoted;
    }
}

void write_error_text(const std::string& text)
{
    if (expansion_env.write_error)
        expansion_env.write_error(text.c_str());
    else
        format_stream(stream_stderr, "%k", text.c_str());
}

int bad_substitution(const char* form, int length)
{
    expansion_error = expansion_bad_substitution;
    if (expansion_env.report_error) {
        std::string text(form, static_cast<std::size_t>(length));
        expansion_env.report_error(expansion_bad_substitution, text.c_str());
    }
    return -1;
}

const std::vector<std::string>* positional_list()
{
    return expansion_env.positional_parameters ? expansion_env.positional_parameters() : nullptr;
}

// A parameter named in a "$" form.
struct parameter {
    const char* name;
    int length;
    char special = 0;  // one of "?$!-#*@", or 0
    int number = -1;   // a positional parameter
    bool is_variable() const { return special == 0 && number < 0; }
};

// Reads the name of a parameter at text[i] (inside braces: digits may run
// on); the index after it, or i when there is none.
int read_parameter(const char* text, int i, int n, bool braced, parameter& p)
{
    p.name = text + i;
    if (i >= n)
        return i;
    char c = text[i];
    int j = i;
    if (is_name_start(c)) {
        while (j < n && is_name_char(text[j]))
            ++j;
    } else if (is_digit(c)) {
        p.number = 0;
        do
            p.number = p.number * 10 + (text[j++] - '0');
        while (braced && j < n && is_digit(text[j]) && p.number < 100000);
    } else if (member("?$!-#*@", c)) {
        p.special = c;
        j = i + 1;
    }
    p.length = j - i;
    return j;
}

// The value of a parameter other than "$@" and "$*" lists; false when unset.
bool parameter_value(const parameter& p, std::string& value)
{
    const std::vector<std::string>* list = positional_list();
    int count = list && !list->empty() ? static_cast<int>(list->size()) - 1 : 0;
    switch (p.special) {
    case '?':
        value = std::to_string(expansion_env.last_status ? expansion_env.last_status() : 0);
        return true;
    case '$':
        value = std::to_string(expansion_env.process_id ? expansion_env.process_id() : host::current_process_id());
        return true;
    case '!': {
        long job = expansion_env.background_job ? expansion_env.background_job() : -1;
        if (job < 0)
            return false;
        value = std::to_string(job);
        return true;
    }
    case '-':
        value = expansion_env.option_letters ? expansion_env.option_letters() : std::string();
        return true;
    case '#':
        value = std::to_string(count);
        return true;
    case '*':
    case '@':
        value.clear();
        for (int k = 1; k <= count; ++k) {
            if (k > 1)
                value += ' ';
            value += (*list)[k];
        }
        return count > 0;
    default:
        break;
    }
    if (p.number >= 0) {
        if (!list || p.number >= static_cast<int>(list->size()))
            return false;
        value = (*list)[p.number];
        return true;
    }
    const char* v = expansion_env.get_variable ? expansion_env.get_variable(p.name, p.length) : nullptr;
    if (!v)
        return false;
    value = v;
    return true;
}

// The nounset check of a plain expansion of an unset parameter.
int check_unset(const parameter& p)
{
    if (!expansion_env.unset_parameter)
        return 0;
    std::string name(p.name, static_cast<std::size_t>(p.length));
    if (expansion_env.unset_parameter(name.c_str()) < 0) {
        expansion_error = expansion_parameter_not_set;
        return -1;
    }
    return 0;
}

struct expander {
    int mode;
    std::vector<expanded_field>& out;
    int depth = 0;
    bool empty_list = false;  // a quoted "$@" without parameters was met
    bool marks = true;        // whether the quote marks are kept (not when only the text is wanted)

    expanded_field& field() { return out.back(); }

    void put(const char* text, std::size_t length, bool quoted)
    {
        field().text.append(text, length);
        if (marks)
            field().quoted.append(length, quoted ? '\1' : '\0');
    }
    void put(char c, bool quoted) { put(&c, 1, quoted); }
    // Text produced by an expansion: quoted unless it stands outside quotes.
    void put_value(const std::string& value, uint8_t state) { put(value.data(), value.size(), state != in_plain); }
    void new_field(bool kept)
    {
        out.emplace_back();
        out.back().kept = kept;
    }

    int scan(const char* s, int i, int n, uint8_t state, bool tilde_start, int flags);
    int double_quoted(const char* s, int i, int n);
    int dollar(const char* s, int i, int n, uint8_t state);
    int braced(const char* form, int form_length, uint8_t state);
    int conditional(const parameter& p, char op, bool colon, const char* word, int word_length, uint8_t state,
                    const char* form, int form_length);
    int remove_affix(const parameter& p, bool suffix, bool longest, const char* word, int word_length,
                     uint8_t state);
    int arithmetic(const char* body, int length, uint8_t state, const char* form, int form_length);
    int command(const char* text, int length, uint8_t state);
    int backquote(const char* s, int i, int n, uint8_t state);
    int tilde(const char* s, int i, int n);
    void put_list(char which, uint8_t state);
    int sub_word(const char* word, int length, uint8_t state);
    int word_to_string(const char* word, int length, uint8_t state, std::string& text, std::string* quoted);
};

// A quoted run '"...'"' starting at s[i]; the index after its end.
int expander::double_quoted(const char* s, int i, int n)
{
    std::size_t fields_before = out.size();
    std::size_t length_before = field().text.size();
    bool outer_empty_list = empty_list;
    empty_list = false;
    int j = scan(s, i + 1, n, in_double, false, 0);
    if (j < 0)
        return -1;
    bool nothing = out.size() == fields_before && field().text.size() == length_before;
    if (!(empty_list && nothing))
        field().kept = true;  // "" is an argument; "$@" with no parameters is none
    if (nothing && !empty_list)
        field().empty_quotes.push_back(length_before);
    empty_list = outer_empty_list;
    return j;
}

// Scans s[i..n) in `state`; the index where it stopped (after the closing
// '"' of a quoted run), or -1 on an error.
int expander::scan(const char* s, int i, int n, uint8_t state, bool tilde_start, int flags)
{
    if (++depth > nesting_limit)
        return bad_substitution(s, n);
    bool tilde_here = tilde_start && state == in_plain && !(mode & expand_no_tilde);
    bool quoted_state = state == in_double || state == in_heredoc;
    while (i < n) {
        char c = s[i];
        bool tilde_now = tilde_here;
        tilde_here = false;
        if (i + 1 < n && is_double_byte(s + i)) {
            put(s + i, 2, quoted_state);
            i += 2;
            continue;
        }
        if (c == '"' && state == in_double) {
            if (!(flags & scan_inner_quotes)) {
                --depth;
                return i + 1;
            }
            ++i;
        } else if (c == '"' && state != in_heredoc) {
            i = double_quoted(s, i, n);
        } else if (c == '\'' && !quoted_state) {
            const char* end = static_cast<const char*>(std::memchr(s + i + 1, '\'', static_cast<std::size_t>(n - i - 1)));
            int j = end ? static_cast<int>(end - s) : n;
            if (j == i + 1)
                field().empty_quotes.push_back(field().text.size());
            put(s + i + 1, static_cast<std::size_t>(j - i - 1), true);
            field().kept = true;
            i = j < n ? j + 1 : n;
        } else if (c == '%') {
            if (i + 1 < n && escapes(state, s[i + 1])) {
                put(s[i + 1], true);
                i += 2;
            } else {
                put('%', quoted_state);
                ++i;
            }
        } else if (c == '$' || c == '`') {
            i = c == '$' ? dollar(s, i, n, state) : backquote(s, i, n, state);
        } else if (c == '~' && tilde_now) {
            i = tilde(s, i, n);
        } else {
            // An ordinary character, and the ordinary ones after it in one go.
            int j = i + 1;
            bool single = true;  // the last one taken is a single byte
            while (j < n) {
                if (j + 1 < n && is_double_byte(s + j)) {
                    j += 2;
                    single = false;
                    continue;
                }
                char d = s[j];
                if (d == '"' || d == '\'' || d == '%' || d == '$' || d == '`' || d == '~')
                    break;
                ++j;
                single = true;
            }
            put(s + i, static_cast<std::size_t>(j - i), quoted_state);
            char last = s[j - 1];
            tilde_here = single && state == in_plain && (last == ':' || last == '=') && !(mode & expand_no_tilde);
            i = j;
        }
        if (i < 0)
            return -1;
    }
    --depth;
    return n;
}

// "~" at s[i] where a tilde prefix may start: HOME for "~", the program's
// directory for "~QV" (when a drive reaches it); any other prefix stays as
// typed.
int expander::tilde(const char* s, int i, int n)
{
    int j = i + 1;
    while (j < n && !member("\\/:", s[j])) {
        if (member("'\"%$`", s[j])) {
            put('~', false);
            return i + 1;  // a quoted prefix is no tilde prefix
        }
        j += j + 1 < n && is_double_byte(s + j) ? 2 : 1;
    }
    int length = j - i - 1;
    if (length == 0) {
        const char* home = expansion_env.get_variable ? expansion_env.get_variable("HOME", 4) : nullptr;
        if (!home) {
            put('~', false);
            return i + 1;
        }
        put(home, std::strlen(home), true);
        return j;
    }
    if (length == 2 && (s[i + 1] == 'Q' || s[i + 1] == 'q') && (s[i + 2] == 'V' || s[i + 2] == 'v') &&
        !program_directory.empty()) {
        put(program_directory.data(), program_directory.size(), true);
        return j;
    }
    put('~', false);
    return i + 1;
}

// "$" at s[i].
int expander::dollar(const char* s, int i, int n, uint8_t state)
{
    if (i + 1 >= n) {
        put('$', state != in_plain);
        return i + 1;
    }
    char c = s[i + 1];
    if (c == '{' || c == '(') {
        int length = substitution_length(s + i, n - i);
        if (length < 0)
            return bad_substitution(s + i, n - i);
        if (mode & expand_literal || (c == '(' && mode & expand_no_commands)) {
            put(s + i, static_cast<std::size_t>(length), state != in_plain);
            return i + length;
        }
        int result;
        if (c == '{')
            result = braced(s + i, length, state);
        else if (length >= 5 && s[i + 2] == '(' && s[i + length - 2] == ')')
            result = arithmetic(s + i + 3, length - 5, state, s + i, length);
        else
            result = command(s + i + 2, length - 3, state);
        return result < 0 ? -1 : i + length;
    }
    if (mode & expand_literal) {
        put('$', state != in_plain);
        return i + 1;
    }
    parameter p;
    int j = read_parameter(s, i + 1, n, false, p);
    if (j == i + 1) {
        put('$', state != in_plain);
        return i + 1;
    }
    if (p.special == '@' || p.special == '*') {
        put_list(p.special, state);
        return j;
    }
    if (p.number >= 0 && !positional_list()) {
        put(s + i, 2, state != in_plain);  // no parameter list at all: "$1" as typed
        return j;
    }
    std::string value;
    if (!parameter_value(p, value) && check_unset(p) < 0)
        return -1;
    put_value(value, state);
    return j;
}

// "$@" or "$*" (plain or braced): each parameter its own field where they
// may be, else joined with blanks.
void expander::put_list(char which, uint8_t state)
{
    const std::vector<std::string>* list = positional_list();
    std::size_t count = list && !list->empty() ? list->size() - 1 : 0;
    bool separate = state == in_plain || (state == in_double && which == '@');
    if (state == in_double && which == '@' && count == 0)
        empty_list = true;
    for (std::size_t k = 1; k <= count; ++k) {
        if (k > 1 && separate) {
            if (state == in_double)
                field().kept = true;
            new_field(state == in_double);
        } else if (k > 1) {
            put(' ', state != in_plain);
        }
        put_value((*list)[k], state);
    }
}

// "${...}": form is the whole text, "${" to "}".
int expander::braced(const char* form, int form_length, uint8_t state)
{
    const char* b = form + 2;
    int n = form_length - 3;
    parameter p;
    if (n >= 2 && b[0] == '#') {
        int end = read_parameter(b, 1, n, true, p);
        if (end != n || end == 1)
            return bad_substitution(form, form_length);
        std::string value;
        int length;
        if (p.special == '@' || p.special == '*') {
            const std::vector<std::string>* list = positional_list();
            length = list && !list->empty() ? static_cast<int>(list->size()) - 1 : 0;
        } else {
            length = parameter_value(p, value) ? character_count(value) : 0;
        }
        put_value(std::to_string(length), state);
        return 0;
    }
    int end = read_parameter(b, 0, n, true, p);
    if (end == 0)
        return bad_substitution(form, form_length);
    if (end == n) {
        if (p.special == '@' || p.special == '*') {
            put_list(p.special, state);
            return 0;
        }
        std::string value;
        if (!parameter_value(p, value) && check_unset(p) < 0)
            return -1;
        put_value(value, state);
        return 0;
    }
    bool colon = b[end] == ':';
    int op_at = colon ? end + 1 : end;
    char op = op_at < n ? b[op_at] : '\0';
    if (member("-=?+", op))
        return conditional(p, op, colon, b + op_at + 1, n - op_at - 1, state, form, form_length);
    if (colon || (op != '#' && op != '\\'))
        return bad_substitution(form, form_length);
    bool longest = op_at + 1 < n && b[op_at + 1] == op;
    int word = op_at + (longest ? 2 : 1);
    return remove_affix(p, op == '\\', longest, b + word, n - word, state);
}

// The word of "${x-word}" and the like, expanded in the state of the form.
int expander::sub_word(const char* word, int length, uint8_t state)
{
    int flags = state == in_double ? scan_inner_quotes : 0;
    return scan(word, 0, length, state, state == in_plain, flags) < 0 ? -1 : 0;
}

// A word expanded on its own into one string (fields joined by blanks).
int expander::word_to_string(const char* word, int length, uint8_t state, std::string& text, std::string* quoted)
{
    std::vector<expanded_field> fields(1);
    expander inner{mode, fields, depth, false, quoted != nullptr};
    int flags = state == in_double ? scan_inner_quotes : 0;
    if (inner.scan(word, 0, length, state, state == in_plain, flags) < 0)
        return -1;
    join_fields(fields, text, quoted);
    return 0;
}

int expander::conditional(const parameter& p, char op, bool colon, const char* word, int word_length, uint8_t state,
                          const char* form, int form_length)
{
    std::string value;
    bool set = parameter_value(p, value) && !(colon && value.empty());
    switch (op) {
    case '-':
        if (!set)
            return sub_word(word, word_length, state);
        break;
    case '+':
        return set ? sub_word(word, word_length, state) : 0;
    case '=':
        if (!set) {
            if (!p.is_variable())
                return bad_substitution(form, form_length);
            value.clear();
            if (word_to_string(word, word_length, state, value, nullptr) < 0)
                return -1;
            std::string name(p.name, static_cast<std::size_t>(p.length));
            if (!expansion_env.set_variable || expansion_env.set_variable(name.c_str(), value.c_str()) < 0) {
                expansion_error = 0;
                return -1;
            }
        }
        break;
    case '?':
        if (!set) {
            std::string message;
            if (word_to_string(word, word_length, state, message, nullptr) < 0)
                return -1;
            std::string name(p.name, static_cast<std::size_t>(p.length));
            std::string text;
            format_string(text, "%k: %k\n", name.c_str(), message.empty() ? "parameter null or not set" : message.c_str());
            write_error_text(text);
            expansion_error = 0;
            if (expansion_env.fatal_exit)
                expansion_env.fatal_exit();
            return -1;
        }
        break;
    }
    if (p.special == '@' || p.special == '*')
        put_list(p.special, state);
    else
        put_value(value, state);
    return 0;
}

// "${x#p}", "${x##p}" (prefixes) and "${x\p}", "${x\\p}" (suffixes).
int expander::remove_affix(const parameter& p, bool suffix, bool longest, const char* word, int word_length,
                           uint8_t state)
{
    std::string value;
    if (!parameter_value(p, value) && check_unset(p) < 0)
        return -1;
    std::string text, quoted;
    if (word_to_string(word, word_length, in_plain, text, &quoted) < 0)
        return -1;
    compiled_pattern pattern;
    compile_pattern(text.data(), static_cast<int>(text.size()), quoted.data(), pattern);
    // The character boundaries of the value.
    std::vector<int> cuts;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        cuts.push_back(static_cast<int>(i));
        if (i + 1 < value.size() && is_double_byte(value.c_str() + i))
            ++i;
    }
    int count = static_cast<int>(cuts.size());
    const char* v = value.c_str();
    int total = static_cast<int>(value.size());
    for (int k = 0; k < count; ++k) {
        // Prefixes grow from the empty one when the shortest is wanted;
        // suffixes start from the end.
        int index = (suffix != longest) ? count - 1 - k : k;
        int cut = cuts[index];
        bool matched = suffix ? match_pattern(pattern, v + cut, total - cut) : match_pattern(pattern, v, cut);
        if (matched) {
            value = suffix ? value.substr(0, cut) : value.substr(cut);
            break;
        }
    }
    put_value(value, state);
    return 0;
}

// "$((...))": the body expanded (quotes removed, "%" escaping only
// '"', "$", "%", "\" and the backquote) and evaluated.
int expander::arithmetic(const char* body, int length, uint8_t state, const char* form, int form_length)
{
    std::string text;
    if (!plain_arithmetic(body, length)) {
        if (word_to_string(body, length, in_arithmetic, text, nullptr) < 0)
            return -1;
        body = text.data();
        length = static_cast<int>(text.size());
    }
    int32_t value;
    if (evaluate_arithmetic(body, length, &value) < 0)
        return bad_substitution(form, form_length);
    put_value(std::to_string(value), state);
    return 0;
}

// A command substitution of `text`: its output without one trailing newline.
int expander::command(const char* text, int length, uint8_t state)
{
    if (!expansion_env.command_output)
        return 0;
    std::string output;
    if (expansion_env.command_output(text, length, output) < 0) {
        expansion_error = 0;
        return -1;
    }
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    put_value(output, state);
    return 0;
}

// "`...`" at s[i]: "%" before "$" is dropped, other escapes go to the command.
int expander::backquote(const char* s, int i, int n, uint8_t state)
{
    int length = substitution_length(s + i, n - i);
    if (length < 0)
        return bad_substitution(s + i, n - i);
    if (mode & expand_literal) {
        put(s + i + 1, static_cast<std::size_t>(length - 2), state != in_plain);
        return i + length;
    }
    if (mode & expand_no_commands) {
        put(s + i, static_cast<std::size_t>(length), state != in_plain);
        return i + length;
    }
    std::string text;
    for (int k = i + 1; k < i + length - 1; ++k) {
        if (s[k] == '%' && k + 1 < i + length - 1 && s[k + 1] == '$')
            continue;
        text += s[k];
    }
    return command(text.data(), static_cast<int>(text.size()), state) < 0 ? -1 : i + length;
}

// The quoted-long-name step: '"name"' whose name is plain text and names a
// file becomes the file's short name, as one quoted field.  On host drives
// the short name is the long name as typed, so only the other drive kinds
// are asked.
bool short_name_step(const char* text, int length, std::vector<expanded_field>& fields)
{
    if (length < 3 || text[0] != '"' || text[length - 1] != '"')
        return false;
    std::string inner(text + 1, static_cast<std::size_t>(length - 2));
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (i + 1 < inner.size() && is_double_byte(inner.c_str() + i))
            ++i;
        else if (member("\"$%`", inner[i]))
            return false;
    }
    if (name_class(inner.c_str()) >= class_long)
        return false;
    char buffer[1024];
    if (!short_name(inner.c_str(), buffer, sizeof buffer))
        return false;
    expanded_field f;
    f.text = buffer;
    f.quoted.assign(f.text.size(), '\1');
    f.kept = true;
    fields.push_back(std::move(f));
    return true;
}

int expand_in_state(const char* text, int length, int mode, uint8_t state, std::vector<expanded_field>& fields,
                    bool marks)
{
    expansion_error = 0;
    std::size_t first = fields.size();
    fields.emplace_back();
    // A body comes out about as long as it went in.
    if (state == in_heredoc)
        fields.back().text.reserve(static_cast<std::size_t>(length));
    expander e{mode, fields, 0, false, marks};
    if (e.scan(text, 0, length, state, true, 0) < 0) {
        fields.resize(first);
        return -1;
    }
    return 0;
}

// The fields of a word past its plain-text case; `marks`: whether their
// quote marks are wanted.
int expand_fields(const char* text, int length, int mode, std::vector<expanded_field>& fields, bool marks)
{
    if (!(mode & (expand_heredoc | expand_literal | expand_no_short_name)) && short_name_step(text, length, fields))
        return 0;
    return expand_in_state(text, length, mode, (mode & expand_heredoc) ? in_heredoc : in_plain, fields, marks);
}

}  // namespace

int expand_word(const char* text, int length, int mode, std::vector<expanded_field>& fields)
{
    if (!(mode & expand_heredoc) && plain_word(text, length)) {
        expansion_error = 0;
        expanded_field& f = fields.emplace_back();
        f.text.assign(text, static_cast<std::size_t>(length));
        f.quoted.assign(static_cast<std::size_t>(length), '\0');
        return 0;
    }
    return expand_fields(text, length, mode, fields, true);
}

int expand_text(const char* text, int length, int mode, std::string& result)
{
    if (!(mode & expand_heredoc) && plain_word(text, length)) {
        expansion_error = 0;
        result.assign(text, static_cast<std::size_t>(length));
        return 0;
    }
    std::vector<expanded_field> fields;
    if (expand_fields(text, length, mode, fields, false) < 0)
        return -1;
    if (fields.size() == 1) {
        result = std::move(fields[0].text);
        return 0;
    }
    result.clear();
    join_fields(fields, result, nullptr);
    return 0;
}

int expand_text(const std::string& text, int mode, std::string& result)
{
    return expand_text(text.data(), static_cast<int>(text.size()), mode, result);
}

std::string quote_removal(const char* text, int length)
{
    std::string result;
    expand_text(text, length, expand_literal | expand_no_tilde, result);
    return result;
}

int expand_heredoc_body(const std::string& body, std::string& result)
{
    return expand_text(body, expand_heredoc, result);
}

bool heredoc_has_expansions(const std::string& body)
{
    // A trail byte that looks like one of these only makes the answer true.
    // Three quick scans for one byte each cost less than one scan that
    // tests every byte against the three.
    for (char c : {'$', '`', '%'})
        if (body.find(c) != std::string::npos)
            return true;
    return false;
}

int expand_case_pattern(const char* text, int length, compiled_pattern& pattern)
{
    std::vector<expanded_field> fields;
    if (expand_word(text, length, 0, fields) < 0)
        return -1;
    std::string joined, quoted;
    join_fields(fields, joined, &quoted);
    compile_pattern(joined.data(), static_cast<int>(joined.size()), quoted.data(), pattern);
    return 0;
}

int expand_path(const char* text, std::string& result)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    return expand_text(text, static_cast<int>(std::strlen(text)), expand_no_commands, result);
}

int expand_path(const char* text, char* buffer, std::size_t size)
{
    std::string result;
    if (expand_path(text, result) < 0)
        return -1;
    if (result.size() >= size) {
        errno = ERANGE;
        return -1;
    }
    std::memcpy(buffer, result.c_str(), result.size() + 1);
    return 0;
}
