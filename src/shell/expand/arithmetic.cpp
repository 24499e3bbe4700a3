// Arithmetic of "$((...))": a recursive-descent evaluator over 32-bit
// integers.  Everything is computed unsigned, so overflow wraps and nothing
// traps: INT_MIN / -1 is INT_MIN with remainder 0, shift counts are taken
// modulo 32, and a division by zero is a failure, never a signal.
//
// Operands: decimal, octal (leading 0) and hexadecimal (0x) numbers,
// variable names (their value read as a number, unset or empty 0), and
// parenthesised expressions; unary - + ! ~; the two-operand operators from
// "*" "/" "%" down to "||" ("=<" and "=>" as "<=" and ">="); and assignment
// of a name with "=" or an operator followed by "=".
#include <cstring>

#include "shell/expand/expand.h"
#include "shell/expand/path_text.h"

namespace {

constexpr int nesting_limit = 1000;


struct evaluator {
    const char* s;
    int n;
    int i = 0;
    int depth = 0;
    int skip = 0;  // inside the untaken side of "&&" or "||": no assignments, no division errors
    bool failed = false;

    void blanks()
    {
        while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            ++i;
    }
    // Takes the operator `op` when it comes next and `not_after` does not follow it.
    bool take(const char* op, const char* not_after = "")
    {
        blanks();
        int len = static_cast<int>(std::strlen(op));
        if (i + len > n || std::memcmp(s + i, op, len) != 0)
            return false;
        if (i + len < n && s[i + len] != '\0' && std::strchr(not_after, s[i + len]))
            return false;
        i += len;
        return true;
    }
    uint32_t fail()
    {
        failed = true;
        return 0;
    }

