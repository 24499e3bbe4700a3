// Writes parse trees back as shell text: print_function (the definitions
// that `type` and `set` show) and print_list.  The text parses back to the
// same tree: words are written as they were typed, operators in their
// precedence order need no parentheses, and here-document bodies follow the
// first line end after their command.
#include <string>
#include <vector>

#include "format/text.h"
#include "shell/syntax.h"

namespace {

// Turns a parse tree into indented shell text, appended to the caller's string. Both entry points
// set up a printer whose methods call one another down the tree: chain walks nodes joined by
// operators, one writes a single node, and statement writes a compound command, going back to
// chain for the lists inside it. Here-documents met on the way are queued in the printer and come
// out at the next line break, so the entry points flush once more at the end.
const char* list_operator_text(uint8_t op)
{
    switch (op) {
    case list_sequence: return ";";
    case list_background: return "&";
    case list_and: return "&&";
    case list_or: return "||";
    case list_pipe: return "|";
    case list_detached: return "&|";
    default: return "";
    }
}

// A first word that would be taken for a reserved word or for "!" where a
// command starts.
bool looks_reserved(const syntax_word& w)
{
    static const char* const words[] = {"if", "then", "elif", "else", "fi", "while", "until", "do", "done",
                                        "for", "case", "esac", "{", "}"};
    if (!w.text.empty() && w.text[0] == '!')
        return true;
    for (const char* r : words)
        if (equal_ignore_case(r, w.text.c_str()))
            return true;
    return false;
}

// The plain word "{" as a whole command: it was read so because no blank
// followed it, and a blank or line end written after it would open a group.
bool is_brace_word(const syntax_node* node)
{
    if (node->kind == node_group || !node->command)
        return false;
    const command_record& c = *node->command;
    return c.kind == command_simple && c.redirections.empty() && c.words.size() == 1 &&
           !(c.words[0].flags & word_quoted) && c.words[0].text == "{";
}

struct printer {
    std::string& out;
    // Pointers into the tree, queued in the order their operators are written; the tree must
    // outlive the printer.
    std::vector<const heredoc_entry*> pending;

    // A new line at `level`, after the bodies of the here-documents met so far.
    void new_line(int level)
    {
        // This comes before the line end because the bodies must start on the line right after
        // their command.
        flush_heredocs();
        out += '\n';
        out.append(static_cast<std::size_t>(2 * level), ' ');
    }

    void flush_heredocs()
    {
        for (const heredoc_entry* h : pending) {
            // No line end follows the delimiter; the caller adds it. The delimiter is put straight
            // after the body, so a body that is not empty must bring its own last line end.
            out += '\n';
            out += h->body;
            out += h->delimiter;
        }
        pending.clear();
    }

    void redirection(const redirect_entry& r)
    {
        if (r.handle != default_redirect_handle(r.kind))
            out += std::to_string(r.handle);
        uint16_t direction = r.kind & redirect_direction;
        // The here-document and "&>" flags are tested before the direction, so they settle the
        // operator whatever direction bits come with them. The append flag means "<<-" here but
        // ">>" for plain output.
        if (r.kind & redirect_heredoc)
            out += (r.kind & redirect_append) ? "<<-" : "<<";
        else if (r.kind & redirect_both)
            out += (r.kind & redirect_append) ? "&>>" : (r.kind & redirect_clobber) ? "&>|" : "&>";
        else if (direction == redirect_input)
            out += '<';
        else if (direction == redirect_output)
            out += (r.kind & redirect_append) ? ">>" : (r.kind & redirect_clobber) ? ">|" : ">";
        else
            out += (r.kind & redirect_swapped) ? "><" : "<>";
        if (r.kind & redirect_close) {
            out += '-';
        } else if (r.kind & redirect_duplicate) {
            out += '&';
            if (!r.target.text.empty() && r.target.text[0] == '-')
                out += ' ';  // ">&-" would close the handle
            out += r.target.text;
        } else {
            out += ' ';
            out += r.target.text;
        }
        if (r.heredoc)
            pending.push_back(r.heredoc.get());
    }

    void redirections(const command_record& c, bool blank_first)
    {
        for (const redirect_entry& r : c.redirections) {
            // blank_first rules only the first redirection; later ones get their blank in any
            // case.
            if (blank_first)
                out += ' ';
            blank_first = true;
            redirection(r);
        }
    }

    void words(const std::vector<syntax_word>& list, const char* separator)
    {
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (k)
                out += separator;
            out += list[k].text;
        }
    }

    // A section's list on a new line one level deeper.
    void body(const syntax_node* list, int level)
    {
        // An empty list writes not even the indented line, so an empty brace group is just "{" and
        // "}" on two lines.
        if (!list)
            return;
        new_line(level);
        chain(list, level);
    }

