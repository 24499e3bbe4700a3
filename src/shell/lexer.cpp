// The shell's lexer: cuts input lines into words, operators, redirections
// and line ends for the grammar (parser.cpp), with "%" as the escape
// character.  Words keep their text as typed; forms that may span lines
// ("...", '...', `...`, "${", "$(", "$((") are followed through a stack of
// open contexts, so that a line may end inside one and the next line
// continue it.  Also here: the reading of here-document bodies, the
// expansion of aliases, and substitution_length.
#include <cstring>
#include <string_view>

#include "host/sjis.h"
#include "shell/syntax_internal.h"

using namespace syntax_detail;

namespace syntax_detail {

bool escaped_outside(unsigned char c)
{
    return c != 0 && std::strchr("\t\r\n !\"#$%&'()*;<=>?[]`|", c) != nullptr;
}

bool escaped_inside_double(unsigned char c)
{
    return c != 0 && std::strchr("\"$%`", c) != nullptr;
}

// Inside "$((": only these keep "%" from being the remainder operator.
static bool escaped_in_arithmetic(unsigned char c)
{
    return c != 0 && std::strchr("\"$%\\`", c) != nullptr;
}

bool is_name_start(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_name_char(unsigned char c)
{
    return is_name_start(c) || (c >= '0' && c <= '9');
}

}  // namespace syntax_detail

namespace {

bool double_byte_at(const char* s, int i, int n)
{
    return i + 1 < n && is_double_byte(s + i);
}

// The words after which a command may still start, inside "$(".
bool keeps_command_start(const std::string& word)
{
    static const char* const words[] = {"if", "then", "elif", "else", "do", "while", "until", "{", "!"};
    for (const char* w : words)
        if (word == w)
            return true;
    return false;
}

// A word of the body of "$(" has ended: follows `case` ... `esac`, so that
// the ")" of a pattern list is not taken for the end of the form.
void body_word_end(word_context& t)
{
    if (!t.in_word)
        return;
    t.in_word = false;
    const std::string none;
    const std::string& k = t.keyword_ok ? t.keyword : none;
    uint8_t* state = t.cases.empty() ? nullptr : &t.cases.back();
    if (state && *state == case_want_word) {
        *state = case_want_in;
        return;
    }
    if (state && *state == case_want_in) {
        if (k == "in") {
            *state = case_patterns;
            t.pattern_start = true;
        }
        return;
    }
    if (state && *state == case_patterns) {
        if (t.pattern_start && k == "esac") {
            t.cases.pop_back();
            t.command_start = false;
        } else {
            t.pattern_start = false;
        }
        return;
    }
    if (!t.command_start)
        return;
    if (k == "case") {
        t.cases.push_back(case_want_word);
        t.command_start = false;
    } else if (k == "esac" && state && *state == case_branch) {
        t.cases.pop_back();
        t.command_start = false;
    } else {
        t.command_start = keeps_command_start(k);
    }
}

// A character of a word of the body of "$(" (keyword_ok is cleared for a
// quote, an escape or a nested form, which make the word no keyword).
void body_word_char(word_context& t, unsigned char c, bool plain)
{
    if (!t.in_word) {
        t.in_word = true;
        t.keyword.clear();
        t.keyword_ok = true;
    }
    if (!plain || t.keyword.size() >= 8) {
        t.keyword_ok = false;
        return;
    }
    t.keyword += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// "%" at s[i] under the escape set `escapes`: copies the escape with its
// character, or the lone "%"; a "%" ending a real line continues it.
int scan_escape(word_builder& w, const char* s, int i, int n, bool (*escapes)(unsigned char), bool line_text,
                bool* continued)
{
    if (i + 1 >= n) {
        if (line_text) {
            *continued = true;
            return n;
        }
        // The end of an alias text: an ordinary "%", kept escaped so that
        // the word means the same wherever it is written out again.
        w.text.append("%%");
        w.flags |= word_quoted;
        return i + 1;
    }
    if (escapes(static_cast<unsigned char>(s[i + 1]))) {
        w.text.append(s + i, 2);
        w.flags |= word_quoted;
        return i + 2;
    }
    w.text += '%';
    return i + 1;
}

void push_context(word_builder& w, uint8_t kind)
{
    word_context c;
    c.kind = kind;
    w.contexts.push_back(std::move(c));
}

// A quote character opens its context.
int open_quote(word_builder& w, const char* s, int i)
{
    push_context(w, s[i] == '\'' ? ctx_single : ctx_double);
    w.text += s[i];
    w.flags |= word_quoted;
    return i + 1;
}

// One character inside the body of "$(" (the innermost context).
int scan_command_body(word_builder& w, const char* s, int i, int n, bool line_text, bool* continued)
{
    word_context& t = w.contexts.back();
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (t.in_comment) {
        if (c == '\n' || c == '\r') {
            t.in_comment = false;
            t.command_start = true;
        }
        w.text += static_cast<char>(c);
        return i + 1;
    }
    switch (c) {
    case ' ':
    case '\t':
        body_word_end(t);
        w.text += static_cast<char>(c);
        return i + 1;
    case '\n':
    case '\r':
        body_word_end(t);
        t.command_start = true;
        w.text += static_cast<char>(c);
        return i + 1;
    case ';':
        body_word_end(t);
        if (i + 1 < n && s[i + 1] == ';' && !t.cases.empty() && t.cases.back() == case_branch) {
            t.cases.back() = case_patterns;
            t.pattern_start = true;
            w.text.append(";;");
            return i + 2;
        }
        t.command_start = true;
        w.text += ';';
        return i + 1;
    case '&':
    case '|':
        body_word_end(t);
        t.command_start = true;
        w.text += static_cast<char>(c);
        return i + 1;
    case '<':
    case '>':
        body_word_end(t);
        t.command_start = false;
        w.text += static_cast<char>(c);
        return i + 1;
    case '(':
        body_word_end(t);
        if (!t.cases.empty() && t.cases.back() == case_patterns && t.pattern_start) {
            t.pattern_start = false;
        } else {
            ++t.paren;
            t.command_start = true;
        }
        w.text += '(';
        return i + 1;
    case ')':
        body_word_end(t);
        w.text += ')';
        if (!t.cases.empty() && t.cases.back() == case_patterns) {
            t.cases.back() = case_branch;
            t.command_start = true;
        } else if (t.paren > 0) {
            --t.paren;
            t.command_start = false;
        } else {
            w.contexts.pop_back();
        }
        return i + 1;
    case '#':
        if (!t.in_word) {
            t.in_comment = true;
            w.text += '#';
            return i + 1;
        }
        break;
    case '%':
        body_word_char(t, c, false);
        return scan_escape(w, s, i, n, escaped_outside, line_text, continued);
    case '\'':
    case '"':
        body_word_char(t, c, false);
        return open_quote(w, s, i);
    case '`':
    case '$': {
        body_word_char(t, c, false);
        int j = open_form(w, s, i, n);
        if (j != i)
            return j;
        w.text += static_cast<char>(c);
        return i + 1;
    }
    default:
        break;
    }
    body_word_char(t, c, true);
    w.text += static_cast<char>(c);
    return i + 1;
}

}  // namespace

namespace syntax_detail {

int open_form(word_builder& w, const char* s, int i, int n)
{
    if (s[i] == '`') {
        push_context(w, ctx_back);
        w.text += '`';
        w.flags |= word_expands;
        return i + 1;
    }
    if (s[i] != '$' || i + 1 >= n)
        return i;
    if (s[i + 1] == '{') {
        push_context(w, ctx_param);
        w.text.append("${");
        w.flags |= word_expands;
        return i + 2;
    }
    if (s[i + 1] != '(')
        return i;
    if (i + 2 < n && s[i + 2] == '(') {
        push_context(w, ctx_arith);
        w.text.append("$((");
        w.flags |= word_expands;
        return i + 3;
    }
    push_context(w, ctx_command);
    w.text.append("$(");
    w.flags |= word_expands;
    return i + 2;
}

int scan_nested(word_builder& w, const char* s, int i, int n, bool line_text, bool* continued)
{
    while (!w.contexts.empty() && i < n) {
        uint8_t kind = w.contexts.back().kind;
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (double_byte_at(s, i, n)) {
            if (kind == ctx_command)
                body_word_char(w.contexts.back(), c, false);
            w.text.append(s + i, 2);
            i += 2;
            continue;
        }
        if (kind == ctx_single) {
            w.text += static_cast<char>(c);
            ++i;
            if (c == '\'')
                w.contexts.pop_back();
            continue;
        }
        if (kind == ctx_command) {
            i = scan_command_body(w, s, i, n, line_text, continued);
            continue;
        }
        if (kind == ctx_double) {
            if (c == '"') {
                w.text += '"';
                w.contexts.pop_back();
                ++i;
            } else if (c == '%') {
                i = scan_escape(w, s, i, n, escaped_inside_double, line_text, continued);
            } else {
                int j = open_form(w, s, i, n);
                if (j == i) {
                    if (c == '$')
                        w.flags |= word_expands;
                    w.text += static_cast<char>(c);
                    ++j;
                }
                i = j;
            }
            continue;
        }
        // Backquotes, "${" and "$((": quotes and forms nest inside.
        bool closes = false;
        int skip = 1;
        word_context& t = w.contexts.back();
        if (kind == ctx_back && c == '`') {
            closes = true;
        } else if (kind == ctx_param && c == '}') {
            closes = true;
        } else if (kind == ctx_arith && c == '(') {
            ++t.paren;
        } else if (kind == ctx_arith && c == ')') {
            if (t.paren > 0)
                --t.paren;
            else if (i + 1 < n && s[i + 1] == ')') {
                closes = true;
                skip = 2;
            }
        } else if (c == '%') {
            i = scan_escape(w, s, i, n, kind == ctx_arith ? escaped_in_arithmetic : escaped_outside, line_text,
                            continued);
            continue;
        } else if (c == '\'' || c == '"') {
            i = open_quote(w, s, i);
            continue;
        } else if (c == '$' || (c == '`' && kind != ctx_back)) {
            int j = open_form(w, s, i, n);
            if (j != i) {
                i = j;
                continue;
            }
        }
        w.text.append(s + i, skip);
        i += skip;
        if (closes)
            w.contexts.pop_back();
    }
    return i;
}

}  // namespace syntax_detail

namespace {

// The characters that open or escape something inside "${...}" and
// "$((...))", and bytes that may begin a double-byte character: a form
// without any of them ends at its first closing character.  ("$" opens
// something only before "{" or "(", which are among them.)
bool simple_form_char(unsigned char c)
{
    switch (c) {
    case '\'':
    case '"':
    case '%':
    case '`':
    case '(':
    case ')':
    case '{':
    case '}':
        return false;
    default:
        return c < 0x80;
    }
}

// The length of a "${...}" or "$((...))" that holds none of those
// characters, or -1 when the full scan must decide.
int simple_form_length(const char* text, int length)
{
    if (length < 3 || text[0] != '$')
        return -1;
    bool arithmetic = text[1] == '(' && text[2] == '(';
    if (text[1] != '{' && !arithmetic)
        return -1;
    for (int i = arithmetic ? 3 : 2; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (simple_form_char(c))
            continue;
        // The remainder operator: a "%" that escapes nothing.
        if (arithmetic && c == '%' && i + 1 < length && !escaped_in_arithmetic(static_cast<unsigned char>(text[i + 1])))
            continue;
        if (!arithmetic && c == '}')
            return i + 1;
        if (arithmetic && c == ')' && i + 1 < length && text[i + 1] == ')')
            return i + 2;
        return -1;
    }
    return -1;
}

}  // namespace

int substitution_length(const char* text, int length)
{
    int simple = simple_form_length(text, length);
    if (simple >= 0)
        return simple;
    word_builder w;
    int i = open_form(w, text, 0, length);
    if (i == 0)
        return -1;
    bool continued = false;
    i = scan_nested(w, text, i, length, false, &continued);
    return w.contexts.empty() ? i : -1;
}

// ---------------------------------------------------------------------------
// The top level of a line.

namespace {

bool all_digits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

int handle_value(const std::string& digits)
{
    long value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value >= redirect_handle_cap)
            return redirect_handle_cap;
    }
    return static_cast<int>(value);
}

}  // namespace

