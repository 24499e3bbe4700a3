// The shell's parse tree and the parser's entry points.
//
// Provides: the word record (`syntax_word`), `redirect_entry`,
// `heredoc_entry`, `command_record`, `syntax_node`; the reserved-word and
// list-operator codes; line-at-a-time parsing with a "still open" state;
// parsing of a whole string; the syntax error report; the function-definition
// printer; copying a tree; and the scan that finds the end of a "$(", "$((",
// "${" or backquote form inside a word.
//
// Words.  A word is kept exactly as it was typed: quote characters, the
// escape character "%" and the text of "$" forms and backquotes all stay in
// `syntax_word::text`, so that word expansion can run its one left-to-right
// pass with the quote rules of the language:
//   - '...'  literal up to the next single quote ("%" is literal too);
//   - "..."  "%" escapes only  "  $  %  `  ; everything else is literal;
//   - outside quotes "%" escapes exactly  TAB CR LF blank ! " # $ % & ' ( ) * ; < = > ? [ ] ` |
//     and before any other character it is an ordinary character;
//   - an escaped character keeps its "%" in the text (quote removal drops it);
//   - "${...}", "$(...)", "$((...))" and `...` are stored as typed, their
//     bodies included (use `substitution_length` to find where one ends).
// Three things differ from the typed text: an escaped line end ("%" as the
// last character of a line, outside single quotes) is removed together with
// the "%"; a word continued over several lines (an open quote or form) holds
// a newline character "\n" where each line ended; and a "%" that ends the
// whole input (or an alias text), where it escapes nothing, is stored as the
// escaped percent "%%", so that it stays one percent sign wherever the word
// is written out again.
// The flags are hints computed while scanning; a clear bit means the word
// certainly has no such part, so the expander may skip that step.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum : uint16_t {
    word_quoted = 0x01,      // a quote character or an escaping "%" appeared (quote removal needed)
    word_expands = 0x02,     // a "$" outside single quotes, or a backquote
    word_pattern = 0x04,     // an unquoted "?", "*" or "["
    word_tilde = 0x08,       // an unquoted "~" at the start or right after an unquoted ":" or "="
    word_assignment = 0x10,  // begins with NAME= (a variable name, unquoted, then "=")
};

struct syntax_word {
    std::string text;
    uint16_t flags = 0;
};

// A here-document.  The body is kept in memory, exactly as the lines were read
// (each line followed by "\n"; leading tabs already removed for "<<-"; when
// the delimiter was not quoted, lines ending in an unescaped "%" already joined
// with the next one).  Execution writes it, expanded or not, into the
// temporary file that becomes the command's input.  When the delimiter was
// not quoted the body is expanded as the text of a double-quoted word in which
// the double quote itself is an ordinary character: "%" escapes only "$", "%"
// and the backquote, and quote characters stay as they are.
enum : uint8_t {
    heredoc_strip_tabs = 0x01,  // "<<-"
    heredoc_quoted = 0x02,      // some quoting appeared in the delimiter: the body is taken literally
};

struct heredoc_entry {
    std::string delimiter;  // quotes removed; the line that ends the body
    std::string body;
    uint8_t flags = 0;
};

// Redirection kind bits.
enum : uint16_t {
    redirect_input = 0x01,       // direction bits 0-1: 1 input, 2 output, 3 read-write
    redirect_output = 0x02,
    redirect_read_write = 0x03,
    redirect_direction = 0x03,
    redirect_append = 0x04,      // ">>"; with redirect_heredoc: "<<-"
    redirect_duplicate = 0x08,   // "<&", ">&": the target word names a handle
    redirect_both = 0x10,        // "&>": handle 1 and handle 2
    redirect_heredoc = 0x20,     // "<<", "<<-"
    redirect_clobber = 0x40,     // ">|": overwrite even under noclobber
    redirect_close = 0x80,       // "<-", "<&-", ">-", ">&-", "<>-", "<>&-": no target, close the handle
    redirect_swapped = 0x100,    // written "><" (read-write, handle 1 by default) instead of "<>"
};

// Handles above this value can never be valid; the parser stores larger
// numbers as this value so that execution reports them as bad descriptors.
constexpr int redirect_handle_cap = 32768;

struct redirect_entry {
    int handle = 0;                          // the handle that is redirected
    uint16_t kind = 0;
    syntax_word target;                      // file or handle word as typed; for a here-document its delimiter word as typed; empty when closing
    std::unique_ptr<heredoc_entry> heredoc;  // here-documents only
};

