// The parse state shared by the lexer (lexer.cpp) and the grammar
// (parser.cpp).  Nothing outside those two files includes this.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/alias.h"
#include "shell/syntax.h"

namespace syntax_detail {

// Open forms inside a word.
enum : uint8_t { ctx_single, ctx_double, ctx_back, ctx_param, ctx_command, ctx_arith };

// What a `case` inside the body of "$(" waits for.
enum : uint8_t { case_want_word, case_want_in, case_patterns, case_branch };

struct word_context {
    uint8_t kind = ctx_single;
    int paren = 0;  // ctx_command, ctx_arith: unmatched "(" inside
    // ctx_command: a small scan of the body, enough to know which ")" ends it.
    bool command_start = true;
    bool pattern_start = false;
    bool in_comment = false;
    bool in_word = false;
    bool keyword_ok = true;
    std::string keyword;
    std::vector<uint8_t> cases;
};

// The word being collected, which may stay open from one line to the next.
struct word_builder {
    std::string text;
    uint16_t flags = 0;
    bool active = false;
    uint8_t assign = 0;         // 0 start, 1 inside a name, 2 assignment seen, 3 not an assignment
    bool after_separator = false;  // the last character was an unquoted ":" or "="
    std::vector<word_context> contexts;

    void clear() { text.clear(); flags = 0; active = false; assign = 0; after_separator = false; contexts.clear(); }
};

// Scans s[i..n) while `w` has open contexts; returns the index after the last
// character consumed (the context stack is empty there, or i == n).  An
// escaping "%" as the last character of the text sets *continued (when the
// text is a real line; otherwise the "%" is ordinary).
int scan_nested(word_builder& w, const char* s, int i, int n, bool line_text, bool* continued);

// Pushes the context for the form at s[i] ("$" or "`" or a quote) and copies its
// opening characters; returns the index after them, or i when s[i] opens nothing.
int open_form(word_builder& w, const char* s, int i, int n);

// Character classes.
bool escaped_outside(unsigned char c);  // "%" escapes it outside quotes
bool escaped_inside_double(unsigned char c);
bool is_name_start(unsigned char c);
bool is_name_char(unsigned char c);

// The reserved-word table.
struct reserved_word_row {
    const char* word;
    uint8_t kind;
    uint8_t may_follow[4];  // ids; reserved_ordinary ends the list with "otherwise ordinary"
};
constexpr uint8_t reserved_ordinary = 0xFF;
extern const reserved_word_row reserved_word_table[reserved_word_count];

// Statement parsing phases of a frame.
enum : uint8_t {
    phase_list,              // a command list
    phase_for_name,          // after "for"
    phase_for_after_name,    // "in", "do", ";" or a newline
    phase_for_words,         // the words after "in"
    phase_for_before_do,     // newlines, then "do"
    phase_case_word,         // after "case"
    phase_case_in,           // newlines, then "in"
    phase_case_pattern_start,// before a pattern list: newlines, "(", a pattern or "esac"
    phase_case_pattern,      // after "(" or "|": a pattern
    phase_case_after_pattern,// "|" or ")"
    phase_function_close,    // after "name (": ")"
    phase_function_body,     // after "name ()": newlines, then a compound statement
};

struct list_item {
    std::unique_ptr<command_record> command;
    uint8_t op = list_none;
    bool negate = false;
    int32_t line = 0;
};

struct frame {
    uint8_t statement = 0;   // the statement being built (0: the top level)
    uint8_t open_word = 0;   // the innermost open reserved word
    uint8_t phase = phase_list;
    int32_t line = 0;
    std::unique_ptr<command_record> record;
    syntax_node* section = nullptr;  // the section receiving the list
    // The list of the current section.
    std::vector<list_item> items;
    std::unique_ptr<command_record> current;  // command being built
    int32_t current_line = 0;
    bool current_negate = false;  // the pipeline that `current` starts was negated
    bool negate = false;          // "!" seen; the next pipeline is negated
    bool expect_command = false;  // after "&&", "||", "|" or "!"
    bool new_branch = false;      // case: the next pattern starts a branch
    bool statement_negate = false;  // the statement of this frame was preceded by "!"
};

struct input_source {
    const char* text;
    int length;
    bool line_text;  // a real input line (not alias text)
};

}  // namespace syntax_detail

// Sets the parent links of a chain and of everything below it.
void link_parents(syntax_node* node, syntax_node* parent);

struct parse_state {
    int32_t line = 1;            // number of the line being scanned
    bool continued = false;      // the last line ended in an escaping "%"
    bool failed = false;         // a syntax error was raised while scanning this line
    syntax_detail::word_builder word;
    int32_t word_line = 0;
    // Where the current token began, for the error report.
    const char* token_text = nullptr;
    int token_length = 0;
    int token_start = 0;
    std::string token_kept;  // the token of a word that goes on past its line
    std::vector<syntax_detail::frame> frames;
    redirect_entry* pending_redirect = nullptr;  // waiting for its target word
    std::vector<heredoc_entry*> heredocs;        // bodies still to read, in order
    bool reading_heredoc = false;                // the following lines are bodies
    std::string heredoc_partial;                 // a body line whose end was escaped

    parse_state();
    void reset();

    // lexer.cpp
    void scan_line(const char* text, int length);
    void scan_source(const syntax_detail::input_source& source);
    bool end_word(bool blank_after);
    void keep_token();
    void read_heredoc_line(const char* text, int length);

    // parser.cpp: the grammar, one call per token; false after a syntax error.
    bool on_word(syntax_word&& word, bool blank_after);
    bool on_newline();
    bool on_operator(uint8_t op, bool pipe_both);
    bool on_redirect(uint16_t kind, int handle);
    bool on_open_paren();
    bool on_close_paren();
    bool on_branch_end();
    bool on_negate();
    bool at_command_start() const;
    bool alias_allowed(const syntax_word& word, bool blank_after) const;
    // Raises a syntax error at the current token (up to a blank, or at most
    // TOKEN_LIMIT characters when that is above 0); returns false.
    bool fail(int code, int token_limit = 0);
    bool open_at_line_end() const;
    std::unique_ptr<syntax_node> finish_tree();
};