// The word that the next character belongs to starts here (if none is
// being collected).
static void start_word(parse_state& p, const char* s, int length, int i)
{
    if (p.word.active)
        return;
    p.word.active = true;
    p.word_line = p.line;
    p.token_text = s;
    p.token_length = length;
    p.token_start = i;
}

// Keeps track of the unquoted text of a word for the assignment, tilde and
// pattern hints; `quoted` is set for characters that came from a quote,
// an escape or a form.
static void note_character(word_builder& w, unsigned char c, bool quoted)
{
    if (w.assign < 2) {
        if (!quoted && (w.assign == 0 ? is_name_start(c) : is_name_char(c)))
            w.assign = 1;
        else if (!quoted && c == '=' && w.assign == 1)
            w.assign = 2;
        else
            w.assign = 3;
    }
    if (quoted) {
        w.after_separator = false;
        return;
    }
    if (c == '~' && (w.text.empty() || w.after_separator))
        w.flags |= word_tilde;
    if (c == '?' || c == '*' || c == '[')
        w.flags |= word_pattern;
    w.after_separator = (c == ':' || c == '=');
}

bool parse_state::end_word(bool blank_after)
{
    if (!word.active)
        return !failed;
    syntax_word w;
    w.text = std::move(word.text);
    w.flags = word.flags;
    if (word.assign == 2)
        w.flags |= word_assignment;
    word.clear();
    if (parser_env.interactive && !(w.flags & word_quoted) && alias_allowed(w, blank_after)) {
        alias_entry* alias = find_alias(w.text.data(), static_cast<int>(w.text.size()));
        if (alias && !alias->in_use) {
            alias->in_use = true;
            std::string value = alias->value;
            scan_source({value.data(), static_cast<int>(value.size()), false});
            alias->in_use = false;
            token_text = nullptr;  // it pointed into the alias text
            return !failed;
        }
    }
    return on_word(std::move(w), blank_after);
}