// The handle a redirection operator redirects when no number is written.
inline int default_redirect_handle(uint16_t kind)
{
    if ((kind & redirect_direction) == redirect_read_write)
        return (kind & redirect_swapped) ? 1 : 0;
    return (kind & redirect_direction) == redirect_input ? 0 : 1;
}

// Reserved words: the id is the 1-based row of the reserved-word table.
enum : uint8_t {
    reserved_if = 1, reserved_then, reserved_elif, reserved_else, reserved_fi,
    reserved_while, reserved_until, reserved_do, reserved_done,
    reserved_for, reserved_for_in, reserved_case, reserved_case_in,
    reserved_pattern_end,    // ")" ending a case pattern list
    reserved_branch_end,     // ";;"
    reserved_esac,
    reserved_function_open,  // "(" of a function definition
    reserved_function_close, // ")" of a function definition
    reserved_brace_open, reserved_brace_close,
    reserved_word_count = 20,
    statement_subshell = 21,  // "( list )"
    statement_function = 22,  // "name() compound-statement"
};

// List operators: the operator that follows a node in its list.
enum : uint8_t {
    list_none = 0,
    list_sequence = 1,    // ";" or a newline
    list_background = 2,  // "&"
    list_and = 3,         // "&&"
    list_or = 4,          // "||"
    list_pipe = 5,        // "|" (also "|&", which adds 2>&1 to the command before it)
    list_negate = 6,      // "!" (kept as node_negate, never as a node's operator)
    list_detached = 7,    // "&|"
};

// Precedence of a list operator: a higher number binds more loosely.
inline int list_precedence(uint8_t op)
{
    switch (op) {
    case list_sequence: case list_background: case list_detached: return 4;
    case list_and: case list_or: return 3;
    case list_pipe: case list_negate: return 2;
    default: return 0;
    }
}

struct syntax_node;

// One command: a simple command (words and redirections) or a statement.
enum : uint8_t { command_simple = 0, command_statement = 1 };

struct command_record {
    uint8_t kind = command_simple;
    uint8_t id = 0;                       // statements: reserved_if, reserved_while, reserved_until, reserved_for,
                                          // reserved_case, reserved_brace_open, statement_subshell, statement_function
    std::vector<syntax_word> words;       // simple commands; statement_function: the name
    std::vector<redirect_entry> redirections;  // in source order
    std::unique_ptr<syntax_node> body;    // statements: the chain of sections; statement_function: the body statement
};

// Node kinds.
enum : uint8_t {
    node_command = 0,  // `command` holds a simple command or a statement
    node_group = 1,    // `child` is a list of operators binding tighter than this node's own
    node_section = 2,  // a section of a statement: `section` is its reserved word, see below
};

// Node flags.
enum : uint8_t {
    node_root = 0x01,    // the first node of a parsed tree
    node_negate = 0x02,  // "!": the exit status of this node (a command or a pipeline group) is inverted
};

// An element of a list.  A list is a chain through `next`; each node carries
// the operator that follows it (0 for the last one).  All operators of one
// chain have the same precedence; tighter operators make a group node, so
// 'p1 && p2 | p3 ; p4' is the chain [G1 ;] [p4] where G1 is [p1 &&] [G2]
// and G2 is [p2 |] [p3].
//
// Sections of the statements (command_record::body is a chain of sections,
// linked through `next`, all with op 0):
//   if:      [if: child=condition] [then: child=list] {[elif: child] [then: child]} [[else: child]]
//   while:   [while: child=condition] [do: child=list]     (until likewise)
//   for:     [for: command.words={name}] [[in (reserved_for_in): command.words=list]] [do: child=list]
//   case:    [case: command.words={word}] {[")" (reserved_pattern_end): command.words=patterns, child=list or none]}
//   { }:     [{: child=list or none]
//   ( ):     [( (statement_subshell): child=list]
//   function: command_record::body is a node_command whose command is the body statement.
struct syntax_node {
    uint8_t kind = node_command;
    uint8_t op = list_none;
    uint8_t flags = 0;
    uint8_t section = 0;                      // node_section: the reserved word (or statement_subshell)
    int32_t line = 0;                         // line number when the node was started
    std::unique_ptr<command_record> command;  // node_command; node_section: its words (for, in, case, patterns)
    std::unique_ptr<syntax_node> child;       // node_group, node_section: the list inside
    std::unique_ptr<syntax_node> next;
    syntax_node* parent = nullptr;            // the enclosing group, section or statement node; none for the root

    syntax_node() = default;
    syntax_node(const syntax_node&) = delete;
    syntax_node& operator=(const syntax_node&) = delete;
    ~syntax_node();  // frees what hangs below without recursion
};

