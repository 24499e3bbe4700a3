// The shell's parser: trees and their grouping, the printer and its
// round trip, syntax errors with their texts and lines, line-at-a-time
// feeding, here-documents, aliases, and the words the lexer hands on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/tree_dump.h"
#include "shell/alias.h"
#include "shell/syntax.h"

namespace {

// Checks the parser mostly by text: a parse is turned into one line by dump_tree, so a single
// string comparison covers the grouping, redirections and sections of a whole tree. Most tests
// walk a table of inputs and expected results, and printed forms are parsed again to show that the
// tree survives the trip. The parser takes its settings from the global parser_env and reports
// errors through a callback there, which the fixture points at this buffer. The buffer and the
// alias table are global too, so they are emptied around the tests, and a test that expects
// several separate reports clears the buffer between them.
std::string captured_errors;

// Appends rather than assigns, so a second, unexpected report from the same parse shows up in the
// comparison instead of hiding the first.
void capture_error(const char* text)
{
    captured_errors += text;
}

// Every test runs as a non-interactive shell named vezu, with reports captured.
class Parser : public ::testing::Test {
protected:
    // Starts from a default environment and only then sets the name and the callback, so no
    // setting such as interactive carries over from an earlier test. The name is what appears as
    // the "vezu: " prefix in the expected reports.
    void SetUp() override
    {
        parser_env = parser_environment();
        parser_env.shell_name = "vezu";
        parser_env.write_error = capture_error;
        captured_errors.clear();
        clear_aliases();
    }
    // Puts the globals back, so tests outside this fixture find neither the capturing callback nor
    // leftover aliases.
    void TearDown() override
    {
        parser_env = parser_environment();
        clear_aliases();
    }
};

// Returns the tree's dump, or "ERROR " and the message when the parse fails. A table row that
// unexpectedly fails therefore shows its reason in the mismatch, without a separate check. FAILED
// is optional and is written only when given.
std::string parse_dump(const std::string& text, bool* failed = nullptr)
{
    bool f = false;
    auto tree = parse_string(text.c_str(), &f);
    if (failed)
        *failed = f;
    return f ? "ERROR " + last_syntax_error.message : dump_tree(tree.get());
}

// Gives the printer's text for an input that is expected to parse. Failure is not looked at here:
// the round-trip test feeds the result back through parse_dump, where a bad text shows as a
// mismatch.
std::string printed(const std::string& text)
{
    auto tree = parse_string(text.c_str());
    std::string out;
    print_list(tree.get(), out);
    return out;
}

// ---------------------------------------------------------------------------
// Trees: grouping by precedence, redirection kinds, statements.

struct tree_case {
    const char* input;
    // The notation of dump_tree: square brackets enclose a pipeline or an && and || list, "!"
    // marks negation, and S6(6{a} 8{b}) is a statement with its numbered sections. A redirection
    // is {handle kind target}, with the kind in hexadecimal and the target empty when the handle
    // is closed.
    const char* tree;
};

// The kind bits add up, as the rows show: "<" is 0x1, ">" is 0x2 and "<>" is both, 0x3. Appending
// adds 0x4, duplicating a handle 0x8, "&>" 0x10, "|" after the operator 0x40 and closing 0x80. So
// "&>>log" is 0x10 + 0x4 + 0x2 = 0x16, and "2>&1" is 0x8 + 0x2 = 0xa. A handle too large to hold,
// such as 99999, is recorded as 32768 and is still no syntax error.
const tree_case tree_cases[] = {
    // Lists group by precedence; equal precedence groups left to right.
    {"p1 && p2 | p3 ; p4", "[p1 && [p2 | p3]] ; p4"},
    {"a || b && c", "[a || b && c]"},
    {"a | b | c", "[a | b | c]"},
    {"a & b &| c", "a & b &| c"},
    {"a; b;", "a ; b"},
    {"! a | b && c &", "[![a | b] && c] &"},
    {"! true", "!true"},
    {"a &&\n\nb", "[a && b]"},
    // Redirections: handle, kind bits, target.
    {"cmd 2>err", "cmd {2 0x2 err}"},
    {"cmd 2>&1", "cmd {2 0xa 1}"},
    {"cmd >&-", "cmd {1 0x82 }"},
    {"cmd <-", "cmd {0 0x81 }"},
    {"cmd <&-", "cmd {0 0x81 }"},
    {"cmd >-", "cmd {1 0x82 }"},
    {"cmd &>log", "cmd {1 0x12 log}"},
    {"cmd &>>log", "cmd {1 0x16 log}"},
    {"cmd &>|log", "cmd {1 0x52 log}"},
    {"cmd |& more", "[cmd {2 0xa 1} | more]"},
    {"cmd >>f >|g <h", "cmd {1 0x6 f} {1 0x42 g} {0 0x1 h}"},
    {"cmd <>f ><g 3<>h 0><i", "cmd {0 0x3 f} {1 0x103 g} {3 0x3 h} {0 0x103 i}"},
    {"cmd <&3 <>&4 <>- <>&-", "cmd {0 0x9 3} {0 0xb 4} {0 0x83 } {0 0x83 }"},
    {">out", " {1 0x2 out}"},
    // Only a word of digits is a handle; large numbers stay invalid handles.
    {"12abc>f", "12abc {1 0x2 f}"},
    {"echo 25>f", "echo {25 0x2 f}"},
    {"echo 99999>f", "echo {32768 0x2 f}"},
    {"echo \"2\">f 2 >g", "echo \"2\" 2 {1 0x2 f} {1 0x2 g}"},
    // Comments and ordinary "!", "{", "}", "in".
    {"echo a#b", "echo a#b"},
    {"echo a #b", "echo a"},
    {"echo ! [ ! -f x ]", "echo ! [ ! -f x ]"},
    {"{echo a}", "{echo a}"},
    {"in a", "in a"},
    // Statements.
    {"if a; then b; elif c; then d; else e; fi", "S1(1{a} 2{b} 3{c} 2{d} 4{e})"},
    {"IF a; Then b; FI", "S1(1{a} 2{b})"},
    {"while a; do b; done", "S6(6{a} 8{b})"},
    {"until a\ndo\nb\ndone", "S7(7{a} 8{b})"},
    {"for x in a b; do echo $x; done", "S10(10<x> 11<a b> 8{echo $x})"},
    {"for x do echo; done", "S10(10<x> 8{echo})"},
    {"for x; do echo; done", "S10(10<x> 8{echo})"},
    {"for x in do; do :; done", "S10(10<x> 11<do> 8{:})"},
    {"case x in esac", "S12(12<x>)"},
    {"case x in\n(a|b) echo 1;;\n*) ;;\nesac", "S12(12<x> 14<a b>{echo 1} 14<*>)"},
    {"case x in a) esac", "S12(12<x> 14<a>)"},
    {"case x in in) echo;; esac", "S12(12<x> 14<in>{echo})"},
    {"case x\nin a) b; esac", "S12(12<x> 14<a>{b})"},
    {"{ a; b & }", "S19(19{a ; b &})"},
    {"{ echo }; }", "S19(19{echo }})"},
    {"{ { a; } }", "S19(19{S19(19{a})})"},
    {"if a; then (b) fi", "S1(1{a} 2{S21(21{b})})"},
    {"( echo a; echo b )", "S21(21{echo a ; echo b})"},
    {"{ a; } >f 2>&1", "S19(19{a}) {1 0x2 f} {2 0xa 1}"},
    {"while read x; do :; done <in | sort", "[S6(6{read x} 8{:}) {0 0x1 in} | sort]"},
    {"! { a; } && b", "[!S19(19{a}) && b]"},
    // Function definitions.
    {"f() { echo x; }", "S22 f(S19(19{echo x}))"},
    {"f () ( echo a )", "S22 f(S21(21{echo a}))"},
    {"f()\n{\necho\n}", "S22 f(S19(19{echo}))"},
    {"f() { a; } >out", "S22 f(S19(19{a}) {1 0x2 out})"},
    {"f() if a; then b; fi; f", "S22 f(S1(1{a} 2{b})) ; f"},
    // Substitutions keep their text, whatever is inside.
    {"echo $(case x in a) echo;; esac) b", "echo $(case x in a) echo;; esac) b"},
    {"x=1 y=$(echo \"a)\") cmd", "x=1 y=$(echo \"a)\") cmd"},
    {"echo `echo %` a` b", "echo `echo %` a` b"},
    {"echo ${x:-a b} $((7 % 2))", "echo ${x:-a b} $((7 % 2))"},
    {"echo $(a # )\n)", "echo $(a # )\n)"},
    // Escapes.
    {"echo 100%", "echo 100%%"},
    {"echo 100% x", "echo 100% x"},
    {">f if !x", "if !x {1 0x2 f}"},
    {"echo a%;b 'a%;b' \"%\"%a\"", "echo a%;b 'a%;b' \"%\"%a\""},
    {"echo a%\nb", "echo ab"},
    {"echo 'a%\nb'", "echo 'a%\nb'"},
};

TEST_F(Parser, TreesGroupAndRecordWhatWasTyped)
{
    for (const tree_case& c : tree_cases)
        EXPECT_EQ(parse_dump(c.input), c.tree) << c.input;
    // Reports pile up over the loop, so this one check after it covers every row.
    EXPECT_EQ(captured_errors, "");
}

// The printed form of every case parses back to the same tree.
TEST_F(Parser, PrintedListsParseBackToTheSameTree)
{
    // Trees are compared, not texts, because different spellings can share one tree: "cmd <-" and
    // "cmd <&-" both give {0 0x81 }, so the printer cannot know which was typed.
    for (const tree_case& c : tree_cases) {
        std::string text = printed(c.input);
        EXPECT_EQ(parse_dump(text), c.tree) << c.input << "\nprinted as:\n" << text;
    }
}

// Follows the links by hand, since the dump shows neither lines nor parents.
TEST_F(Parser, NodesCarryTheLineTheyStartedOn)
{
    // The third argument is the number of the first line. Counting from 10, "echo a" is on 10, the
    // blank line is 11, "if b" is on 12 and "then c" on 13, so blank lines must count as well.
    auto tree = parse_string("echo a\n\nif b\nthen c; fi", nullptr, 10);
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->flags & node_root);
    EXPECT_EQ(tree->line, 10);
    ASSERT_TRUE(tree->next);
    EXPECT_EQ(tree->next->line, 12);
    // The body of an "if" is a chain of sections: the first holds the condition and its next is
    // the "then" part.
    const syntax_node* then_section = tree->next->command->body->next.get();
    EXPECT_EQ(then_section->line, 13);
    // A section's parent is the statement's node, and the parent of a command inside it is the
    // section, not the statement.
    EXPECT_EQ(then_section->parent, tree->next.get());
    EXPECT_EQ(then_section->child->parent, then_section);
}