// Marks the start of an operator token for the error report.
static void mark_token(parse_state& p, const char* s, int length, int i)
{
    p.token_text = s;
    p.token_length = length;
    p.token_start = i;
}

// A redirection operator at s[i] ("<" or ">"); a word of digits just before
// it is the handle number.  Returns the index after the operator.
static int scan_redirection(parse_state& p, const char* s, int n, int i)
{
    int handle = -1;
    if (p.word.active && p.word.contexts.empty() && p.word.flags == 0 && all_digits(p.word.text)) {
        handle = handle_value(p.word.text);
        p.word.clear();
    } else if (!p.end_word(false)) {
        return n;
    } else if (!p.word.contexts.empty()) {
        return i;  // an alias left a quote open: the operator belongs to it
    }
    mark_token(p, s, n, i);
    uint16_t kind = 0;
    int j = i + 1;
    auto next_is = [&](char c) {
        if (j < n && s[j] == c) {
            ++j;
            return true;
        }
        return false;
    };
    if (s[i] == '<') {
        if (next_is('<')) {
            kind = redirect_input | redirect_heredoc;
            if (next_is('-'))
                kind |= redirect_append;
        } else if (next_is('>')) {
            kind = redirect_read_write;
            if (next_is('&'))
                kind |= next_is('-') ? redirect_close : redirect_duplicate;
            else if (next_is('-'))
                kind |= redirect_close;
        } else if (next_is('&')) {
            kind = redirect_input | (next_is('-') ? redirect_close : redirect_duplicate);
        } else if (next_is('-')) {
            kind = redirect_input | redirect_close;
        } else {
            kind = redirect_input;
        }
    } else {
        if (next_is('>'))
            kind = redirect_output | redirect_append;
        else if (next_is('|'))
            kind = redirect_output | redirect_clobber;
        else if (next_is('&'))
            kind = redirect_output | (next_is('-') ? redirect_close : redirect_duplicate);
        else if (next_is('-'))
            kind = redirect_output | redirect_close;
        else if (next_is('<'))
            kind = redirect_read_write | redirect_swapped;
        else
            kind = redirect_output;
    }
    p.on_redirect(kind, handle);
    return j;
}