// A deep copy (function definitions keep a copy of their body).
std::unique_ptr<syntax_node> copy_tree(const syntax_node* tree);

// Calls `visit` for every simple command of a tree in source order (those
// inside statements and function bodies included, the words of `for`, `in`,
// `case` and the patterns excluded) until it returns a negative value, which
// is then the result; 0 when every call returned 0 or more.  For entering
// command names in the hash table ahead of a run, and for looking at the
// first command of a line.
int for_each_simple_command(const syntax_node* tree, int (*visit)(const command_record& command, void* data),
                            void* data);

// ---------------------------------------------------------------------------
// Parsing.

// Syntax error codes; `syntax_error_code` is reset by every parse call.
enum : int {
    syntax_ok = 0,
    syntax_unexpected_token = 1,    // "unexpected token"
    syntax_unexpected_newline = 2,  // "unexpected newline or `;'"
    syntax_unexpected_end = 3,      // "unexpected end of file"
};
extern int syntax_error_code;

// What the parser needs from the rest of the shell; the shell keeps it
// current (`interactive` follows the option "i").
struct parser_environment {
    bool interactive = false;             // aliases are expanded; error reports carry no name or line prefix
    const char* shell_name = nullptr;     // '$0' for error reports (none: no name prefix)
    void (*write_error)(const char* text) = nullptr;  // where reports go (none: the standard error stream)
    // Called by parse_string with the finished tree when set (the shell sets
    // it while the hashahead option is on); a negative result discards the tree.
    int (*hash_ahead)(const syntax_node* tree) = nullptr;
};
extern parser_environment parser_env;

// The details of the last syntax error (also written as the report).
struct syntax_error_info {
    int code = syntax_ok;
    int32_t line = 0;
    std::string token;    // the offending text ("" for end of input and code 2)
    std::string message;  // the full report line, newline included
};
extern syntax_error_info last_syntax_error;

struct parse_state;  // the state carried from one line to the next

// A fresh state; `first_line` is the number of the first line fed.
parse_state* new_parse_state(int32_t first_line = 1);
void free_parse_state(parse_state* state);

enum : int { parse_failed = -1, parse_open = 0, parse_complete = 1 };

// Feeds one line (need not end in a newline; a trailing "\n" or "\r\n" is the
// line end; the text may hold several statements, and embedded line ends
// make several lines).  Complete commands accumulate in the state until
// take_tree (parse_string feeds all its lines before taking).  The result is
// parse_complete when no statement, quote or here-document is left open (the
// tree is then ready in take_tree, possibly empty), parse_open when more lines
// are needed (prompt with PS2), parse_failed on a syntax error: the error is
// reported when `report` is set, the partial tree is discarded and the state
// is fresh again.  The line counter advances by one per line fed.
int parse_line(parse_state* state, const char* line, int length, bool report);
int parse_line(parse_state* state, const std::string& line, bool report);

// The finished tree after parse_complete (null for empty input); the state is
// fresh again afterwards.
std::unique_ptr<syntax_node> take_tree(parse_state* state);

// Whether a statement, quote or here-document is open (the PS2 condition).
bool parse_is_open(const parse_state* state);

// The end-of-input check: the finished tree, or null with code 3 reported
// (when `report`) if something is still open.  The state is fresh afterwards.
std::unique_ptr<syntax_node> parse_end(parse_state* state, bool report, bool* failed);

// The line number the next line fed will get.
int32_t parse_line_number(const parse_state* state);

// Parses a whole text (lines separated by "\n") from line `first_line`,
// including the end-of-input check.  Null on a syntax error (reported) or
// for empty text; `*failed` (when given) tells the two apart.
std::unique_ptr<syntax_node> parse_string(const char* text, bool* failed = nullptr, int32_t first_line = 1);

// Length of the "$(", "$((", "${" or backquote form starting at text
// (text[0] is "$" or "`"), its closing characters included; -1 when it is not
// closed within the text.  It follows the scanner's rules: quotes, escapes,
// nested forms and a `case` inside "$(" do not end it early.
int substitution_length(const char* text, int length);

// ---------------------------------------------------------------------------
// Printing.

// Appends the definition of function `name` with body `body` (the
// statement_function's body node) as shell text that parses back to the same
// tree, here-document bodies included, ending with a newline.
void print_function(const char* name, const syntax_node* body, std::string& out);

// Appends a list (a tree or a part of one) at indentation level 0, without a
// final newline; pending here-document bodies follow at the end.
void print_list(const syntax_node* list, std::string& out);