TEST_F(Parser, CopiesAreDeep)
{
    // A function holding a here-document makes the copy go through a statement body, a nested list
    // and a redirection with its own body text.
    auto tree = parse_string("f() { cat <<EOF; }\nbody\nEOF\n");
    ASSERT_TRUE(tree);
    auto copy = copy_tree(tree.get());
    // The dump has to be taken before the original is freed. Whatever the copy still shared with
    // it would be gone by the time the copy is dumped.
    std::string before = dump_tree(tree.get());
    tree.reset();
    EXPECT_EQ(dump_tree(copy.get()), before);
    // Parent links must be set anew in the copy. One that was merely copied would point at the
    // freed original, and the dump would not reveal it.
    EXPECT_EQ(copy->command->body->parent, copy.get());
}

// ---------------------------------------------------------------------------
// The function-definition printer.

struct print_case {
    const char* definition;
    // The exact output, with two blanks of indentation for each level and a line end after the
    // last line. Here-document bodies and their delimiters stand at the left margin whatever the
    // level, because added blanks would become part of the body.
    const char* text;
};

// The text is a normal form, not what was typed: "3<&-" prints as "3<-", "|& more" as "2>&1 |
// more", and "0<e" loses its handle because 0 is the default for "<". Tabs before a "<<-" body are
// dropped on reading, so they do not come back in print.
const print_case print_cases[] = {
    {"f() { echo x; }", "f(){\n  echo x\n}\n"},
    {"f() { if a; then b; elif c; then d; else e; fi; }",
     "f(){\n  if a\n  then\n    b\n  elif c\n  then\n    d\n  else\n    e\n  fi\n}\n"},
    {"f() { while read x; do echo $x; done <in; }", "f(){\n  while read x\n  do\n    echo $x\n  done < in\n}\n"},
    {"f() { for i in a 'b c'; do :; done; }", "f(){\n  for i in a 'b c'\n  do\n    :\n  done\n}\n"},
    {"f() { case $1 in a|b) x;; (esac) ;; *) y; z;; esac; }",
     "f(){\n  case $1 in\n    a | b)\n      x\n    ;;\n    (esac)\n    ;;\n    *)\n      y\n      z\n    ;;\n  esac\n}\n"},
    {"f() { a && b || c | d & e &| g; }", "f(){\n  a && b || c | d &\n  e &|\n  g\n}\n"},
    {"f() { ! a | b; ( c; d ); { e; }; }", "f(){\n  ! a | b\n  ( c\n  d )\n  {\n    e\n  }\n}\n"},
    // The handle is written only when it differs from the operator's default.
    {"f() { cat <>a ><b 0><c 1<>d 2>&1 3<&- >- 0<e 1>f 5>>g; }",
     "f(){\n  cat <> a >< b 0>< c 1<> d 2>&1 3<- >- < e > f 5>> g\n}\n"},
    {"f() { cat &>a &>>b &>|c >|d |& more; }", "f(){\n  cat &> a &>> b &>| c >| d 2>&1 | more\n}\n"},
    // Here-document bodies follow the line of their command.
    {"f() { cat <<EOF; echo b\nline $x\nEOF\n}", "f(){\n  cat << EOF\nline $x\nEOF\n  echo b\n}\n"},
    {"f() { cat <<'E' | tr a b && cat <<-X\nq\"uo'te\nE\n\tx\n\tX\n}",
     "f(){\n  cat << 'E' | tr a b && cat <<- X\nq\"uo'te\nE\nx\nX\n}\n"},
    {"f() { if cat <<EOF\nx\nEOF\nthen :; fi; }", "f(){\n  if cat << EOF\nx\nEOF\n  then\n    :\n  fi\n}\n"},
    // A body that is not a brace group follows the parentheses.
    {"f() ( echo a )", "f() ( echo a )\n"},
    {"f() { g() { :; }; }", "f(){\n  g(){\n    :\n  }\n}\n"},
};

