// The shell's grammar: turns the lexer's tokens into the parse tree, one
// line at a time.  Provides the reserved-word table, parse_line, take_tree,
// parse_end, parse_string and the syntax error report.
//
// Open statements are a stack of frames; each frame collects the list of
// its current section as a flat sequence of commands and operators, which
// becomes a tree grouped by operator precedence when the section ends.
// Statements nest at most `statement_nesting_limit` deep: what runs a tree
// (and prints or copies one) walks it recursively, so a deeper text is a
// syntax error instead of the end of the stack.
#include <cstdio>
#include <cstring>

#include "format/text.h"
#include "shell/syntax_internal.h"

using namespace syntax_detail;

// Builds parse trees from shell text that arrives a line at a time. parse_line passes each line to
// scan_line, and the on_ handlers take the tokens, acting on the innermost frame according to its
// phase. Commands gather in that frame's items until end_section turns them into a tree;
// close_statement then hands the finished statement to the frame below. When nothing is left open,
// take_tree or parse_end collects the result from the bottom frame. The error variables below are
// shared by all parse states, so a later parse overwrites them.
int syntax_error_code = syntax_ok;
parser_environment parser_env;
syntax_error_info last_syntax_error;

namespace syntax_detail {

// Kind bits: 0x10 a command list follows, 0x20 words follow, 0x40 closes
// the statement, 0x08 a compound body follows; the low nibble names the
// context that follows.
const reserved_word_row reserved_word_table[reserved_word_count] = {
    {"if", 0x10, {}},
    {"then", 0x10, {reserved_if, reserved_elif}},
    {"elif", 0x10, {reserved_then}},
    {"else", 0x10, {reserved_then}},
    {"fi", 0x40, {reserved_then, reserved_else}},
    {"while", 0x10, {}},
    {"until", 0x10, {}},
    {"do", 0x10, {reserved_while, reserved_until, reserved_for, reserved_for_in}},
    {"done", 0x40, {reserved_do}},
    {"for", 0x21, {}},
    {"in", 0x23, {reserved_for, reserved_ordinary}},
    {"case", 0x22, {}},
    {"in", 0x24, {reserved_case}},
    {")", 0x10, {reserved_case_in, reserved_branch_end, reserved_ordinary}},
    {";;", 0x05, {reserved_pattern_end}},
    {"esac", 0x40, {reserved_branch_end, reserved_pattern_end}},
    {"(", 0x07, {}},
    {")", 0x08, {reserved_function_open}},
    {"{", 0x16, {}},
    {"}", 0x40, {reserved_brace_open}},
};

}  // namespace syntax_detail

