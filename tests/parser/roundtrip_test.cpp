// Properties over generated command texts: a text fed line by line parses
// to the same tree (or the same failure) as the whole string, and the
// printed form of every tree parses back to that tree.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "parser/tree_dump.h"

namespace {

void ignore_report(const char*) {}

// Pieces that meet each other in every order: operators, statements,
// redirections, quotes over line ends, forms, escapes, double-byte text.
const char* const pieces[] = {
    "a", "b", "x=1", " ", "\n", ";", "&", "&&", "||", "|", "|&", "!", "(", ")", "{ ", "}",
    "if a; then b; fi", "while a; do b; done", "for i in 1 2; do c; done", "case $x in a|b) c;; (d) ;; esac",
    "f() { g; }", "( h )", "if ", "then ", "else ", "fi", "do ", "done", "for ", "in ", "case ", "esac", ";;",
    "<", ">", ">>", "2>&1", "<>", "><", "<<EOF\nbody $x\nEOF\n", "<<-'E'\n\tq\n\tE\n", "'q\nq'", "\"d $y\"",
    "$(c)", "$(case a in b) x;; esac)", "`b %` c`", "${v}", "$((1+2))", "%", "%;", "% ", "#c", "*", "~", "f()",
    "3", ">&-", "<-", "&>", "\x81\x7c", "\x82", "\r\n",
};

std::unique_ptr<syntax_node> parse_in_lines(const std::string& text, bool* failed)
{
    parse_state* state = new_parse_state();
    *failed = false;
    std::unique_ptr<syntax_node> tree;
    std::size_t start = 0;
    while (start < text.size() && !*failed) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        // Each line lives only for its call, as a line read from a file does.
        std::string line = text.substr(start, end - start);
        *failed = parse_line(state, line, false) == parse_failed;
        start = end;
    }
    if (!*failed)
        tree = parse_end(state, false, failed);
    free_parse_state(state);
    return tree;
}

TEST(ParserProperties, LinesAndPrintedFormsGiveTheSameTrees)
{
    parser_env = parser_environment();
    parser_env.write_error = ignore_report;
    std::mt19937 random(7);
    int parsed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int k = 1 + static_cast<int>(random() % 14); k > 0; --k)
            text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        bool failed = false, failed_in_lines = false;
        auto tree = parse_string(text.c_str(), &failed);
        auto tree_in_lines = parse_in_lines(text, &failed_in_lines);
        ASSERT_EQ(failed_in_lines, failed) << text;
        if (failed || !tree)
            continue;
        ++parsed;
        std::string dump = dump_tree(tree.get());
        ASSERT_EQ(dump_tree(tree_in_lines.get()), dump) << text;
        std::string printed;
        print_list(tree.get(), printed);
        bool printed_failed = false;
        auto again = parse_string(printed.c_str(), &printed_failed);
        ASSERT_FALSE(printed_failed) << text << "\nprinted as:\n" << printed;
        ASSERT_EQ(dump_tree(again.get()), dump) << text << "\nprinted as:\n" << printed;
    }
    EXPECT_GT(parsed, 2000);  // the generator must reach the printer often
    parser_env = parser_environment();
}

}  // namespace