TEST_F(Parser, FunctionDefinitionsPrintAndParseBack)
{
    for (const print_case& c : print_cases) {
        auto tree = parse_string(c.definition);
        ASSERT_TRUE(tree) << c.definition;
        // Refers into the tree, so the tree has to stay alive until the last comparison of the
        // row.
        const command_record& def = *tree->command;
        ASSERT_EQ(def.id, statement_function) << c.definition;
        std::string out;
        // The printer takes the name and the body separately; the name is the first word of the
        // definition's command.
        print_function(def.words[0].text.c_str(), def.body.get(), out);
        EXPECT_EQ(out, c.text) << c.definition;
        // The exact text alone would not show that it can be read again, so the output is parsed
        // and its tree compared with the one it came from.
        EXPECT_EQ(parse_dump(out), dump_tree(tree.get())) << c.definition;
    }
    EXPECT_EQ(captured_errors, "");
}

// ---------------------------------------------------------------------------
// Syntax errors: the report, its code and its line.

struct error_case {
    const char* input;
    // In these rows 1 goes with a token that cannot stand where it is, 2 with a line end or ";"
    // where a word is needed, and 3 with input that ends too early.
    int code;
    const char* report;
};

// The quoted token may be longer than the offending operator, because the characters attached to
// it come along: "echo a (b)" reports "(b)" and "echo a > >b" reports ">b".
const error_case error_cases[] = {
    {"if then fi", 1, "vezu: 1: then: unexpected token\n"},
    {"{ }", 1, "vezu: 1: }: unexpected token\n"},
    {"while do done", 1, "vezu: 1: do: unexpected token\n"},
    {"if a; then fi", 1, "vezu: 1: fi: unexpected token\n"},
    {"echo a\nfi", 1, "vezu: 2: fi: unexpected token\n"},
    {"for\n", 2, "vezu: 1: syntax error: unexpected newline or `;'\n"},
    {"for x in\ndo :; done", 2, "vezu: 1: syntax error: unexpected newline or `;'\n"},
    {"for x in; do :; done", 2, "vezu: 1: syntax error: unexpected newline or `;'\n"},
    {"case\n", 2, "vezu: 1: syntax error: unexpected newline or `;'\n"},
    {"echo a >", 2, "vezu: 1: syntax error: unexpected newline or `;'\n"},
    {"echo > ;", 2, "vezu: 1: syntax error: unexpected newline or `;'\n"},
    {"true !\n!", 2, "vezu: 2: syntax error: unexpected newline or `;'\n"},
    {"echo a > >b", 1, "vezu: 1: >b: unexpected token\n"},
    {"echo >!", 1, "vezu: 1: !: unexpected token\n"},
    {"cat <<", 2, "vezu: 1: syntax error: unexpected newline or `;'\n"},
    {"echo a;; b", 1, "vezu: 1: ;;: unexpected token\n"},
    {"a && && b", 1, "vezu: 1: &&: unexpected token\n"},
    {"; echo", 1, "vezu: 1: ;: unexpected token\n"},
    {"a | ! b", 1, "vezu: 1: !: unexpected token\n"},
    {"echo a (b)", 1, "vezu: 1: (b): unexpected token\n"},
    {")", 1, "vezu: 1: ): unexpected token\n"},
    {"f() echo", 1, "vezu: 1: echo: unexpected token\n"},
    {"{ a; } b", 1, "vezu: 1: b: unexpected token\n"},
    {"case x in a b) ;; esac", 1, "vezu: 1: b): unexpected token\n"},
    {"case x in a) echo; b) ;; esac", 1, "vezu: 1: ): unexpected token\n"},
    {"case x in {) ;; esac", 1, "vezu: 1: {): unexpected token\n"},
    {"case x in a>b) ;; esac", 1, "vezu: 1: >b): unexpected token\n"},
    {"case x in\na\n) ;; esac", 2, "vezu: 2: syntax error: unexpected newline or `;'\n"},
    {"case x of", 1, "vezu: 1: of: unexpected token\n"},
    {"( )", 1, "vezu: 1: ): unexpected token\n"},
    {"if a; then b; fi c", 1, "vezu: 1: c: unexpected token\n"},
    {"done", 1, "vezu: 1: done: unexpected token\n"},
    // End of input inside a statement, a quote or a here-document.
    {"if a; then\nb\n", 3, "vezu: 2: syntax error: unexpected end of file\n"},
    {"a |", 3, "vezu: 1: syntax error: unexpected end of file\n"},
    {"echo 'abc", 3, "vezu: 1: syntax error: unexpected end of file\n"},
    {"echo $(echo", 3, "vezu: 1: syntax error: unexpected end of file\n"},
    {"cat <<EOF\nabc", 3, "vezu: 2: syntax error: unexpected end of file\n"},
    {"f()", 3, "vezu: 1: syntax error: unexpected end of file\n"},
};

