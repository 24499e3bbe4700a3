// `test` and `[`: the expression language of conditions.
//
//   expr     := and-expr { "-o" and-expr }
//   and-expr := not-expr { "-a" not-expr }
//   not-expr := "!" not-expr | primary
//   primary  := "(" expr ")" | s = t | s != t | x -eq y ... | f -nt g | f -ot g | f -ef g
//             | -op operand | word
//
// A three-word comparison is tried first whenever three words remain.
// Numbers that are not unsigned decimals count as 0.  File tests are false
// for an empty name.  Errors write their message to the error stream and
// give 255.
#include <cstring>
#include <string>

#include "format/format.h"
#include "fs/calls.h"
#include "fs/stream.h"
#include "host/files.h"
#include "host/fs_support.h"
#include "shell/builtin_common.h"

namespace {

// Evaluates a condition while parsing it, by recursive descent over the argument words, without
// building a tree. builtin_test removes the bracket form, run_test starts the parser and turns its
// outcome into an exit status, and the parser's methods call each other from the loosest operator
// down to single words. They share the position, which moves past each word used, and the first
// error. Once an error is recorded the returned truth value means nothing, so run_test looks at
// the error before the value.
enum class test_error { none, argument_expected, unknown_operator, syntax };

struct test_parser {
    char** words = nullptr;
    int count = 0;
    int pos = 0;
    test_error error = test_error::none;
    std::string bad_word;

    // Gives nullptr past the last word. The bound is count, not the end of argv, which keeps the
    // "]" that builtin_test has cut off out of the expression.
    const char* peek(int ahead = 0) const { return pos + ahead < count ? words[pos + ahead] : nullptr; }

    bool fail(test_error e)
    {
        // The first error wins, so a later failure while the calls unwind cannot replace the
        // message.
        if (error == test_error::none)
            error = e;
        return false;
    }

    bool expr()
    {
        bool value = and_expr();
        while (error == test_error::none && peek() && std::strcmp(peek(), "-o") == 0) {
            ++pos;
            // The right side is parsed even when the left is already true, because parsing is what
            // moves pos past its words. There is no short circuit: file tests on the right are
            // still carried out.
            bool right = and_expr();
            value = value || right;
        }
        return value;
    }

    bool and_expr()
    {
        bool value = not_expr();
        while (error == test_error::none && peek() && std::strcmp(peek(), "-a") == 0) {
            ++pos;
            bool right = not_expr();
            value = value && right;
        }
        return value;
    }

    bool not_expr()
    {
        const char* w = peek();
        if (!w)
            return fail(test_error::argument_expected);
        // "!" negates unless it is the left side of a comparison ("! = x").
        if (std::strcmp(w, "!") == 0 && !(peek(2) && comparison(peek(1)) >= 0 && !peek(3))) {
            ++pos;
            // After a failure this turns false into true, which is harmless only because callers
            // check error before using the value.
            return !not_expr();
        }
        return primary();
    }

    // The comparison operator of a middle word: 0-1 strings, 2-7 numbers,
    // 8-10 files, -1 none.
    static int comparison(const char* w)
    {
        // The index in this list is the code that primary and compare_files switch on, so the
        // order, the loop bound 11 and those cases must change together.
        static const char* const ops[] = {"=", "!=", "-eq", "-ne", "-gt", "-ge", "-lt", "-le", "-nt", "-ot", "-ef"};
        for (int i = 0; i < 11; ++i)
            if (std::strcmp(w, ops[i]) == 0)
                return i;
        return -1;
    }

    static bool unary_operator(const char* w)
    {
        // Exactly a dash and one letter of the list: "-n" matches, while "-nt" and a lone "-" do
        // not.
        return w[0] == '-' && w[1] && !w[2] && std::strchr("nztshkgupbcdfxwreLSOG", w[1]);
    }

    // An unsigned decimal, anything else 0 (saturating at the top).
    static unsigned long long number(const char* w)
    {
        unsigned long long n = 0;
        for (const char* p = w; *p; ++p) {
            if (*p < '0' || *p > '9')
                return 0;
            unsigned long long next = n * 10 + static_cast<unsigned>(*p - '0');
            n = next < n ? ~0ULL : next;
        }
        return n;
    }

