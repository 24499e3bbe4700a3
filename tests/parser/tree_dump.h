// A compact text form of a parse tree, so that tests can compare trees:
// a chain is its elements joined by their operators, a group is "[...]",
// a negated element starts with "!", a statement is its id and its
// sections, a redirection is "{handle kind target}".
#pragma once
#include <cstdio>
#include <string>

#include "shell/syntax.h"

// Declared ahead because the dump is mutually recursive: a tree holds commands, and the sections
// of a statement hold trees again. Recursion depth therefore follows nesting, while the elements
// of one chain are walked in a loop.
inline std::string dump_tree(const syntax_node* node);

inline std::string dump_redirections(const command_record& c)
{
    std::string out;
    for (const redirect_entry& r : c.redirections) {
        // With 32-bit values the two numbers and their punctuation take at most 25 characters; the
        // target has no such bound and so is appended to the string instead.
        char head[48];
        std::snprintf(head, sizeof head, " {%d %#x ", r.handle, r.kind);
        out += head;
        out += r.target.text;
        // The body is part of the dump, so trees that differ only in here-document text compare as
        // different.
        if (r.heredoc) {
            out += " <<" + r.heredoc->delimiter + (r.heredoc->flags & heredoc_quoted ? " quoted" : "");
            out += (r.heredoc->flags & heredoc_strip_tabs ? " strip" : "");
            out += " body=" + r.heredoc->body;
        }
        out += '}';
    }
    return out;
}

inline std::string dump_words(const std::vector<syntax_word>& words)
{
    std::string out;
    for (std::size_t k = 0; k < words.size(); ++k)
        out += (k ? " " : "") + words[k].text;
    return out;
}

inline std::string dump_command(const command_record& c)
{
    // A simple command returns here, so its id and body never show in the dump.
    if (c.kind == command_simple)
        return dump_words(c.words) + dump_redirections(c);
    std::string out = "S" + std::to_string(c.id);
    if (c.id == statement_function)
        out += " " + dump_words(c.words);
    out += "(";
    for (const syntax_node* s = c.body.get(); s; s = s->next.get()) {
        if (s != c.body.get())
            out += " ";
        // A section numbered 1 with words "a b" and child c comes out as 1<a b>{c}.
        if (s->kind == node_section)
            out += std::to_string(s->section);
        if (s->command && s->kind == node_section)
            out += "<" + dump_words(s->command->words) + ">";
        if (s->kind == node_command)
            out += dump_tree(s);
        if (s->child)
            out += "{" + dump_tree(s->child.get()) + "}";
    }
    return out + ")" + dump_redirections(c);
}

inline const char* dump_operator(uint8_t op)
{
    static const char* const texts[] = {"", ";", "&", "&&", "||", "|", "!", "&|"};
    // The bound must match the table length; larger values print "?" instead of reading past its
    // end.
    return op < 8 ? texts[op] : "?";
}

// A null node gives an empty string, so callers may pass an absent tree.
inline std::string dump_tree(const syntax_node* node)
{
    std::string out;
    for (; node; node = node->next.get()) {
        if (node->flags & node_negate)
            out += "!";
        if (node->kind == node_group)
            out += "[" + dump_tree(node->child.get()) + "]";
        else if (node->command)
            out += dump_command(*node->command);
        // The operator belongs to the element before it and shows even on the last one: a with
        // operator 2, then b, gives "a & b".
        if (node->op)
            out += std::string(" ") + dump_operator(node->op);
        if (node->next)
            out += " ";
    }
    return out;
}