TEST_F(Parser, SyntaxErrorsAreReportedWithTheirTextAndLine)
{
    for (const error_case& c : error_cases) {
        // The callback appends, so without this each row would also see the reports of the rows
        // before it.
        captured_errors.clear();
        bool failed = false;
        auto tree = parse_string(c.input, &failed);
        EXPECT_TRUE(failed) << c.input;
        // A failed parse hands back no partial tree, not even for the good line in "echo a\nfi".
        EXPECT_FALSE(tree) << c.input;
        EXPECT_EQ(syntax_error_code, c.code) << c.input;
        EXPECT_EQ(captured_errors, c.report) << c.input;
    }
}

// Needs no fixture, as nothing is parsed. There is no expectation either: the test passes if
// freeing the chain returns, while a destructor calling itself once per node could run out of
// stack.
TEST(SyntaxTree, DeepAndLongTreesAreFreedWithoutRecursion)
{
    // Built by hand, far deeper than a parse may nest, through each of the
    // links a node has: a section's list, a statement's body, the next node.
    auto root = std::make_unique<syntax_node>();
    syntax_node* at = root.get();
    for (int i = 0; i < 300000; ++i) {
        auto inner = std::make_unique<syntax_node>();
        // The plain pointer is taken before the move, since INNER is empty afterwards and the next
        // round has to continue from this node.
        syntax_node* below = inner.get();
        // The links take turns, 100000 of each kind, so a destructor that unrolls only one or two
        // of them would still nest deeply.
        if (i % 3 == 0) {
            at->child = std::move(inner);
        } else if (i % 3 == 1) {
            at->command = std::make_unique<command_record>();
            at->command->body = std::move(inner);
        } else {
            at->next = std::move(inner);
        }
        at = below;
    }
    root.reset();
}