namespace {

// Indexed directly by the error code in fail, so the order must follow the codes' values.
const char* const syntax_messages[] = {"", "unexpected token", "unexpected newline or `;'", "unexpected end of file"};

// Far beyond any script written by hand, and well inside the stack of a
// run that executes such a tree (a few kilobytes a level).
constexpr std::size_t statement_nesting_limit = 1000;

bool is_opener(int id)
{
    // Ids start at 1, which leaves 0 free to end a may_follow list and to mean an ordinary word;
    // hence the "- 1". A list that is empty from the start, as for "if" or "(", marks a word that
    // opens a statement.
    return reserved_word_table[id - 1].may_follow[0] == 0;
}

bool word_is(const syntax_word& w, const char* text)
{
    // A quoted word is never a keyword, so "do" in quotes stays plain text, while DO without
    // quotes matches.
    return !(w.flags & word_quoted) && equal_ignore_case(w.text.c_str(), text);
}

// The flat list of a section as a tree: pipelines group first, then "&&"
// and "||", then ";", "&" and "&|".  A trailing ";" is dropped.
std::unique_ptr<syntax_node> unit(std::vector<std::unique_ptr<syntax_node>>& nodes)
{
    // A lone node is passed up unwrapped, so a simple command gets no group levels around it. The
    // vector must not be empty.
    if (nodes.size() == 1)
        return std::move(nodes[0]);
    auto group = std::make_unique<syntax_node>();
    group->kind = node_group;
    group->line = nodes[0]->line;
    // Linked from the back: once a node has moved into its predecessor its slot is null, so going
    // forward would dereference an emptied slot.
    for (std::size_t k = nodes.size(); k-- > 1;)
        nodes[k - 1]->next = std::move(nodes[k]);
    group->child = std::move(nodes[0]);
    return group;
}

// Three nested loops, one for each level of precedence. For "a | b && c; d &", a and b form a
// pipeline group marked list_and, which forms a group with c; that group is marked list_sequence
// and d list_background, and the two are linked as the list. The commands are moved out of the
// items, so the caller must clear them.
std::unique_ptr<syntax_node> build_list(std::vector<list_item>& items)
{
    std::vector<std::unique_ptr<syntax_node>> list;
    std::size_t i = 0, n = items.size();
    while (i < n) {
        std::vector<std::unique_ptr<syntax_node>> and_or;
        uint8_t op = list_none;
        while (i < n) {
            std::vector<std::unique_ptr<syntax_node>> pipeline;
            // Only the first command of a pipeline carries the negation, and it applies to the
            // pipeline as a whole.
            bool negate = items[i].negate;
            while (i < n) {
                auto leaf = std::make_unique<syntax_node>();
                leaf->kind = node_command;
                leaf->line = items[i].line;
                leaf->command = std::move(items[i].command);
                op = items[i].op;
                ++i;
                // The operator is stored on the left-hand node, and only when a right-hand one
                // really follows.
                if (op == list_pipe && i < n)
                    leaf->op = list_pipe;
                pipeline.push_back(std::move(leaf));
                if (op != list_pipe)
                    break;
            }
            auto p = unit(pipeline);
            if (negate)
                p->flags ^= node_negate;
            // `op` now holds the operator after the pipeline's last command, which decides whether
            // the and-or chain goes on.
            bool more = (op == list_and || op == list_or) && i < n;
            if (more)
                p->op = op;
            and_or.push_back(std::move(p));
            if (!more)
                break;
        }
        auto a = unit(and_or);
        // A background or detached mark is kept even on the last entry, because it changes how the
        // entry runs, whereas a final ";" says nothing.
        if (op == list_background || op == list_detached || (op == list_sequence && i < n))
            a->op = op;
        list.push_back(std::move(a));
    }
    if (list.empty())
        return nullptr;
    for (std::size_t k = list.size(); k-- > 1;)
        list[k - 1]->next = std::move(list[k]);
    return std::move(list[0]);
}

// Quote removal for a here-document delimiter.
std::string remove_quotes(const std::string& text)
{
    std::string out;
    // The quote character now open, or 0 outside quotes. Single quotes keep "%" literally, so
    // 'a%b' gives a%b, while E"O"F gives EOF.
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                out += c;
        } else if (c == '%' && i + 1 < text.size() &&
                   (quote == '"' ? escaped_inside_double(static_cast<unsigned char>(text[i + 1]))
                                 : escaped_outside(static_cast<unsigned char>(text[i + 1])))) {
            // Drops the "%" and takes the next character as it is, even a quote. A "%" that
            // escapes nothing is kept by the last branch.
            out += text[++i];
        } else if (quote == '"' && c == '"') {
            quote = 0;
        } else if (!quote && (c == '\'' || c == '"')) {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

parse_state::parse_state()
{
    // The bottom frame holds the top-level list. The handlers use frames.back() and frames.front()
    // without a check, so the stack must never be empty.
    frames.emplace_back();
}

// Drops everything that is half built but keeps `line`, so numbering goes on after an error.
// `failed` is also left alone; parse_line and parse_end clear it when they start.
void parse_state::reset()
{
    word.clear();
    continued = false;
    frames.clear();
    frames.emplace_back();
    // This pointer and those in `heredocs` refer to entries owned by the commands in the frames,
    // so they must go along with them.
    pending_redirect = nullptr;
    heredocs.clear();
    reading_heredoc = false;
    heredoc_partial.clear();
}

// Always returns false so that handlers can return its result directly. A positive token_limit
// cuts the reported token short; otherwise it runs to the next blank or line end.
bool parse_state::fail(int code, int token_limit)
{
    // Only the first error counts; later ones on the same line would merely follow from it.
    if (failed)
        return false;
    failed = true;
    syntax_error_code = code;
    last_syntax_error.code = code;
    last_syntax_error.line = line;
    last_syntax_error.token.clear();
    if (code == syntax_unexpected_token && token_text) {
        int end = token_start;
        while (end < token_length && token_text[end] != ' ' && token_text[end] != '\t' && token_text[end] != '\n' &&
               token_text[end] != '\r' && (token_limit <= 0 || end - token_start < token_limit))
            ++end;
        last_syntax_error.token.assign(token_text + token_start, static_cast<std::size_t>(end - token_start));
    }
    std::string& m = last_syntax_error.message;
    m.clear();
    if (!parser_env.interactive && parser_env.shell_name && *parser_env.shell_name) {
        m += parser_env.shell_name;
        m += ": ";
    }
    if (!parser_env.interactive && line > 0) {
        m += std::to_string(line);
        m += ": ";
    }
    const std::string& token = last_syntax_error.token;
    // Without a token to show, the words "syntax error" take its place.
    m += token.empty() || code == syntax_unexpected_newline ? "syntax error" : token.c_str();
    m += ": ";
    m += syntax_messages[code];
    m += '\n';
    return false;
}

// ---------------------------------------------------------------------------
// Frames and sections.

namespace {

// A "!" read earlier waits in f.negate and moves to the command here, so it cannot affect the next
// one as well.
void start_command(frame& f, int32_t line)
{
    f.current = std::make_unique<command_record>();
    f.current_line = line;
    f.current_negate = f.negate;
    f.negate = false;
    f.expect_command = false;
}

// Needs a current command. Moving it out leaves f.current null, which the handlers read as the
// start of a new command.
void finish_command(frame& f, uint8_t op)
{
    list_item item;
    item.command = std::move(f.current);
    item.op = op;
    item.negate = f.current_negate;
    item.line = f.current_line;
    f.items.push_back(std::move(item));
    f.current_negate = false;
    // After these operators a command must follow: a newline is then harmless, but a word that
    // closes the section is an error.
    f.expect_command = op == list_and || op == list_or || op == list_pipe;
}

// Sections form a chain owned by the record's body: "if a; then b; fi" gives an if section
// followed by a then section. f.section is a plain pointer to the newest one. With_words adds a
// command record that holds words instead of a list, as for the patterns of a case.
syntax_node* add_section(frame& f, uint8_t id, int32_t line, bool with_words)
{
    auto node = std::make_unique<syntax_node>();
    node->kind = node_section;
    node->section = id;
    node->line = line;
    if (with_words)
        node->command = std::make_unique<command_record>();
    syntax_node* raw = node.get();
    if (f.section)
        f.section->next = std::move(node);
    else
        f.record->body = std::move(node);
    f.section = raw;
    return raw;
}

void end_section(frame& f)
{
    // An empty list gives a null child, which happens for a case branch without commands.
    f.section->child = build_list(f.items);
    f.items.clear();
}

// The command that a redirection belongs to: for a function definition, its
// body statement.
command_record* redirection_owner(command_record* c)
{
    // In "f() { ls; } > out" the redirection is stored with the brace statement, not with the
    // definition around it.
    if (c->kind == command_statement && c->id == statement_function && c->body && c->body->command)
        return c->body->command.get();
    return c;
}

}  // namespace

// Whether one more statement may open; a syntax error at the opener (a
// token of OPENER_LENGTH characters) when the nesting is too deep.
static bool room_to_nest(parse_state& p, int opener_length)
{
    // The bottom frame counts in the size, so the 1000th nested statement may still open and the
    // 1001st is refused.
    return p.frames.size() <= statement_nesting_limit || p.fail(syntax_unexpected_token, opener_length);
}

// Opens a statement inside the innermost frame; false when it nests too deep.
static bool open_statement(parse_state& p, uint8_t id)
{
    // "(" can be followed directly by other text, so its report is limited to one character. The
    // other openers are whole words.
    if (!room_to_nest(p, id == statement_subshell ? 1 : 0))
        return false;
    frame& outer = p.frames.back();
    frame f;
    f.statement = id;
    f.open_word = id;
    f.line = p.line;
    f.record = std::make_unique<command_record>();
    f.record->kind = command_statement;
    f.record->id = id;
    // A waiting "!" is kept with the new frame until close_statement can attach it to the finished
    // statement.
    f.statement_negate = outer.negate;
    outer.negate = false;
    outer.expect_command = false;
    // These two begin with words, a name or the word to match; the other statements go straight
    // into a command list.
    bool with_words = id == reserved_for || id == reserved_case;
    add_section(f, id, p.line, with_words);
    f.phase = id == reserved_for ? phase_for_name : id == reserved_case ? phase_case_word : phase_list;
    p.frames.push_back(std::move(f));
    return true;
}

// The innermost statement is complete; it becomes the current command of
// the frame below (or the body of a function definition, which is then
// complete too).
static void close_statement(parse_state& p)
{
    // Needs a frame below the innermost. For "f() { ls; }" the stack is bottom, function, brace:
    // the brace frame becomes the function's body, then the function frame is popped too and
    // becomes the current command of the bottom frame.
    frame inner = std::move(p.frames.back());
    p.frames.pop_back();
    frame* outer = &p.frames.back();
    if (outer->statement == statement_function && outer->phase == phase_function_body) {
        auto body = std::make_unique<syntax_node>();
        body->kind = node_command;
        body->line = inner.line;
        body->command = std::move(inner.record);
        outer->record->body = std::move(body);
        inner = std::move(p.frames.back());
        p.frames.pop_back();
        outer = &p.frames.back();
    } else if (inner.statement_negate) {
        // "! { ...; }": the negation belongs to the statement's pipeline.
    }
    // The statement becomes current but is not finished yet, so redirections or an operator may
    // still follow it.
    outer->current = std::move(inner.record);
    outer->current_line = inner.line;
    outer->current_negate = inner.statement_negate;
    outer->expect_command = false;
}

// Which reserved word `w` is in frame `f`: the row id, 0 for an ordinary
// word, -1 for a reserved word that may not stand here.  Every row with the
// same text is tried.
static int lookup_reserved(const frame& f, const syntax_word& w, bool blank_after)
{
    // No reserved word is longer than five characters.
    std::size_t length = w.text.size();
    if ((w.flags & word_quoted) || length == 0 || length > 5)
        return 0;
    // Rows with the same text can disagree, so the verdict waits until all are tried. "in" at the
    // start of a command is an ordinary word because one of its rows allows that; "then" without
    // an open "if" or "elif" gives -1.
    bool matched = false, ordinary = false;
    int opener = 0;
    for (int id = 1; id <= reserved_word_count; ++id) {
        const reserved_word_row& row = reserved_word_table[id - 1];
        if (lower_byte(row.word[0]) != lower_byte(w.text[0]) ||
            !equal_ignore_case(row.word, std::strlen(row.word), w.text.data(), length))
            continue;
        // "{" opens a statement only when a blank follows it; otherwise it is treated as an
        // ordinary word.
        if (id == reserved_brace_open && !blank_after)
            continue;
        matched = true;
        if (is_opener(id)) {
            opener = id;
            continue;
        }
        for (uint8_t follow : row.may_follow) {
            if (follow == 0)
                break;
            if (follow == reserved_ordinary) {
                ordinary = true;
                break;
            }
            // open_word is the last reserved word accepted in this frame, so "else" passes after
            // "then" but not after "if".
            if (follow == f.open_word)
                return id;
        }
    }
    if (!matched || ordinary)
        return 0;
    return opener ? opener : -1;
}

// The same, raising the error for a reserved word out of place.
static int reserved_here(parse_state& p, const syntax_word& w, bool blank_after)
{
    // The lookup itself stays silent because alias_allowed also uses it, merely to ask.
    int id = lookup_reserved(p.frames.back(), w, blank_after);
    if (id < 0)
        p.fail(syntax_unexpected_token);
    return id;
}

// A reserved word at the start of a command in a list.
static bool reserved_word(parse_state& p, int id)
{
    frame& f = p.frames.back();
    // on_word calls this only at the start of a command or after a compound statement, so a
    // current command here is a compound one. That is why "if { a; } then" needs no ";".
    if (f.current) {
        // Right after a compound statement only a word that ends a section may follow.
        if (is_opener(id))
            return p.fail(syntax_unexpected_token);
        finish_command(f, list_none);
    }
    if (is_opener(id))
        return open_statement(p, static_cast<uint8_t>(id));
    // Rejects a closing word after "a &&" or a bare "!", where a command is still due.
    if (f.negate || f.expect_command)
        return p.fail(syntax_unexpected_token);
    // A section that a list must fill may not be empty ('if then', '{ }');
    // the last branch of a case may be ('case x in a) esac').
    if (f.items.empty() && id != reserved_esac)
        return p.fail(syntax_unexpected_token);
    // Must come before add_section, which makes f.section point to the new section; the list would
    // otherwise land there.
    end_section(f);
    switch (id) {
    case reserved_then:
    case reserved_elif:
    case reserved_else:
    case reserved_do:
        add_section(f, static_cast<uint8_t>(id), p.line, false);
        f.open_word = static_cast<uint8_t>(id);
        return true;
    default:  // fi, done, esac, }
        close_statement(p);
        return true;
    }
}

// ---------------------------------------------------------------------------
// Tokens.

// Whether the parser takes a token other than a word: not after a syntax
// error, nor where a redirection waits for its target word (that fails with
// CODE).
static bool token_allowed(parse_state& p, int code)
{
    if (p.failed)
        return false;
    if (p.pending_redirect)
        return p.fail(code);
    return true;
}

bool parse_state::at_command_start() const
{
    const frame& f = frames.back();
    // A compound statement that has just closed still counts as the current command, so this stays
    // false until an operator or newline ends it.
    return f.phase == phase_list && !f.current && !pending_redirect;
}

// Aliases stand only for the first word of a command, and never for a
// reserved word.
bool parse_state::alias_allowed(const syntax_word& w, bool blank_after) const
{
    const frame& f = frames.back();
    // The result must be exactly 0: a misplaced reserved word gives -1 and must keep its error
    // instead of being replaced.
    return f.phase == phase_list && !f.current && !pending_redirect && lookup_reserved(f, w, blank_after) == 0;
}

bool parse_state::on_word(syntax_word&& w, bool blank_after)
{
    if (failed)
        return false;
    // A waiting redirection takes the next word before any keyword test, so in "> if" the file is
    // named "if".
    if (pending_redirect) {
        redirect_entry* r = pending_redirect;
        pending_redirect = nullptr;
        r->target = std::move(w);
        if (r->kind & redirect_heredoc) {
            auto h = std::make_unique<heredoc_entry>();
            // The body ends at the text without its quotes, while any quoting in the delimiter is
            // remembered as a flag.
            h->delimiter = remove_quotes(r->target.text);
            if (r->target.flags & word_quoted)
                h->flags |= heredoc_quoted;
            if (r->kind & redirect_append)
                h->flags |= heredoc_strip_tabs;
            // A plain pointer; the redirection owns the entry. The entry lives on the heap, so the
            // pointer holds when the command is moved.
            heredocs.push_back(h.get());
            r->heredoc = std::move(h);
        }
        return true;
    }
    frame& f = frames.back();
    switch (f.phase) {
    case phase_list:
        // Reserved words count only here, so "echo if" passes "if" as an argument.
        if (!f.current || f.current->kind == command_statement) {
            int id = reserved_here(*this, w, blank_after);
            if (id < 0)
                return false;
            if (id > 0)
                return reserved_word(*this, id);
            // An ordinary word cannot follow a compound statement directly, as in "{ a; } b".
            if (f.current)
                return fail(syntax_unexpected_token);
            start_command(f, word_line);
        }
        f.current->words.push_back(std::move(w));
        return true;
    case phase_for_name:
        f.section->command->words.push_back(std::move(w));
        f.phase = phase_for_after_name;
        return true;
    case phase_for_after_name:
        // "in" opens a section of its own, so the values stay apart from the name. Without it
        // there is no such section, and the word must be "do".
        if (word_is(w, "in")) {
            add_section(f, reserved_for_in, line, true);
            f.open_word = reserved_for_in;
            f.phase = phase_for_words;
            return true;
        }
        [[fallthrough]];
    case phase_for_before_do:
        if (!word_is(w, "do"))
            return fail(syntax_unexpected_token);
        // Handled here and not in reserved_word, because there is no command list to end before
        // this "do".
        add_section(f, reserved_do, line, false);
        f.open_word = reserved_do;
        f.phase = phase_list;
        return true;
    case phase_for_words:
        // Every word is a value, even "do", until a newline or ";" ends the list: "for x in a do"
        // has two values so far.
        f.section->command->words.push_back(std::move(w));
        return true;
    case phase_case_word:
        f.section->command->words.push_back(std::move(w));
        f.phase = phase_case_in;
        return true;
    case phase_case_in:
        if (!word_is(w, "in"))
            return fail(syntax_unexpected_token);
        // No section is added for "in"; each branch adds one when its first pattern arrives.
        f.open_word = reserved_case_in;
        f.phase = phase_case_pattern_start;
        f.new_branch = true;
        return true;
    case phase_case_pattern_start:
        // No end_section is needed, since ";;" has already closed the last branch, if there was
        // one.
        if (word_is(w, "esac")) {
            close_statement(*this);
            return true;
        }
        [[fallthrough]];
    case phase_case_pattern:
        if (word_is(w, "{") || word_is(w, "}"))
            return fail(syntax_unexpected_token);
        // All patterns of a branch share one section, so "a|b)" stores two words in it.
        if (f.new_branch) {
            add_section(f, reserved_pattern_end, word_line, true);
            f.new_branch = false;
        }
        f.section->command->words.push_back(std::move(w));
        f.phase = phase_case_after_pattern;
        return true;
    case phase_function_body: {
        int id = reserved_here(*this, w, blank_after);
        if (id < 0)
            return false;
        // A function body must be a compound statement: "f() ls" is an error.
        if (id == 0 || !is_opener(id))
            return fail(syntax_unexpected_token);
        return open_statement(*this, static_cast<uint8_t>(id));
    }
    default:
        return fail(syntax_unexpected_token);
    }
}

bool parse_state::on_newline()
{
    if (!token_allowed(*this, syntax_unexpected_newline))
        return false;
    frame& f = frames.back();
    switch (f.phase) {
    case phase_list:
        // A newline ends a command just as ";" does.
        if (f.current) {
            finish_command(f, list_sequence);
            return true;
        }
        // "!" needs its command on the same line, unlike "&&", which may be followed by a line
        // break.
        if (f.negate)
            return fail(syntax_unexpected_newline);
        return true;  // an empty line, or the list goes on after "&&", "||", "|"
    case phase_for_after_name:
        f.phase = phase_for_before_do;
        return true;
    case phase_for_words:
        // "for x in" needs at least one value before the line ends.
        if (f.section->command->words.empty())
            return fail(syntax_unexpected_newline);
        f.phase = phase_for_before_do;
        return true;
    case phase_for_before_do:
    case phase_case_in:
    case phase_case_pattern_start:
    case phase_function_body:
        return true;
    default:  // for, case, a pattern list, "name("
        return fail(syntax_unexpected_newline);
    }
}

bool parse_state::on_operator(uint8_t op, bool pipe_both)
{
    // ";" shares its message with the newline, so it is reported with that code where the grammar
    // expected something else.
    int code = op == list_sequence ? syntax_unexpected_newline : syntax_unexpected_token;
    if (!token_allowed(*this, code))
        return false;
    frame& f = frames.back();
    switch (f.phase) {
    case phase_list:
        // An operator needs a command on its left, so "a && && b" fails at the second "&&".
        if (!f.current)
            return fail(syntax_unexpected_token);
        if (pipe_both) {
            // Piping both outputs is stored as a plain 2>&1: handle 2 duplicated to "1". It comes
            // after the command's own redirections and already has its target, so nothing is left
            // pending.
            redirect_entry r;
            r.handle = 2;
            r.kind = redirect_output | redirect_duplicate;
            r.target.text = "1";
            redirection_owner(f.current.get())->redirections.push_back(std::move(r));
        }
        finish_command(f, op);
        return true;
    case phase_for_after_name:
        if (op != list_sequence)
            return fail(code);
        f.phase = phase_for_before_do;
        return true;
    case phase_for_words:
        if (op != list_sequence || f.section->command->words.empty())
            return fail(code);
        f.phase = phase_for_before_do;
        return true;
    case phase_case_after_pattern:
        // Between patterns "|" separates alternatives and does not build a pipeline.
        if (op != list_pipe || pipe_both)
            return fail(syntax_unexpected_token);
        f.phase = phase_case_pattern;
        return true;
    case phase_for_name:
    case phase_case_word:
        return fail(code);
    default:
        return fail(syntax_unexpected_token);
    }
}

bool parse_state::on_redirect(uint16_t kind, int handle)
{
    if (failed)
        return false;
    frame& f = frames.back();
    // Redirections belong to commands, so they are refused among for values or case patterns, and
    // a second one may not start before the first has its target.
    if (pending_redirect || f.phase != phase_list)
        return fail(syntax_unexpected_token);
    // A redirection may come first, as in "> out ls"; the words then join the command started
    // here.
    if (!f.current)
        start_command(f, line);
    command_record* owner = redirection_owner(f.current.get());
    redirect_entry r;
    r.kind = kind;
    // A negative handle means that none was written, so the kind decides.
    r.handle = handle >= 0 ? handle : default_redirect_handle(kind);
    owner->redirections.push_back(std::move(r));
    // Closing a handle takes no target. Otherwise the pointer stays good because no further entry
    // is added to this list until on_word supplies the target.
    if (!(kind & redirect_close))
        pending_redirect = &owner->redirections.back();
    return true;
}

bool parse_state::on_open_paren()
{
    if (!token_allowed(*this, syntax_unexpected_token))
        return false;
    frame& f = frames.back();
    switch (f.phase) {
    case phase_list:
        if (!f.current)
            return open_statement(*this, statement_subshell);
        // Exactly one word and no redirection, so "a b (" is an error and not a definition.
        if (f.current->kind == command_simple && f.current->words.size() == 1 && f.current->redirections.empty()) {
            // "name (": a function definition.
            if (!room_to_nest(*this, 1))
                return false;
            frame fn;
            fn.statement = statement_function;
            fn.open_word = reserved_function_open;
            fn.phase = phase_function_close;
            fn.line = f.current_line;
            fn.record = std::make_unique<command_record>();
            fn.record->kind = command_statement;
            fn.record->id = statement_function;
            // The name moves from the simple command into the definition, and the command is
            // dropped. A negation moves along and comes back in close_statement.
            fn.record->words = std::move(f.current->words);
            fn.statement_negate = f.current_negate;
            f.current.reset();
            f.current_negate = false;
            frames.push_back(std::move(fn));
            return true;
        }
        return fail(syntax_unexpected_token);
    case phase_case_pattern_start:
        // The "(" before a pattern is optional. Skipping the start phase means that "esac" after
        // it is a pattern, not the end of the statement.
        f.phase = phase_case_pattern;
        return true;
    case phase_function_body:
        return open_statement(*this, statement_subshell);
    default:
        return fail(syntax_unexpected_token);
    }
}

bool parse_state::on_close_paren()
{
    if (!token_allowed(*this, syntax_unexpected_token))
        return false;
    frame& f = frames.back();
    switch (f.phase) {
    case phase_list:
        // Only the innermost statement counts: in "(if a)" the open "if" makes ")" an error.
        if (f.statement != statement_subshell)
            return fail(syntax_unexpected_token);
        if (f.current)
            finish_command(f, list_none);
        // Refuses "()", "(a &&)" and a dangling "!", while "(a;)" is fine because ";" demands
        // nothing after it.
        if (f.negate || f.expect_command || f.items.empty())
            return fail(syntax_unexpected_token);
        end_section(f);
        close_statement(*this);
        return true;
    case phase_function_close:
        // Only ")" is accepted after "name(", since a function takes no parameter list. The body
        // may then start on a later line.
        f.open_word = reserved_function_close;
        f.phase = phase_function_body;
        return true;
    case phase_case_after_pattern:
        // The branch's commands begin here, and this open word is what lets ";;" or "esac" end
        // them.
        f.open_word = reserved_pattern_end;
        f.phase = phase_list;
        return true;
    default:
        return fail(syntax_unexpected_token);
    }
}

bool parse_state::on_branch_end()
{
    if (!token_allowed(*this, syntax_unexpected_token))
        return false;
    frame& f = frames.back();
    // A statement opened inside the branch has its own frame, so it must be closed before ";;" is
    // accepted.
    if (f.phase != phase_list || f.statement != reserved_case || f.open_word != reserved_pattern_end)
        return fail(syntax_unexpected_token);
    if (f.current)
        finish_command(f, list_none);
    if (f.negate || f.expect_command)
        return fail(syntax_unexpected_token);
    // The list may be empty here, so "a) ;;" is a valid branch.
    end_section(f);
    f.open_word = reserved_branch_end;
    f.phase = phase_case_pattern_start;
    // Makes the next pattern open a new section instead of joining the finished one.
    f.new_branch = true;
    return true;
}

bool parse_state::on_negate()
{
    if (failed)
        return false;
    frame& f = frames.back();
    // "!" starts a pipeline; inside one ('a | ! b') it has no meaning.
    if (f.expect_command && !f.items.empty() && f.items.back().op == list_pipe)
        return fail(syntax_unexpected_token);
    // Toggles, so "! ! a" runs without negation.
    f.negate = !f.negate;
    f.expect_command = true;
    return true;
}

bool parse_state::open_at_line_end() const
{
    // The bottom frame is enough: a second frame already means an open statement, and only the top
    // level can be left waiting without one.
    const frame& f = frames.front();
    return continued || !word.contexts.empty() || word.active || reading_heredoc || !heredocs.empty() ||
           frames.size() > 1 || f.expect_command || f.negate || pending_redirect;
}

std::unique_ptr<syntax_node> parse_state::finish_tree()
{
    // Both callers first check that nothing is open, so the bottom frame holds the whole input.
    // Empty input gives a null tree.
    frame& f = frames.front();
    if (f.current)
        finish_command(f, list_none);
    auto tree = build_list(f.items);
    f.items.clear();
    if (tree) {
        tree->flags |= node_root;
        // Parents are linked last, because grouping has moved nodes around until now.
        link_parents(tree.get(), nullptr);
    }
    return tree;
}

// ---------------------------------------------------------------------------
// Entry points.

static void write_report(const std::string& message)
{
    // A host that sets this callback gets the message instead of stderr.
    if (parser_env.write_error)
        parser_env.write_error(message.c_str());
    else
        std::fputs(message.c_str(), stderr);
}

parse_state* new_parse_state(int32_t first_line)
{
    // The caller owns the state and must return it through free_parse_state.
    auto* state = new parse_state;
    state->line = first_line;
    return state;
}

void free_parse_state(parse_state* state)
{
    delete state;
}

// Takes one or more lines; a final line without a line end counts as complete. The result only
// tells the state of the input, and the tree stays inside until take_tree or parse_end is called.
int parse_line(parse_state* state, const char* text, int length, bool report)
{
    syntax_error_code = syntax_ok;
    state->failed = false;
    int start = 0;
    for (int i = 0; i <= length; ++i) {
        bool end = i == length;
        if (!end && text[i] != '\n' && text[i] != '\r')
            continue;
        // For "a\nb\n" the lines end at 1 and 3, and at 4 nothing is left, so no empty third line
        // is scanned. Text of length 0 does count as one empty line.
        if (end && start == length && length > 0)
            break;  // the text ended with its line end
        state->scan_line(text + start, i - start);
        // Counted even when the line failed, so the next input gets the right number; fail has
        // already stored its own.
        ++state->line;
        if (state->failed)
            break;
        // "\r\n" is one line end, not two.
        if (!end && text[i] == '\r' && i + 1 < length && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (state->failed) {
        if (report)
            write_report(last_syntax_error.message);
        // Open statements are dropped and the rest of the text is not scanned, so the next call
        // starts from a clean state.
        state->reset();
        return parse_failed;
    }
    return state->open_at_line_end() ? parse_open : parse_complete;
}

int parse_line(parse_state* state, const std::string& line, bool report)
{
    return parse_line(state, line.data(), static_cast<int>(line.size()), report);
}

std::unique_ptr<syntax_node> take_tree(parse_state* state)
{
    // Null means either unfinished or empty input; parse_is_open tells them apart.
    if (state->open_at_line_end())
        return nullptr;
    return state->finish_tree();
}

bool parse_is_open(const parse_state* state)
{
    return state->open_at_line_end();
}

int32_t parse_line_number(const parse_state* state)
{
    // After parse_line this is the number of the next line to be read.
    return state->line;
}

// Ends the input for good: anything still open becomes an error. `failed` separates a null result
// for empty input from one for an error.
std::unique_ptr<syntax_node> parse_end(parse_state* state, bool report, bool* failed)
{
    syntax_error_code = syntax_ok;
    state->failed = false;
    if (failed)
        *failed = false;
    // A "%" at the very end of the input continues nothing: it is an
    // ordinary character ('echo 100%'), kept escaped so that the word means
    // the same wherever it is written out again.
    if (state->continued && state->word.contexts.empty() && !state->reading_heredoc) {
        state->continued = false;
        // The "%" stood alone, so it begins a word of its own, on the line before the one now
        // counted.
        if (!state->word.active) {
            state->word.active = true;
            state->word_line = state->line - 1;
        }
        // "%%" is the escaped form, so 'echo 100%' ends with the word "100%%".
        state->word.text += "%%";
        state->word.flags |= word_quoted;
        // Steps back to the last line read while the word and its command are finished, then
        // forward again.
        --state->line;
        if (state->end_word(true))
            state->on_newline();
        ++state->line;
        if (!state->failed && !state->heredocs.empty())
            state->reading_heredoc = true;
    }
    if (!state->failed && state->open_at_line_end()) {
        // Reported at the last line read.
        state->token_text = nullptr;
        --state->line;
        state->fail(syntax_unexpected_end);
        ++state->line;
    }
    if (state->failed) {
        if (report)
            write_report(last_syntax_error.message);
        state->reset();
        if (failed)
            *failed = true;
        return nullptr;
    }
    return state->finish_tree();
}

// Parses a whole text with a state of its own, so input half read elsewhere is not disturbed. The
// text must be a valid null-terminated string.
std::unique_ptr<syntax_node> parse_string(const char* text, bool* failed, int32_t first_line)
{
    if (failed)
        *failed = false;
    parse_state state;
    state.line = first_line;
    if (parse_line(&state, text, static_cast<int>(std::strlen(text)), true) == parse_failed) {
        if (failed)
            *failed = true;
        return nullptr;
    }
    bool end_failed = false;
    // Catches what parse_line merely calls open, such as an "if" without "fi".
    auto tree = parse_end(&state, true, &end_failed);
    if (end_failed) {
        if (failed)
            *failed = true;
        return nullptr;
    }
    // The hook sees the finished tree and may refuse it with a negative result; the tree is then
    // freed and the call counts as failed.
    if (tree && parser_env.hash_ahead && parser_env.hash_ahead(tree.get()) < 0) {
        if (failed)
            *failed = true;
        return nullptr;
    }
    return tree;
}