    uint32_t expression();
    uint32_t assignment();
    uint32_t binary(int level);
    uint32_t unary();
    uint32_t primary();
    uint32_t variable(const char* name, int length);
};

// Reads a number at text[*i] in the bases of the language; false when none
// is there or a letter or digit follows it.
bool read_number(const char* text, int n, int* i, uint32_t* value)
{
    int j = *i;
    if (j >= n || text[j] < '0' || text[j] > '9')
        return false;
    uint32_t base = 10;
    if (text[j] == '0' && j + 1 < n && (text[j + 1] == 'x' || text[j + 1] == 'X')) {
        base = 16;
        j += 2;
    } else if (text[j] == '0') {
        base = 8;
    }
    int first = j;
    uint32_t v = 0;
    for (; j < n; ++j) {
        char c = text[j];
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else
            break;
        if (d >= base)
            return false;
        v = v * base + d;
    }
    if (j == first || (j < n && is_name_char(text[j])))
        return false;
    *i = j;
    *value = v;
    return true;
}

uint32_t divide(evaluator& e, uint32_t a, uint32_t b, bool remainder)
{
    if (b == 0)
        return e.skip ? 0 : e.fail();
    if (a == 0x80000000u && b == 0xFFFFFFFFu)
        return remainder ? 0 : a;  // INT_MIN / -1
    int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
    return static_cast<uint32_t>(remainder ? x % y : x / y);
}

uint32_t apply(evaluator& e, const char* op, uint32_t a, uint32_t b)
{
    int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
    switch (op[0]) {
    case '*': return a * b;
    case '/': return divide(e, a, b, false);
    case '%': return divide(e, a, b, true);
    case '+': return a + b;
    case '-': return a - b;
    case '<':
        if (op[1] == '<') return a << (b & 31);
        return op[1] == '=' ? x <= y : x < y;
    case '>':
        if (op[1] == '>') return static_cast<uint32_t>(x >> (b & 31));
        return op[1] == '=' ? x >= y : x > y;
    case '=': return op[1] == '=' ? a == b : op[1] == '<' ? x <= y : x >= y;
    case '!': return a != b;
    case '&': return a & b;
    case '^': return a ^ b;
    case '|': return a | b;
    default: return e.fail();
    }
}

// The operators of each level, tightest first; a trailing list after "/"
// names the characters that must not follow (so "<" is not taken from "<<").
struct binary_operator {
    const char* text;
    const char* not_after;
};
const binary_operator level_operators[][6] = {
    {{"*", "="}, {"/", "="}, {"%", "="}},
    {{"+", "="}, {"-", "="}},
    {{"<<", "="}, {">>", "="}},
    {{"<=", ""}, {">=", ""}, {"=<", ""}, {"=>", ""}, {"<", "<="}, {">", ">="}},
    {{"==", ""}, {"!=", ""}},
    {{"&", "&="}},
    {{"^", "="}},
    {{"|", "|="}},
};
constexpr int level_count = sizeof level_operators / sizeof level_operators[0];

uint32_t evaluator::binary(int level)
{
    if (level < 0)
        return unary();
    uint32_t left = binary(level - 1);
    for (;;) {
        const char* op = nullptr;
        for (const binary_operator& row : level_operators[level]) {
            if (row.text && take(row.text, row.not_after)) {
                op = row.text;
                break;
            }
        }
        if (!op || failed)
            return left;
        uint32_t right = binary(level - 1);
        left = apply(*this, op, left, right);
    }
}

// "&&" and "||" (the loosest two-operand levels), with the untaken side
// evaluated only for its syntax.
uint32_t logical(evaluator& e, bool is_or)
{
    uint32_t left = is_or ? logical(e, false) : e.binary(level_count - 1);
    for (;;) {
        if (e.failed || !e.take(is_or ? "||" : "&&"))
            return left;
        bool decided = is_or ? left != 0 : left == 0;
        if (decided)
            ++e.skip;
        uint32_t right = is_or ? logical(e, false) : e.binary(level_count - 1);
        if (decided)
            --e.skip;
        left = decided ? (is_or ? 1 : 0) : right != 0;
    }
}

uint32_t evaluator::unary()
{
    if (++depth > nesting_limit)
        return fail();
    uint32_t v;
    if (take("-", "="))
        v = 0u - unary();
    else if (take("+", "="))
        v = unary();
    else if (take("!", "="))
        v = unary() == 0;
    else if (take("~"))
        v = ~unary();
    else
        v = primary();
    --depth;
    return v;
}

uint32_t evaluator::variable(const char* name, int length)
{
    std::string copy(name, static_cast<std::size_t>(length));
    const char* value = expansion_env.get_variable ? expansion_env.get_variable(copy.c_str(), -1) : nullptr;
    if (!value) {
        if (expansion_env.unset_parameter && expansion_env.unset_parameter(copy.c_str()) < 0)
            return fail();
        return 0;
    }
    int vn = static_cast<int>(std::strlen(value));
    int j = 0;
    while (j < vn && (value[j] == ' ' || value[j] == '\t'))
        ++j;
    if (j == vn)
        return 0;
    bool negative = false;
    if (value[j] == '-' || value[j] == '+')
        negative = value[j++] == '-';
    uint32_t v;
    if (!read_number(value, vn, &j, &v))
        return fail();
    while (j < vn && (value[j] == ' ' || value[j] == '\t'))
        ++j;
    if (j != vn)
        return fail();
    return negative ? 0u - v : v;
}

uint32_t evaluator::primary()
{
    blanks();
    if (i >= n)
        return fail();
    if (s[i] == '(') {
        ++i;
        uint32_t v = expression();
        if (!take(")"))
            return fail();
        return v;
    }
    if (is_name_start(s[i])) {
        int start = i;
        while (i < n && is_name_char(s[i]))
            ++i;
        return variable(s + start, i - start);
    }
    uint32_t v;
    if (!read_number(s, n, &i, &v))
        return fail();
    return v;
}

// name "=" expression, or name OP "=" expression; otherwise "||" and below.
uint32_t evaluator::assignment()
{
    blanks();
    int start = i;
    if (i < n && is_name_start(s[i])) {
        int j = i;
        while (j < n && is_name_char(s[j]))
            ++j;
        int name_end = j;
        while (j < n && (s[j] == ' ' || s[j] == '\t' || s[j] == '\n'))
            ++j;
        static const char* const compound[] = {"<<", ">>", "*", "/", "%", "+", "-", "&", "^", "|"};
        const char* op = nullptr;
        int k = j;
        for (const char* c : compound) {
            int len = static_cast<int>(std::strlen(c));
            if (j + len < n && std::memcmp(s + j, c, len) == 0 && s[j + len] == '=') {
                op = c;
                k = j + len;
                break;
            }
        }
        if (k < n && s[k] == '=' && (k + 1 >= n || (s[k + 1] != '=' && s[k + 1] != '<' && s[k + 1] != '>'))) {
            i = k + 1;
            uint32_t right = assignment();
            if (failed)
                return 0;
            uint32_t value = right;
            if (op) {
                uint32_t old = variable(s + start, name_end - start);
                value = apply(*this, op, old, right);
            }
            if (failed || skip)
                return value;
            std::string name(s + start, static_cast<std::size_t>(name_end - start));
            std::string text = std::to_string(static_cast<int32_t>(value));
            if (!expansion_env.set_variable || expansion_env.set_variable(name.c_str(), text.c_str()) < 0)
                return fail();
            return value;
        }
    }
    return logical(*this, true);
}

uint32_t evaluator::expression()
{
    if (++depth > nesting_limit)
        return fail();
    uint32_t v = assignment();
    --depth;
    return v;
}

}  // namespace

int evaluate_arithmetic(const char* expression, int length, int32_t* value)
{
    evaluator e{expression, length};
    e.blanks();
    if (e.i == length) {
        *value = 0;  // "$(( ))" is 0
        return 0;
    }
    uint32_t v = e.expression();
    e.blanks();
    if (e.failed || e.i != length)
        return -1;
    *value = static_cast<int32_t>(v);
    return 0;
}