// The prefixes depend on two settings: interactive drops both the name and the line, while a
// script without a shell name drops only the name and keeps "2: ".
TEST_F(Parser, InteractiveReportsHaveNoPrefixes)
{
    parser_env.interactive = true;
    parse_string("if then fi");
    EXPECT_EQ(captured_errors, "then: unexpected token\n");
    captured_errors.clear();
    parser_env.interactive = false;
    parser_env.shell_name = nullptr;
    parse_string("x\n{ }");
    EXPECT_EQ(captured_errors, "2: }: unexpected token\n");
}

TEST_F(Parser, EmptyInputIsNoError)
{
    for (const char* text : {"", "\n\n", "# a comment", "   \t"}) {
        // Starts as true so that the check below proves parse_string clears the flag, rather than
        // leaving it untouched. An empty input thus gives a null tree without failure, and callers
        // must tell the two apart by this flag.
        bool failed = true;
        EXPECT_FALSE(parse_string(text, &failed)) << text;
        EXPECT_FALSE(failed) << text;
    }
}

// ---------------------------------------------------------------------------
// Line-at-a-time feeding.

struct feed_case {
    std::vector<const char*> lines;
    // One result for each fed string, not for each line inside it: "echo a\r\necho b\recho c\n"
    // holds three lines and gives a single parse_complete.
    std::vector<int> results;
    const char* tree;  // after the last line
};

// The position of a trailing "%" matters: "echo a%" and "b" join to "echo ab", while "echo a %"
// and "b" give the two words "a b", since only the "%" and the line end vanish.
const feed_case feed_cases[] = {
    {{"if true", "then", "echo a", "fi"}, {parse_open, parse_open, parse_open, parse_complete}, "S1(1{true} 2{echo a})"},
    {{"echo 'a", "b'"}, {parse_open, parse_complete}, "echo 'a\nb'"},
    {{"echo a%", "b"}, {parse_open, parse_complete}, "echo ab"},
    {{"echo a %", "b"}, {parse_open, parse_complete}, "echo a b"},
    {{"a &&", "", "b"}, {parse_open, parse_open, parse_complete}, "[a && b]"},
    {{"a |", "b"}, {parse_open, parse_complete}, "[a | b]"},
    {{"echo $(", "echo a", ")"}, {parse_open, parse_open, parse_complete}, "echo $(\necho a\n)"},
    {{"f()", "{", "echo", "}"}, {parse_open, parse_open, parse_open, parse_complete}, "S22 f(S19(19{echo}))"},
    {{"cat <<EOF; echo x", "a", "EOF"}, {parse_open, parse_open, parse_complete}, "cat {0 0x21 EOF <<EOF body=a\n} ; echo x"},
    {{"case x in", "a)", "b", ";;", "esac"}, {parse_open, parse_open, parse_open, parse_open, parse_complete},
     "S12(12<x> 14<a>{b})"},
    {{"echo a; if b", "then c; fi"}, {parse_open, parse_complete}, "echo a ; S1(1{b} 2{c})"},
    // After an error the state is fresh again.
    {{"if a", "then", "fi", "echo ok"}, {parse_open, parse_open, parse_failed, parse_complete}, "echo ok"},
    // Embedded line ends are lines of their own; CR ends a line like LF.
    {{"echo a\r\necho b\recho c\n"}, {parse_complete}, "echo a ; echo b ; echo c"},
};