    bool primary()
    {
        const char* w = peek();
        if (!w)
            return fail(test_error::argument_expected);
        // Trying the comparison first lets operator-like words serve as plain strings: "-n = -n"
        // compares two equal strings and is true.
        if (peek(2)) {
            const char* op = peek(1);
            int c = comparison(op);
            if (c >= 0) {
                const char* a = w;
                const char* b = peek(2);
                pos += 3;
                switch (c) {
                case 0: return std::strcmp(a, b) == 0;
                case 1: return std::strcmp(a, b) != 0;
                case 8: case 9: case 10: return compare_files(c, a, b);
                default: break;
                }
                // Codes 2 to 7 arrive here. Because words that are not unsigned decimals become 0,
                // "-5 -eq 0" is true.
                unsigned long long x = number(a), y = number(b);
                switch (c) {
                case 2: return x == y;
                case 3: return x != y;
                case 4: return x > y;
                case 5: return x >= y;
                case 6: return x < y;
                default: return x <= y;
                }
            }
            // A dashed middle word that is no comparison is an error, as in "a -foo b". It is let
            // through when it joins two conditions (-a, -o) or when the first word is "(", "!" or
            // a unary operator, since it is then the start of a group or an operand.
            if (op[0] == '-' && std::strcmp(op, "-a") != 0 && std::strcmp(op, "-o") != 0 &&
                std::strcmp(w, "(") != 0 && std::strcmp(w, "!") != 0 && !unary_operator(w)) {
                bad_word = op;
                return fail(test_error::unknown_operator);
            }
        }
        // A lone "(" with nothing after it is not a group and falls through to the plain word
        // test, where it is true.
        if (std::strcmp(w, "(") == 0 && peek(1)) {
            ++pos;
            bool value = expr();
            if (error != test_error::none)
                return false;
            if (!peek() || std::strcmp(peek(), ")") != 0)
                return fail(test_error::argument_expected);
            ++pos;
            return value;
        }
        if (unary_operator(w) && w[1] == 't') {
            ++pos;
            // The operand of -t is optional and defaults to handle 1. A following -a, -o or ")"
            // belongs to the surrounding expression and is left unread. An operand that is
            // negative or that parse_int refuses selects handle 0.
            int handle = 1;
            const char* operand = peek();
            if (operand && std::strcmp(operand, "-a") != 0 && std::strcmp(operand, "-o") != 0 &&
                std::strcmp(operand, ")") != 0) {
                ++pos;
                int n;
                handle = parse_int(operand, &n) && n >= 0 ? n : 0;
            }
            return host::is_terminal(handle);
        }
        // Without an operand the operator counts as a word, so "test -n" alone is true.
        if (unary_operator(w) && peek(1)) {
            const char* operand = peek(1);
            pos += 2;
            return unary(w[1], operand);
        }
        ++pos;
        return w[0] != '\0';
    }

    // f -nt g: f is newer, or g does not exist; -ot the other way round;
    // -ef: the same file.
    static bool compare_files(int op, const char* a, const char* b)
    {
        fs::file_status sa, sb;
        // A name that is empty or cannot be queried counts as a missing file. With only a present,
        // -nt is true and -ot false; with both missing, all three operators are false.
        bool has_a = a[0] && fs::stat(a, &sa) == 0;
        bool has_b = b[0] && fs::stat(b, &sb) == 0;
        switch (op) {
        case 8: return has_a && (!has_b || sa.mtime > sb.mtime);
        case 9: return has_b && (!has_a || sa.mtime < sb.mtime);
        default: return has_a && has_b && sa.dev == sb.dev && sa.ino == sb.ino;
        }
    }

    static bool unary(char op, const char* operand)
    {
        if (op == 'n')
            return operand[0] != '\0';
        if (op == 'z')
            return operand[0] == '\0';
        // Must come after -n and -z, for which an empty operand is meaningful.
        if (operand[0] == '\0')
            return false;
        if (op == 'x' || op == 'w' || op == 'r')
            return fs::access(operand, op == 'x' ? fs::x_ok : op == 'w' ? fs::w_ok : fs::r_ok) == 0;
        fs::file_status st;
        // -h and -L have to look at the link itself; the other letters follow it, so -f on a link
        // to a regular file is true.
        if ((op == 'h' || op == 'L') ? fs::lstat(operand, &st) != 0 : fs::stat(operand, &st) != 0)
            return false;
        unsigned type = st.mode & fs::mode_type;
        switch (op) {
        case 'e': return true;
        case 's': return st.size > 0;
        case 'h':
        case 'L': return type == fs::mode_link;
        case 'k': return (st.mode & 0x200) != 0;
        case 'g': return (st.mode & 0x400) != 0;
        case 'u': return (st.mode & 0x800) != 0;
        case 'p': return type == fs::mode_fifo;
        case 'b': return type == fs::mode_block;
        case 'c': return type == fs::mode_char;
        case 'd': return type == fs::mode_dir;
        case 'f': return type == fs::mode_file;
        case 'S': return type == fs::mode_socket;
        case 'O': return st.uid == host::current_user_id();
        case 'G': return st.gid == host::current_group_id();
        default: return false;
        }
    }
};

int run_test(int count, char** words)
{
    if (count == 0)
        return 1;
    test_parser p;
    p.words = words;
    p.count = count;
    bool value = p.expr();
    // Words left over are an error whose message depends on the value so far: "a b" gives
    // "argument expected", but an empty first word followed by "b" gives "syntax error".
    if (p.error == test_error::none && p.pos < count)
        p.error = value ? test_error::argument_expected : test_error::syntax;
    switch (p.error) {
    case test_error::none:
        return value ? 0 : 1;
    case test_error::argument_expected:
        err_text("argument expected\n");
        break;
    case test_error::unknown_operator:
        format_stream(stream_stderr, "unknown operator %k\n", p.bad_word.c_str());
        break;
    case test_error::syntax:
        err_text("syntax error\n");
        break;
    }
    // Kept apart from 1, so that a script can tell a malformed condition from a false one.
    return 255;
}

}  // namespace

int builtin_test(int argc, char** argv)
{
    if (std::strcmp(argv[0], "[") == 0) {
        if (argc < 2 || std::strcmp(argv[argc - 1], "]") != 0) {
            err_text("] missing\n");
            return 255;
        }
        // Drops the closing "]" from the count, so "[ ]" has no words left and gives 1.
        --argc;
    }
    return run_test(argc - 1, argv + 1);
}