// "&" at s[i]: "&&", "&|", "&>", "&>>", "&>|" or "&".
static int scan_ampersand(parse_state& p, const char* s, int n, int i)
{
    if (!p.end_word(true))
        return n;
    if (!p.word.contexts.empty())
        return i;
    mark_token(p, s, n, i);
    char next = i + 1 < n ? s[i + 1] : 0;
    if (next == '&') {
        p.on_operator(list_and, false);
        return i + 2;
    }
    if (next == '|') {
        p.on_operator(list_detached, false);
        return i + 2;
    }
    if (next == '>') {
        uint16_t kind = redirect_output | redirect_both;
        int j = i + 2;
        if (j < n && s[j] == '>') {
            kind |= redirect_append;
            ++j;
        } else if (j < n && s[j] == '|') {
            kind |= redirect_clobber;
            ++j;
        }
        p.on_redirect(kind, -1);
        return j;
    }
    p.on_operator(list_background, false);
    return i + 1;
}

void parse_state::scan_source(const input_source& source)
{
    const char* s = source.text;
    int n = source.length;
    int i = 0;
    while (i < n && !failed) {
        if (!word.contexts.empty()) {
            i = scan_nested(word, s, i, n, source.line_text, &continued);
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (double_byte_at(s, i, n)) {
            start_word(*this, s, n, i);
            note_character(word, c, true);
            word.text.append(s + i, 2);
            i += 2;
            continue;
        }
        switch (c) {
        case ' ':
        case '\t':
            if (end_word(true) && word.contexts.empty())
                ++i;
            break;
        case '\n':
        case '\r':
            if (end_word(true) && !word.contexts.empty())
                break;
            if (!failed) {
                mark_token(*this, s, n, i);
                on_newline();
            }
            ++i;
            break;
        case '#':
            if (!word.active) {
                i = n;
                break;
            }
            note_character(word, c, false);
            word.text += '#';
            ++i;
            break;
        case '%':
            if (i + 1 >= n && source.line_text) {
                continued = true;  // the word, if any, goes on on the next line
                i = n;
                break;
            }
            start_word(*this, s, n, i);
            note_character(word, c, i + 1 < n && escaped_outside(static_cast<unsigned char>(s[i + 1])));
            i = scan_escape(word, s, i, n, escaped_outside, source.line_text, &continued);
            break;
        case '\'':
        case '"':
            start_word(*this, s, n, i);
            note_character(word, c, true);
            i = open_quote(word, s, i);
            break;
        case '`':
        case '$': {
            start_word(*this, s, n, i);
            note_character(word, c, true);
            int j = open_form(word, s, i, n);
            if (j == i) {
                word.flags |= word_expands;
                word.text += static_cast<char>(c);
                ++j;
            }
            i = j;
            break;
        }
        case ';':
            if (!end_word(false) || !word.contexts.empty())
                break;
            mark_token(*this, s, n, i);
            if (i + 1 < n && s[i + 1] == ';') {
                on_branch_end();
                i += 2;
            } else {
                on_operator(list_sequence, false);
                ++i;
            }
            break;
        case '&':
            i = scan_ampersand(*this, s, n, i);
            break;
        case '|':
            if (!end_word(false) || !word.contexts.empty())
                break;
            mark_token(*this, s, n, i);
            if (i + 1 < n && s[i + 1] == '|') {
                on_operator(list_or, false);
                i += 2;
            } else if (i + 1 < n && s[i + 1] == '&') {
                on_operator(list_pipe, true);
                i += 2;
            } else {
                on_operator(list_pipe, false);
                ++i;
            }
            break;
        case '<':
        case '>':
            i = scan_redirection(*this, s, n, i);
            break;
        case '(':
        case ')':
            if (!end_word(false) || !word.contexts.empty())
                break;
            mark_token(*this, s, n, i);
            if (c == '(')
                on_open_paren();
            else
                on_close_paren();
            ++i;
            break;
        case '!':
            if (!word.active && pending_redirect) {
                mark_token(*this, s, n, i);
                fail(syntax_unexpected_token);
                break;
            }
            if (!word.active && at_command_start()) {
                mark_token(*this, s, n, i);
                on_negate();
                ++i;
                break;
            }
            [[fallthrough]];
        default:
            start_word(*this, s, n, i);
            note_character(word, c, false);
            word.text += static_cast<char>(c);
            ++i;
            break;
        }
    }
    // The end of an alias text ends its last word.
    if (!source.line_text && !failed && word.contexts.empty())
        end_word(true);
}

// A line of a here-document body (see heredoc_entry).
void parse_state::read_heredoc_line(const char* text, int length)
{
    heredoc_entry* h = heredocs.front();
    if (h->flags & heredoc_strip_tabs)
        while (length > 0 && *text == '\t') {
            ++text;
            --length;
        }
    // The line is taken where it stands unless an escaped line end before
    // it left a piece to join.
    std::string_view line(text, static_cast<std::size_t>(length));
    if (!heredoc_partial.empty()) {
        heredoc_partial.append(line);
        line = heredoc_partial;
    }
    if (!(h->flags & heredoc_quoted)) {
        std::size_t percents = 0;
        while (percents < line.size() && line[line.size() - 1 - percents] == '%')
            ++percents;
        if (percents % 2 == 1) {
            if (heredoc_partial.empty())
                heredoc_partial.assign(line);
            heredoc_partial.pop_back();
            return;
        }
    }
    if (line == h->delimiter) {
        heredoc_partial.clear();
        heredocs.erase(heredocs.begin());
        if (heredocs.empty())
            reading_heredoc = false;
        return;
    }
    h->body.append(line);
    h->body += '\n';
    heredoc_partial.clear();
}

// A word goes on past the end of the line: its token must outlive the
// caller's line text.
void parse_state::keep_token()
{
    if (!token_text || token_text == token_kept.data())
        return;
    int end = token_start;
    while (end < token_length && token_text[end] != ' ' && token_text[end] != '\t')
        ++end;
    token_kept.assign(token_text + token_start, static_cast<std::size_t>(end - token_start));
    token_text = token_kept.data();
    token_start = 0;
    token_length = static_cast<int>(token_kept.size());
}

// One physical line, its line end already cut off.
void parse_state::scan_line(const char* text, int length)
{
    if (reading_heredoc) {
        read_heredoc_line(text, length);
        return;
    }
    continued = false;
    scan_source({text, length, true});
    if (failed)
        return;
    if (continued) {
        keep_token();
        return;
    }
    if (word.contexts.empty() && !end_word(true))
        return;
    if (!word.contexts.empty()) {
        // The line ends inside a quote or a form: the newline is part of the word.
        word_context& t = word.contexts.back();
        if (t.kind == ctx_command) {
            body_word_end(t);
            t.command_start = true;
            t.in_comment = false;
        }
        word.text += '\n';
        keep_token();
        return;
    }
    mark_token(*this, text, length, length);
    if (on_newline() && !heredocs.empty())
        reading_heredoc = true;
}
