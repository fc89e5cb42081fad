// Numbers as macro values, macro names, and %EVAL expressions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "lang/macro_eval.h"
#include "lang/macro_text.h"

namespace qor::lang {

// Covers the forms a number can take: whole numbers in full up to the 15 digits tried here, an
// exponent for 1e20, 16 digits for a third, no sign on negative zero, and "." for a NaN.
TEST(MacroText, NumbersRenderAsTheHostShowsThem) {
    struct Case {
        double value;
        const char *text;
    } cases[] = {{12, "12"},
                 {-3, "-3"},
                 {0.5, "0.5"},
                 {1.0 / 3, "0.3333333333333333"},
                 {0.1, "0.1"},
                 {1e20, "1e+20"},
                 {-0.0, "0"},
                 {123456789012345.0, "123456789012345"},
                 {std::numeric_limits<double>::quiet_NaN(), "."}};
    for (const Case &c : cases) EXPECT_EQ(render_number(c.value), c.text) << c.text;
}

// Blanks around a number are allowed, and "." or ".A" count as successful reads that give a NaN.
// The refused list holds texts strtod would accept whole, such as "0x10", "nan" and "inf", or in
// part, such as "12abc" and "1e", so strtod's success alone is not enough.
TEST(MacroText, ReadsNumbersAndMissingValues) {
    double v = 0;
    EXPECT_TRUE(read_number(" 12 ", v));
    EXPECT_EQ(v, 12);
    EXPECT_TRUE(read_number("-1.5e2", v));
    EXPECT_EQ(v, -150);
    EXPECT_TRUE(read_number(".", v));
    EXPECT_EQ(std::bit_cast<uint64_t>(v), 0xFFFFD10000000000u);
    EXPECT_TRUE(read_number(".A", v));
    EXPECT_TRUE(std::isnan(v));
    for (const char *not_a_number :
         {"abc", "", "1.2.3", "0x10", "nan", "inf", "1e", "12abc", "--1"})
        EXPECT_FALSE(read_number(not_a_number, v)) << not_a_number;
}

// The list sits around the limits of exact whole numbers. 9007199254740993 is 2^53 + 1, which no
// double holds, so it must round to 9007199254740992 just as strtod does. 1e-320 is subnormal and
// 1e400 overflows to infinity, yet both still count as read.
TEST(MacroText, NumbersReadBackAsTheCLibraryReadsThem) {
    // Whole numbers take a shorter way than the rest: both must agree with strtod.
    for (const char *text : {"0", "-0", "+7", "000123", "-42", "123456789012345",
                             "-999999999999999", "1234567890123456", "12345678901234567890",
                             "9007199254740993", "0.1", "-2.5", "1e300", "1e-320", "1e400",
                             ".5", "5.", "+.5e3"}) {
        double v = 0;
        ASSERT_TRUE(read_number(text, v)) << text;
        double expected = std::strtod(text, nullptr);
        // Bits are compared because "-0" must keep its sign, and -0.0 == 0.0 would hide its loss.
        EXPECT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(expected)) << text;
    }
    // Texts that only begin like numbers are none.
    for (const char *name : {"X", "-", "+", "1-2", "12 3"}) {
        double v = 0;
        EXPECT_FALSE(read_number(name, v)) << name;
    }
}

// The two long names mark the length limit: 32 characters are accepted and 33 refused.
TEST(MacroText, MacroNames) {
    for (const char *good : {"a", "_x", "SYSERR", "abc_123", "a2345678901234567890123456789012"})
        EXPECT_TRUE(valid_macro_name(good)) << good;
    for (const char *bad : {"", "1a", "a-b", "a b", "a23456789012345678901234567890123", "&a"})
        EXPECT_FALSE(valid_macro_name(bad)) << bad;
}

TEST(MacroText, QuotingMarksSurviveUntilRemoved) {
    std::string q = quote_specials("a;b&c%d'e");
    // The first mark stands directly before the semicolon, the first special character in the
    // text.
    EXPECT_EQ(q.find(';'), q.find(kQuoteMark) + 1);
    EXPECT_EQ(unquote(q), "a;b&c%d'e");
    EXPECT_EQ(quote_specials(q), q);  // quoting twice changes nothing
}

// Several rows pin down precedence and rounding. "-2+5" is (-2)+5 = 3, not -(2+5). "2 = 2 & 3 = 3"
// compares first and then joins 1 & 1. "-7/2" truncates toward zero to -3. "1**99999999999" must
// finish, so the power cannot be worked out by one multiplication per exponent step.
TEST(MacroEval, Expressions) {
    struct Case {
        const char *expression;
        int64_t value;
    } cases[] = {{"1+2*3", 7},
                 {"(1+2)*3", 9},
                 {"7/2", 3},
                 {"-7/2", -3},
                 {"2**10", 1024},
                 {"-2+5", 3},
                 {"3>2", 1},
                 {"3 lt 2", 0},
                 {"abc=abc", 1},
                 {"abc ne abd", 1},
                 {"b > a", 1},
                 {"1 and 0", 0},
                 {"1 or 0", 1},
                 {"not 0", 1},
                 {"2 = 2 & 3 = 3", 1},
                 {"10 >= 10", 1},
                 {"John Smith = John Smith", 1},
                 {"^(1=2)", 1},
                 {"5 ^= 5", 0},
                 {"1**99999999999", 1},
                 {"(-1)**3", -1},
                 {"0**0", 1},
                 {"9223372036854775807", INT64_MAX}};
    for (const Case &c : cases) {
        EvalResult r = evaluate(c.expression);
        // Stops at the first expression that fails, since the value of a failed result means
        // nothing here.
        ASSERT_TRUE(r.ok) << c.expression << ": " << r.error;
        EXPECT_EQ(r.value, c.value) << c.expression;
    }
}

// The range rows reach just past 64 bits. The lowest integer is built as -9223372036854775807-1;
// dividing it by -1 or negating it would give 2^63, one more than INT64_MAX. 4611686018427387904*2
// is 2^62 doubled, the same 2^63. Text is fine inside a comparison, but "a" alone or "abc+1" needs
// a number and is refused.
TEST(MacroEval, Refusals) {
    struct Case {
        const char *expression;
        const char *problem;
    } cases[] = {{"", "operand is missing"},
                 {"1+", "operand is missing"},
                 {"abc+1", "character operand"},
                 {"1/0", "Division by zero in the expression: 1/0"},
                 {"(1+2", "Unbalanced parentheses"},
                 {"1 2 +", "operand is missing"},
                 {"a", "character operand"},
                 {"9223372036854775807+1", "out of the range of integers"},
                 {"2**64", "out of the range of integers"},
                 {"(-9223372036854775807-1)/-1", "out of the range of integers"},
                 {"-(-9223372036854775807-1)", "out of the range of integers"},
                 {"4611686018427387904*2", "out of the range of integers"}};
    for (const Case &c : cases) {
        EvalResult r = evaluate(c.expression);
        EXPECT_FALSE(r.ok) << c.expression;
        // Only part of the message is matched, so its wording around the problem may change
        // without failing the test.
        EXPECT_NE(r.error.find(c.problem), std::string::npos) << c.expression << ": " << r.error;
    }
}

}  // namespace qor::lang