TEST_F(Parser, LinesAreFedUntilTheStatementIsComplete)
{
    for (const feed_case& c : feed_cases) {
        // A state of its own for each row, so an open statement cannot leak into the next one. It
        // is a plain pointer and has to be released with free_parse_state.
        parse_state* state = new_parse_state();
        std::string trace;
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            int result = parse_line(state, c.lines[k], true);
            EXPECT_EQ(result, c.results[k]) << c.lines[0] << " / line " << k;
            // The state must agree with the last result. After parse_failed it counts as closed,
            // just as after parse_complete.
            EXPECT_EQ(parse_is_open(state), result == parse_open) << c.lines[0] << " / line " << k;
        }
        // Takes the finished tree out of the state before the state is freed below.
        auto tree = take_tree(state);
        EXPECT_EQ(dump_tree(tree.get()), c.tree) << c.lines[0];
        free_parse_state(state);
    }
}

TEST_F(Parser, LineNumbersAdvancePerLineFed)
{
    parse_state* state = new_parse_state(5);
    EXPECT_EQ(parse_line(state, "if a", true), parse_open);
    EXPECT_EQ(parse_line(state, "then b\nfi", true), parse_complete);
    EXPECT_EQ(parse_line_number(state), 8);
    EXPECT_EQ(parse_line(state, "echo x; done", true), parse_failed);
    EXPECT_EQ(captured_errors, "vezu: 8: done: unexpected token\n");
    free_parse_state(state);
}

TEST_F(Parser, EndOfInputChecksForOpenStatements)
{
    parse_state* state = new_parse_state();
    EXPECT_EQ(parse_line(state, "while a", true), parse_open);
    bool failed = false;
    EXPECT_FALSE(parse_end(state, true, &failed));
    EXPECT_TRUE(failed);
    EXPECT_EQ(syntax_error_code, syntax_unexpected_end);
    EXPECT_EQ(captured_errors, "vezu: 1: syntax error: unexpected end of file\n");
    // The state is usable again.
    EXPECT_EQ(parse_line(state, "echo b", true), parse_complete);
    auto tree = parse_end(state, true, &failed);
    // The flag is still true from the failed end above, so this also shows that a good parse_end
    // resets it.
    EXPECT_FALSE(failed);
    EXPECT_EQ(dump_tree(tree.get()), "echo b");
    free_parse_state(state);
}

// ---------------------------------------------------------------------------
// Here-documents.

struct heredoc_case {
    const char* input;
    // The delimiter after its quotes are removed, which is the form the closing line is compared
    // with.
    const char* delimiter;
    uint8_t flags;
    const char* body;
};

// The delimiter's quoting decides how the body is read. In "a%\nb%%%\nc" the first "%" joins the
// lines, the next two stay as a pair and the third joins again, giving "ab%%c". Joining comes
// before the search for the delimiter, so "EO%" and "F" end the document. In a delimiter, "%"
// before ";" quotes, but before "E" it is an ordinary character and belongs to the name.
const heredoc_case heredoc_cases[] = {
    {"cat <<EOF\nhello $x\n  'q' \"d\"\nEOF", "EOF", 0, "hello $x\n  'q' \"d\"\n"},
    {"cat <<'EOF'\n$x\nEOF", "EOF", heredoc_quoted, "$x\n"},
    {"cat <<E\"O\"F\n$x\nEOF", "EOF", heredoc_quoted, "$x\n"},
    {"cat <<%EOF\n$x\n%EOF", "%EOF", 0, "$x\n"},
    {"cat <<%;\n$x\n;", ";", heredoc_quoted, "$x\n"},
    {"cat <<-EOF\n\t\tone\n\ttwo\n\tEOF", "EOF", heredoc_strip_tabs, "one\ntwo\n"},
    {"cat <<EOF\nEOF", "EOF", 0, ""},
    // An escaped line end joins lines unless the delimiter was quoted.
    {"cat <<EOF\na%\nb\nEO%\nF", "EOF", 0, "ab\n"},
    {"cat <<EOF\n100%%\nEOF", "EOF", 0, "100%%\n"},
    {"cat <<EOF\na%\nb%%%\nc\nEOF", "EOF", 0, "ab%%c\n"},
    {"cat <<'EOF'\na%\nEOF", "EOF", heredoc_quoted, "a%\n"},
    // The delimiter must be the whole line.
    {"cat <<EOF\n EOF\nEOF \nEOF", "EOF", 0, " EOF\nEOF \n"},
};

TEST_F(Parser, HereDocumentBodiesAreReadFromTheFollowingLines)
{
    for (const heredoc_case& c : heredoc_cases) {
        auto tree = parse_string(c.input);
        ASSERT_TRUE(tree) << c.input;
        ASSERT_EQ(tree->command->redirections.size(), 1u) << c.input;
        const redirect_entry& r = tree->command->redirections[0];
        // Only the one bit is tested, as the kind also carries the input bit: the dump of "cat
        // <<EOF" shows 0x21.
        EXPECT_TRUE(r.kind & redirect_heredoc) << c.input;
        EXPECT_EQ(r.handle, 0) << c.input;
        ASSERT_TRUE(r.heredoc) << c.input;
        EXPECT_EQ(r.heredoc->delimiter, c.delimiter) << c.input;
        EXPECT_EQ(r.heredoc->flags, c.flags) << c.input;
        EXPECT_EQ(r.heredoc->body, c.body) << c.input;
    }
}