    // Loops along next, so only nesting uses the stack. At level 1, the nodes a (&&), b (;) and c
    // give "a && b", a line end, two blanks and "c".
    void chain(const syntax_node* node, int level)
    {
        for (; node; node = node->next.get()) {
            one(node, level);
            bool glued = is_brace_word(node);
            // A sequence operator is dropped because the line break below stands for it. Other
            // operators are written before the check for a next node, so a list ending in "a &"
            // keeps its "&".
            if (node->op != list_none && node->op != list_sequence) {
                if (!glued)
                    out += ' ';
                out += list_operator_text(node->op);
            } else if (glued) {
                out += ';';  // the end of the command is kept off the line end that follows
            }
            if (!node->next)
                break;
            if (node->op == list_and || node->op == list_or || node->op == list_pipe)
                out += ' ';
            else
                new_line(level);
        }
    }

    void one(const syntax_node* node, int level)
    {
        if (node->flags & node_negate)
            out += "! ";
        if (node->kind == node_group) {
            chain(node->child.get(), level);
            return;
        }
        const command_record& c = *node->command;
        if (c.kind == command_simple) {
            if (!c.redirections.empty() && !c.words.empty() && looks_reserved(c.words[0])) {
                // '>f if': written first, the word would open a statement.
                redirections(c, false);
                out += ' ';
                words(c.words, " ");
                return;
            }
            words(c.words, " ");
            // A command made of redirections alone has no word to be set off from, hence no
            // leading blank.
            redirections(c, !c.words.empty());
            return;
        }
        statement(c, level);
    }

    void function(const std::string& name, const syntax_node* body_node, int level)
    {
        out += name;
        out += "()";
        if (!body_node || !body_node->command)
            return;
        const command_record& b = *body_node->command;
        // Only a brace body follows "()" directly: "f(){", but "f() ( a )" for a subshell.
        if (b.id != reserved_brace_open)
            out += ' ';
        statement(b, level);
    }

    void statement(const command_record& c, int level)
    {
        // For if, loops and case this is a chain of section nodes: section tells the part, child
        // holds its list.
        const syntax_node* s = c.body.get();
        switch (c.id) {
        case statement_function:
            function(c.words.empty() ? std::string() : c.words[0].text, s, level);
            return;  // the body statement carries the redirections
        case statement_subshell:
            out += "( ";
            chain(s ? s->child.get() : nullptr, level);
            out += " )";
            break;
        case reserved_brace_open:
            out += '{';
            body(s ? s->child.get() : nullptr, level + 1);
            new_line(level);
            out += '}';
            break;
        case reserved_if:
            // Each later keyword starts its own line, which ends the condition without a ";". So
            // "if a; then b; fi" becomes the lines "if a", "then", an indented "b", and "fi".
            for (; s; s = s->next.get()) {
                if (s->section == reserved_if) {
                    out += "if ";
                    chain(s->child.get(), level);
                } else if (s->section == reserved_elif) {
                    new_line(level);
                    out += "elif ";
                    chain(s->child.get(), level);
                } else {
                    new_line(level);
                    out += s->section == reserved_then ? "then" : "else";
                    body(s->child.get(), level + 1);
                }
            }
            new_line(level);
            out += "fi";
            break;
        case reserved_while:
        case reserved_until:
        case reserved_for:
            for (; s; s = s->next.get()) {
                if (s->section == reserved_while || s->section == reserved_until) {
                    out += s->section == reserved_while ? "while " : "until ";
                    chain(s->child.get(), level);
                } else if (s->section == reserved_for) {
                    out += "for ";
                    words(s->command->words, " ");
                } else if (s->section == reserved_for_in) {
                    // Written whenever the tree has this section, even with no words in it, so a
                    // loop over an empty list stays distinct from one without "in".
                    out += " in ";
                    words(s->command->words, " ");
                } else {
                    new_line(level);
                    out += "do";
                    body(s->child.get(), level + 1);
                }
            }
            new_line(level);
            out += "done";
            break;
        case reserved_case:
            out += "case ";
            words(s->command->words, " ");
            out += " in";
            // The first section held the word to match; the rest are clauses. Patterns and ";;"
            // stand one level in, bodies two, and the last clause gets its ";;" too.
            for (s = s->next.get(); s; s = s->next.get()) {
                new_line(level + 1);
                const std::vector<syntax_word>& patterns = s->command->words;
                if (!patterns.empty() && !(patterns[0].flags & word_quoted) &&
                    equal_ignore_case(patterns[0].text.c_str(), "esac"))
                    out += '(';  // a first pattern "esac" would end the statement
                words(patterns, " | ");
                out += ')';
                body(s->child.get(), level + 2);
                new_line(level + 1);
                out += ";;";
            }
            new_line(level);
            out += "esac";
            break;
        default:
            break;
        }
        // Redirections of a compound statement go after its closing word, as in "done < f".
        redirections(c, true);
    }
};

}  // namespace

void print_function(const char* name, const syntax_node* body, std::string& out)
{
    printer p{out, {}};
    p.function(name, body, 0);
    p.flush_heredocs();
    out += '\n';
}

// Unlike print_function it adds no final line end, so after a here-document the text stops right
// at the delimiter.
void print_list(const syntax_node* list, std::string& out)
{
    printer p{out, {}};
    p.chain(list, 0);
    p.flush_heredocs();
}
