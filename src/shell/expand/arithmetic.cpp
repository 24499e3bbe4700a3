// Arithmetic of "$((...))": a recursive-descent evaluator over 32-bit
// integers.  Everything is computed unsigned, so overflow wraps and nothing
// traps: INT_MIN / -1 is INT_MIN with remainder 0, shift counts are taken
// modulo 32, and a division by zero is a failure, never a signal.
//
// Operands: decimal, octal (leading 0) and hexadecimal (0x) numbers,
// variable names (their value read as a number, unset or empty 0), and
// parenthesised expressions; unary - + ! ~; the two-operand operators from
// "*" "/" "%" down to "||" ("=<" and "=>" as "<=" and ">="); the conditional
// "a ? b : c"; and assignment of a name with "=" or an operator followed by
// "=".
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
    int skip = 0;  // inside the untaken side of "&&", "||" or "?:": no assignments, no division errors
    bool failed = false;

    void blanks()
    {
        while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            ++i;
    }
    // The character `ahead` places after the current one ('\0' past the end).
    char at(int ahead) const { return i + ahead < n ? s[i + ahead] : '\0'; }
    // Takes the one-character operator `op` when it comes next and none of
    // `not_after` follows it.
    bool take(char op, const char* not_after = "")
    {
        blanks();
        if (i >= n || s[i] != op)
            return false;
        char next = at(1);
        if (next != '\0' && std::strchr(not_after, next))
            return false;
        ++i;
        return true;
    }
    // Takes the two-character operator a b when it comes next.
    bool take2(char a, char b)
    {
        blanks();
        if (i + 1 >= n || s[i] != a || s[i + 1] != b)
            return false;
        i += 2;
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

// The two-operand operators.
enum binary_op : uint8_t {
    op_none, op_multiply, op_divide, op_remainder, op_add, op_subtract, op_shift_left, op_shift_right,
    op_less_equal, op_greater_equal, op_less, op_greater, op_equal, op_not_equal, op_and, op_xor, op_or,
};

uint32_t apply(evaluator& e, binary_op op, uint32_t a, uint32_t b)
{
    int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
    switch (op) {
    case op_multiply: return a * b;
    case op_divide: return divide(e, a, b, false);
    case op_remainder: return divide(e, a, b, true);
    case op_add: return a + b;
    case op_subtract: return a - b;
    case op_shift_left: return a << (b & 31);
    case op_shift_right: return static_cast<uint32_t>(x >> (b & 31));
    case op_less_equal: return x <= y;
    case op_greater_equal: return x >= y;
    case op_less: return x < y;
    case op_greater: return x > y;
    case op_equal: return a == b;
    case op_not_equal: return a != b;
    case op_and: return a & b;
    case op_xor: return a ^ b;
    case op_or: return a | b;
    default: return e.fail();
    }
}

// The levels of the two-operand operators, tightest first: 0 "*" "/" "%",
// 1 "+" "-", 2 "<<" ">>", 3 the orderings, 4 "==" "!=", 5 "&", 6 "^", 7 "|".
constexpr int level_count = 8;

struct operator_token {
    binary_op op = op_none;
    int level = 0;
    int length = 0;
};

// The two-operand operator at s[i] (blanks already skipped), or op_none.
// An operator followed by "=" is an assignment's, never taken here; "&&"
// and "||" are the logical ones, taken by logical().
operator_token read_operator(const evaluator& e)
{
    char c = e.at(0), next = e.at(1);
    auto token = [](binary_op op, int level, int length) { return operator_token{op, level, length}; };
    switch (c) {
    case '*': return next == '=' ? operator_token{} : token(op_multiply, 0, 1);
    case '/': return next == '=' ? operator_token{} : token(op_divide, 0, 1);
    case '%': return next == '=' ? operator_token{} : token(op_remainder, 0, 1);
    case '+': return next == '=' ? operator_token{} : token(op_add, 1, 1);
    case '-': return next == '=' ? operator_token{} : token(op_subtract, 1, 1);
    case '<':
    case '>': {
        bool less = c == '<';
        if (next == c)
            return e.at(2) == '=' ? operator_token{} : token(less ? op_shift_left : op_shift_right, 2, 2);
        if (next == '=')
            return token(less ? op_less_equal : op_greater_equal, 3, 2);
        return token(less ? op_less : op_greater, 3, 1);
    }
    case '=':
        if (next == '<')
            return token(op_less_equal, 3, 2);
        if (next == '>')
            return token(op_greater_equal, 3, 2);
        if (next == '=')
            return token(op_equal, 4, 2);
        return {};
    case '!': return next == '=' ? token(op_not_equal, 4, 2) : operator_token{};
    case '&': return next == '&' || next == '=' ? operator_token{} : token(op_and, 5, 1);
    case '^': return next == '=' ? operator_token{} : token(op_xor, 6, 1);
    case '|': return next == '|' || next == '=' ? operator_token{} : token(op_or, 7, 1);
    default: return {};
    }
}

// The operators of `level` and tighter, left to right.
uint32_t evaluator::binary(int level)
{
    uint32_t left = unary();
    for (;;) {
        if (failed)
            return left;
        blanks();
        operator_token t = read_operator(*this);
        if (t.op == op_none || t.level > level)
            return left;
        i += t.length;
        uint32_t right = binary(t.level - 1);
        left = apply(*this, t.op, left, right);
    }
}

// "&&" and "||" (the loosest two-operand levels), with the untaken side
// evaluated only for its syntax.
uint32_t logical(evaluator& e, bool is_or)
{
    uint32_t left = is_or ? logical(e, false) : e.binary(level_count - 1);
    for (;;) {
        if (e.failed || !(is_or ? e.take2('|', '|') : e.take2('&', '&')))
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

// "a ? b : c" below the assignments: b may be any expression, c another
// conditional (so it groups to the right); the side not taken is read for
// its syntax only.
uint32_t conditional(evaluator& e)
{
    uint32_t condition = logical(e, true);
    if (e.failed || !e.take('?'))
        return condition;
    bool taken = condition != 0;
    if (!taken)
        ++e.skip;
    uint32_t first = e.expression();
    if (!taken)
        --e.skip;
    if (e.failed || !e.take(':'))
        return e.fail();
    if (taken)
        ++e.skip;
    uint32_t second = e.assignment();
    if (taken)
        --e.skip;
    return taken ? first : second;
}

uint32_t evaluator::unary()
{
    if (++depth > nesting_limit)
        return fail();
    uint32_t v;
    if (take('-', "="))
        v = 0u - unary();
    else if (take('+', "="))
        v = unary();
    else if (take('!', "="))
        v = unary() == 0;
    else if (take('~'))
        v = ~unary();
    else
        v = primary();
    --depth;
    return v;
}

uint32_t evaluator::variable(const char* name, int length)
{
    const char* value = expansion_env.get_variable ? expansion_env.get_variable(name, length) : nullptr;
    if (!value) {
        if (!expansion_env.unset_parameter)
            return 0;
        std::string copy(name, static_cast<std::size_t>(length));
        if (expansion_env.unset_parameter(copy.c_str()) < 0)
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
        if (!take(')'))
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

// name "=" expression, or name OP "=" expression; otherwise "?:" and below.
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
        // A compound assignment: "<<=", ">>=", or one of "*/%+-&^|" and "=".
        binary_op op = op_none;
        int k = j;
        char c = j < n ? s[j] : '\0';
        if ((c == '<' || c == '>') && j + 2 < n && s[j + 1] == c && s[j + 2] == '=') {
            op = c == '<' ? op_shift_left : op_shift_right;
            k = j + 2;
        } else if (j + 1 < n && s[j + 1] == '=') {
            static const char compound[] = "*/%+-&^|";
            static const binary_op compound_ops[] = {op_multiply, op_divide, op_remainder, op_add,
                                                     op_subtract, op_and,    op_xor,       op_or};
            if (const char* at = c ? std::strchr(compound, c) : nullptr) {
                op = compound_ops[at - compound];
                k = j + 1;
            }
        }
        if (k < n && s[k] == '=' && (k + 1 >= n || (s[k + 1] != '=' && s[k + 1] != '<' && s[k + 1] != '>'))) {
            i = k + 1;
            uint32_t right = assignment();
            if (failed)
                return 0;
            uint32_t value = right;
            if (op != op_none) {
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
    return conditional(*this);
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
