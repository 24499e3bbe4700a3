// Arithmetic: the operators and their precedence, the number bases, 32-bit
// wrapping without traps, variables, assignments and malformed input, both
// through evaluate_arithmetic and through "$((...))" as typed.
#include <cstring>

#include "expand/fake_shell.h"

using namespace expand_test;

namespace {

// Passes the length explicitly and turns the evaluator's 0-for-success return into a flag, so that
// a test can check success and value separately.
int32_t value_of(const char* expression, bool* ok)
{
    // No expected value in the tables is 12345, so an evaluation that succeeds without storing a
    // result fails the comparison.
    int32_t v = 12345;
    *ok = evaluate_arithmetic(expression, static_cast<int>(std::strlen(expression)), &v) == 0;
    return v;
}

struct arithmetic_case {
    const char* expression;
    int32_t value;
};

// The base fixture installs the fake shell's callbacks before each test, so names in an expression
// are looked up in shell.variables.
struct arithmetic_test : fixture {};

TEST_F(arithmetic_test, values)
{
    // Keys are in upper case because the fake folds a name before looking it up: "n" finds N. The
    // blanks around -7 must be ignored, giving 41 * -7 = -287.
    shell.variables = {{"N", "41"}, {"NEG", " -7 "}, {"HEX", "0x1f"}, {"EMPTY", ""}};
    // Shift counts are expected modulo 32: 33 acts as 1, so 1<<33 is 2, and -1 acts as 31, so
    // 5>>-1 is 0. Likewise 4294967297 is 2^32 + 1 and wraps to 1.
    const arithmetic_case cases[] = {
        // bases
        {"7/2", 3}, {"010", 8}, {"0x10", 16}, {"0XfF", 255}, {"0", 0}, {"  42  ", 42}, {"", 0},
        // precedence and grouping
        {"2+3*4", 14}, {"(2+3)*4", 20}, {"10-4-3", 3}, {"2*3%4", 2}, {"1+2<<3", 24},
        {"1<2==1", 1}, {"3&5|8^1", 9}, {"1|2^3&4", 3}, {"0||2&&3", 1}, {"-3*-3", 9},
        // unary
        {"!0", 1}, {"!7", 0}, {"~0", -1}, {"-+-5", 5}, {"- 5", -5},
        // comparisons, both spellings of <= and >=
        {"3<=3", 1}, {"3=<2", 0}, {"3>=4", 0}, {"4=>4", 1}, {"-1<0", 1}, {"2!=2", 0},
        // logical operators give 0 or 1 and skip what they need not evaluate
        {"5&&7", 1}, {"0||0", 0}, {"0&&1/0", 0}, {"1||1%0", 1},
        // 32 bits, wrapping and never trapping
        {"2147483647+1", INT32_MIN}, {"-2147483648-1", INT32_MAX}, {"65536*65536", 0},
        {"-2147483648/-1", INT32_MIN}, {"-2147483648%-1", 0}, {"-7/2", -3}, {"-7%2", -1},
        {"4294967297", 1}, {"1<<31", INT32_MIN}, {"1<<32", 1}, {"1<<33", 2}, {"-8>>1", -4},
        {"-1>>31", -1}, {"1>>32", 1}, {"5>>-1", 0},
        // variables by name
        {"n+1", 42}, {"N*neg", -287}, {"hex", 31}, {"empty+unset", 0},
        // the conditional groups to the right, below "||"; its untaken side is not evaluated
        {"1?2:3", 2}, {"0?2:3", 3}, {"0?1:0?5:6", 6}, {"1?0?7:8:9", 8}, {"0||0?4:5", 5},
        {"1?1:1/0", 1}, {"0?1/0:2", 2}, {"2+1?10:20", 10},
    };
    for (const arithmetic_case& c : cases) {
        bool ok;
        int32_t v = value_of(c.expression, &ok);
        EXPECT_TRUE(ok) << c.expression;
        EXPECT_EQ(v, c.value) << c.expression;
    }
}

TEST_F(arithmetic_test, malformed_or_dividing_by_zero_fails)
{
    shell.variables = {{"WORD", "abc"}};
    // A leading 0 selects octal, which makes "09" and "08+1" malformed. "word" fails because its
    // value "abc" is no number, whereas an empty or unset variable counts as 0.
    for (const char* e : {"1/0", "1%0", "5/(2-2)", "1+", "(1", "1)", "1 2", "09", "0x", "08+1", "12ab", "2**3",
                          "word", "1=2", "+", "a b = 1", "1?2", "?1:2", "1?:2", "1?2:"}) {
        bool ok;
        value_of(e, &ok);
        EXPECT_FALSE(ok) << e;
    }
}

TEST_F(arithmetic_test, assignments)
{
    shell.variables = {{"I", "5"}};
    const arithmetic_case cases[] = {
        {"y = 6 * 7", 42}, {"i += 2", 7}, {"i <<= 1", 14}, {"i %= 5", 4}, {"a = b = 3", 3}, {"i == 4", 1},
    };
    for (const arithmetic_case& c : cases) {
        bool ok;
        EXPECT_EQ(value_of(c.expression, &ok), c.value) << c.expression;
        EXPECT_TRUE(ok) << c.expression;
    }
    EXPECT_EQ(shell.variables["Y"], "42");
    EXPECT_EQ(shell.variables["I"], "4");
    EXPECT_EQ(shell.variables["A"], "3");
    EXPECT_EQ(shell.variables["B"], "3");

    // The fake's set_variable returns -1 for R, and that refusal must fail the whole expression.
    shell.readonly = {"R"};
    bool ok;
    value_of("r = 1", &ok);
    EXPECT_FALSE(ok);
    value_of("0 && (q = 1)", &ok);
    EXPECT_TRUE(ok);
    // Looked up with count, since operator[] would itself create the entry.
    EXPECT_EQ(shell.variables.count("Q"), 0u);
    EXPECT_EQ(value_of("1 ? (t = 1) : (f = 2)", &ok), 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(shell.variables["T"], "1");
    EXPECT_EQ(shell.variables.count("F"), 0u);
    EXPECT_EQ(value_of("c = 0 ? 4 : 5", &ok), 5);
    EXPECT_EQ(shell.variables["C"], "5");
}

TEST_F(arithmetic_test, substitution_as_typed)
{
    shell.variables = {{"X", "6"}};
    const std::pair<const char*, const char*> cases[] = {
        {"$((7 % 2))", "1"},        // "%" before a blank is the remainder
        {"$((7%%2))", "1"},          // an escaped "%" is the remainder too
        {"$(($x*7))", "42"},
        {"$((${x}+1))", "7"},
        {"$(( (x+1) * 2 ))", "14"},
        {"\"$((1 + 1))\"", "2"},
        {"$((\"1\" + '2'))", "3"},
        {"$(($((1+2))*2))", "6"},
        {"a$((-1))b", "a-1b"},
        {"$((1/0))", "<failed>"},
    };
    for (const auto& c : cases) {
        shell.reports.clear();
        EXPECT_EQ(text(c.first), c.second) << c.first;
    }
    EXPECT_EQ(text("$((1/0))"), "<failed>");
    // The argument reported with error 5 is the whole substitution as typed, not just the
    // expression inside it.
    EXPECT_EQ(shell.reports.back(), "5:$((1/0))");
}

}  // namespace