TEST_F(Parser, SeveralHereDocumentsAreReadInOrder)
{
    // Three bodies wait for the same line end and are read in the order of their operators,
    // although the third belongs to the condition of another statement. The tab before "2" goes
    // because of "<<-"; the bodies of A and C have none to lose.
    auto tree = parse_string("cat <<A <<-B; if cat <<C\n1\nA\n\t2\nB\n3\nC\nthen :; fi");
    ASSERT_TRUE(tree);
    const auto& first = tree->command->redirections;
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].heredoc->body, "1\n");
    EXPECT_EQ(first[1].heredoc->body, "2\n");
    // The way to the nested command: the next statement, its first section (the condition), the
    // list in it, and that node's command.
    const command_record& cond = *tree->next->command->body->child->command;
    EXPECT_EQ(cond.redirections[0].heredoc->body, "3\n");
}

// ---------------------------------------------------------------------------
// Aliases (interactive shells only).

TEST_F(Parser, AliasesAreExpandedWhereACommandStarts)
{
    // Needed for any expansion at all; the fixture starts as a script, where aliases are left
    // alone.
    parser_env.interactive = true;
    set_alias("ll", "ls -l");
    set_alias("ls", "ls -F");
    // These two names refer to each other. "a1" becomes "b1 x", then "a1 y x", and stops there
    // because a1 is still being expanded.
    set_alias("a1", "b1 x");
    set_alias("b1", "a1 y");
    set_alias("both", "p; q");
    set_alias("cond", "if true; then echo");
    // Must have no effect: "if ll; then ll; fi" still parses as a statement, so reserved words win
    // over aliases of the same name.
    set_alias("if", "echo");
    // The text leaves a quote open, and the typed input closes it: "open b'" reads as "echo 'a
    // b'". Alias text therefore runs into the input as if typed, rather than being split into
    // words by itself.
    set_alias("open", "echo 'a");
    const tree_case cases[] = {
        {"ll a", "ls -F -l a"},
        {"ls", "ls -F"},  // an alias is not expanded inside its own text
        {"a1", "a1 y x"},
        {"LL", "ls -F -l"},
        {"echo ll", "echo ll"},
        {"'ll' x; l%l", "'ll' x ; l%l"},
        {"echo; ll && ll | ll", "echo ; [ls -F -l && [ls -F -l | ls -F -l]]"},
        {"if ll; then ll; fi", "S1(1{ls -F -l} 2{ls -F -l})"},
        {"both && r", "p ; [q && r]"},
        {"cond; fi", "S1(1{true} 2{echo})"},
        {"open b'", "echo 'a b'"},
        {"x=1 ll", "x=1 ll"},
    };
    for (const tree_case& c : cases)
        EXPECT_EQ(parse_dump(c.input), c.tree) << c.input;
    // The mark that keeps an alias from expanding inside itself must be gone after the parse, even
    // though ll was expanded many times above.
    EXPECT_FALSE(find_alias("ll")->in_use);
}

TEST_F(Parser, ScriptsDoNotExpandAliases)
{
    set_alias("ll", "ls -l");
    EXPECT_EQ(parse_dump("ll"), "ll");
}

TEST_F(Parser, AliasTableComparesNamesWithoutRegardToCase)
{
    set_alias("Zed", "1");
    set_alias("alpha", "2");
    set_alias("ZED", "3");
    // Setting "ZED" changes the value of the entry "Zed" but keeps its first spelling, hence two
    // entries. The order ignores case as well: by byte values "Zed" would come before "alpha".
    std::vector<alias_entry*> all = sorted_aliases();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->name, "alpha");
    EXPECT_EQ(all[1]->name, "Zed");
    EXPECT_EQ(all[1]->value, "3");
    EXPECT_EQ(remove_alias("zed"), 0);
    EXPECT_EQ(remove_alias("zed"), -1);
    EXPECT_FALSE(find_alias("ZED"));
}

// ---------------------------------------------------------------------------
// Words as the expansion code receives them.

struct word_case {
    const char* input;  // one word
    // The text keeps its quotes and escapes, since removing them is left to the code that receives
    // the word.
    const char* text;
    uint16_t flags;
};

// A "%" counts as quoting only before a character it can escape: "%*" is quoted and no pattern,
// while "a%b" has no flags. Double quotes leave "$" active, so "$x" inside them is both quoted and
// expanding. In the last rows the bytes 7c, 60 and 5b equal "|", a backquote and "[", but follow a
// lead byte and so must not act as such.
const word_case word_cases[] = {
    {"a%;b", "a%;b", word_quoted},
    {"'a%;b'", "'a%;b'", word_quoted},
    {"100%", "100%%", word_quoted},  // a "%" ending the input is an ordinary one
    {"a%b", "a%b", 0},
    {"$x", "$x", word_expands},
    {"'$x'", "'$x'", word_quoted},
    {"\"$x\"", "\"$x\"", word_quoted | word_expands},
    {"%$x", "%$x", word_quoted},
    {"`a`", "`a`", word_expands},
    {"*.c", "*.c", word_pattern},
    {"'*'.c", "'*'.c", word_quoted},
    {"%*", "%*", word_quoted},
    {"a[1]", "a[1]", word_pattern},
    {"~", "~", word_tilde},
    {"~QV\\qv2rc", "~QV\\qv2rc", word_tilde},
    {"a=~", "a=~", word_tilde | word_assignment},
    {"x:~", "x:~", word_tilde},
    {"a~", "a~", 0},
    {"\"~\"", "\"~\"", word_quoted},
    {"A_1=x", "A_1=x", word_assignment},
    {"a=$(b c)", "a=$(b c)", word_assignment | word_expands},
    {"1a=x", "1a=x", 0},
    {"\"a\"=x", "\"a\"=x", word_quoted},
    {"a%=x", "a%=x", word_quoted},
    {"=x", "=x", 0},
    // The second byte of a double-byte character is never an operator.
    {"\x81\x7c\x81\x60x", "\x81\x7c\x81\x60x", 0},
    {"\x81\x5b\x81\x7e", "\x81\x5b\x81\x7e", 0},
};

