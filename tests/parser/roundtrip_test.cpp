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

// Texts whose printed form once read back differently, and their
// neighbours: a "{" that no blank followed is a plain word, a "-" after
// ">&" and a blank is a target (not the close), and a lead byte pairs only
// with a byte that can end a double-byte character.  Each printed form
// parses back to the same tree, whole and line by line.
TEST(ParserProperties, PrintedEdgeCasesParseBackToTheSameTree)
{
    parser_env = parser_environment();
    parser_env.write_error = ignore_report;
    const char* const texts[] = {
        // "{" as a command of its own, before each thing that may follow it
        "fr;{;\x81\t\x13",  // the fuzzer's find
        "fr;{;\xdc\x01\t\x13",
        "x;{;b",
        "{;b",
        "{;#c",
        "x;{|y",
        "x&&{;",
        "a|{;",
        "! {;",
        "(x;{)",
        "if {; then a; fi",
        "while {; do {; done",
        "case a in b) {;; esac",
        "{ {; }",
        "f() { {; }",
        "{<f a",  // with a redirection it is written after it
        "x;{>f",
        // a duplicated handle named by a word that begins with "-"
        "a 1>& -",
        "a >& -x",
        "a <& -",
        "a <>& -",
        "a >&-",
        "a 2>&1",
        // a lead byte before bytes that cannot end a character, and a whole
        // character whose second byte is an operator or the escape
        "a \x81",
        "a \x81\n b",
        "a \x81 b",
        "a \x9f;b",
        "a \xfc|b",
        "a \xe0&&b",
        "a \x81\x13 b",
        "a \x81\x7f b",
        "a \x81\x81\x40 b",
        "{ a \x81; }",
        "{ a \x81 ; }",
        "( a \x81)",
        "a \x81\x7c b",
        "a \x81\x5c b",
        "a \x81\x25 b",
        "echo \"\x81\" \x81'x'",
        "echo $(a \x81)",
        "f() { a \x81\t; }",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        bool failed = false;
        auto tree = parse_string(text, &failed);
        if (failed || !tree) {
            ADD_FAILURE() << "does not parse";
            continue;
        }
        std::string dump = dump_tree(tree.get());
        std::string printed;
        print_list(tree.get(), printed);
        SCOPED_TRACE(testing::PrintToString(printed));
        bool printed_failed = false;
        auto again = parse_string(printed.c_str(), &printed_failed);
        EXPECT_FALSE(printed_failed);
        EXPECT_EQ(dump_tree(again.get()), dump);
        bool lines_failed = false;
        auto in_lines = parse_in_lines(printed + "\n", &lines_failed);
        EXPECT_FALSE(lines_failed);
        EXPECT_EQ(dump_tree(in_lines.get()), dump);
    }
    parser_env = parser_environment();
}

}  // namespace