TEST_F(Parser, WordsKeepTheirTextAndHints)
{
    for (const word_case& c : word_cases) {
        auto tree = parse_string(c.input);
        ASSERT_TRUE(tree) << c.input;
        // A word wrongly split, for instance at the 7c byte of a double-byte character, fails here
        // before its text is compared.
        ASSERT_EQ(tree->command->words.size(), 1u) << c.input;
        EXPECT_EQ(tree->command->words[0].text, c.text) << c.input;
        EXPECT_EQ(tree->command->words[0].flags, c.flags) << c.input;
    }
}

struct length_case {
    const char* text;
    // The number of bytes from the "$" or backquote through the closing character, or -1 when the
    // form is unfinished or, like "$x", has no closing character.
    int length;
};

// In "$(a # )\n) x" the first ")" is inside a comment, so the form runs to the second one: "$(a #
// )" is 7 bytes, the line end the 8th and ")" the 9th.
const length_case length_cases[] = {
    {"$(echo a) b", 9},
    {"$(case x in a) echo;; esac) rest", 27},
    {"$(case x in (a) echo;; esac) rest", 28},
    {"$(echo ')') x", 11},
    {"$(echo \"(\" %) ) x", 15},
    {"$( (a) ) x", 8},
    {"$(a # )\n) x", 9},
    {"${x:-}} y", 6},
    {"${x:-\"}\"} y", 9},
    {"$((1+(2*3))) x", 12},
    {"$((7 % 2))", 10},
    {"$((i+1)) $((j))", 8},
    {"$((a%)))", 7},          // "%" before ")" escapes nothing
    {"$((a%%))) x", 8},       // "%%" is one escaped "%"
    {"$((x) )) y", 8},        // a lone ")" does not end the form
    {"${a}b}", 4},
    {"$((n + $1)) x", 11},
    {"${a$(b)}c}", 8},
    {"$(($((1))+1)) x", 13},
    {"${x%}}", 5},
    {"${\x83\x7d}} x", 5},   // the second byte of a double-byte character is no "}"
    {"`echo %` a` b", 11},
    {"`echo $(echo %`)` x", 17},
    {"$(echo $(echo b)) c", 17},
    {"$(echo a", -1},
    {"`abc", -1},
    {"$x", -1},
};

TEST_F(Parser, SubstitutionLengthFindsTheEndOfAForm)
{
    for (const length_case& c : length_cases)
        EXPECT_EQ(substitution_length(c.text, static_cast<int>(std::string(c.text).size())), c.length) << c.text;
}

}  // namespace

namespace {

// The callback for the walk: it adds the first word of each command to the string behind DATA, or
// "-" for a command made only of redirections. A command that is just "stop" returns -1 to end the
// walk early.
int collect_name(const command_record& c, void* data)
{
    // The cast relies on the tests passing the address of a std::string.
    auto* names = static_cast<std::string*>(data);
    *names += (c.words.empty() ? std::string("-") : c.words[0].text) + " ";
    return c.words.size() == 1 && c.words[0].text == "stop" ? -1 : 0;
}

TEST_F(Parser, SimpleCommandsAreVisitedInSourceOrder)
{
    // The words w1 and w2 of the loop and the subject y of the case are not commands and must not
    // appear. The body of h is visited although h is only defined, which gives "i", and ">out"
    // gives "-".
    auto tree = parse_string(
        "a | b; if c; then d && e; fi\nfor x in w1 w2; do f; done\ncase y in p) g;; esac\nh() { i; }; >out; ( j )");
    ASSERT_TRUE(tree);
    std::string names;
    EXPECT_EQ(for_each_simple_command(tree.get(), collect_name, &names), 0);
    EXPECT_EQ(names, "a b c d e f g i - j ");
    names.clear();
    tree = parse_string("a; { stop; }; b");
    // The -1 from inside the braces has to pass out through the group and end the whole walk, so b
    // is not visited and the caller gets the same value.
    EXPECT_EQ(for_each_simple_command(tree.get(), collect_name, &names), -1);
    EXPECT_EQ(names, "a stop ");
}

}  // namespace
