/*
 * Tests the mathematical functions by name through call and number_of. Ordinary results go through
 * NumberCase tables and check, while the tests on large values and missing values compare exactly
 * or bit by bit. Together they fix three outcomes: a value, a missing result with a condition for
 * arguments outside the domain, and a refusal when the count or type of arguments is wrong.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "funcs/missing.h"
#include "qorhost/status.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

// Shared by the tables below, where it serves both as an argument and as the expected result.
const double M = missing();

struct NumberCase {
    const char *name;
    std::vector<Value> args;
    double expected;  // missing: a missing result expected
};

// The assertions leave only this helper when they fail, so the remaining rows of a table still
// run.
void check(const NumberCase &c) {
    CallResult r = call(c.name, c.args);
    ASSERT_EQ(r.refusal, Refusal::none) << c.name;
    ASSERT_FALSE(r.is_text);
    // A missing value is a NaN and would fail any equality test, so it needs its own branch.
    if (is_missing(c.expected)) {
        EXPECT_TRUE(is_missing(r.number)) << c.name << " gave " << r.number;
    } else {
        EXPECT_DOUBLE_EQ(r.number, c.expected) << c.name;
    }
}

// MOD takes the sign of the first argument: -10 by 3 gives -1, and 10 by -3 gives 1. PERM with one
// argument is the plain factorial, 24 for 4. GAMMA is shifted by one against FACT, so GAMMA of 5
// is 4! = 24 and LGAMMA of 10 is the logarithm of 9! = 362880.
TEST(MathFunctions, Values) {
    const NumberCase cases[] = {
        {"ABS", {-2.5}, 2.5},
        {"SQRT", {16.0}, 4},
        {"EXP", {0.0}, 1},
        {"LOG", {std::exp(2.0)}, 2},
        {"LOG10", {1000.0}, 3},
        {"LOG2", {8.0}, 3},
        {"SIN", {0.0}, 0},
        {"COS", {0.0}, 1},
        {"TAN", {0.0}, 0},
        {"ARSIN", {1.0}, M_PI / 2},
        {"ARCOS", {1.0}, 0},
        {"ATAN", {1.0}, M_PI / 4},
        {"ATAN2", {1.0, -1.0}, 3 * M_PI / 4},
        {"SINH", {0.0}, 0},
        {"COSH", {0.0}, 1},
        {"TANH", {0.0}, 0},
        {"CEIL", {2.1}, 3},
        {"CEIL", {-2.1}, -2},
        {"FLOOR", {-2.1}, -3},
        {"FLOOR", {2.9999999999999996}, 3},  // within fuzz of a whole number
        {"CEIL", {3.0000000000000004}, 3},
        {"FLOOR", {1e14 + 0.5}, 1e14},  // the tolerance shrinks with the value's precision
        {"MOD", {1e15 + 3, 7.0}, std::fmod(1e15 + 3, 7.0)},
        {"INT", {-2.7}, -2},
        {"INT", {2.7}, 2},
        {"SIGN", {-3.0}, -1},
        {"SIGN", {0.0}, 0},
        {"SIGN", {7.0}, 1},
        {"MOD", {10.0, 3.0}, 1},
        {"MOD", {-10.0, 3.0}, -1},
        {"MOD", {10.0, -3.0}, 1},
        {"MOD", {0.3, 0.1}, 0},  // fuzz: not 0.09999...
        {"FACT", {5.0}, 120},
        {"FACT", {0.0}, 1},
        {"COMB", {5.0, 2.0}, 10},
        {"COMB", {52.0, 5.0}, 2598960},
        {"PERM", {5.0, 2.0}, 20},
        {"PERM", {4.0}, 24},
        {"GAMMA", {5.0}, 24},
        {"GAMMA", {0.5}, std::sqrt(M_PI)},
        {"LGAMMA", {10.0}, std::log(362880.0)},
    };
    for (const NumberCase &c : cases) check(c);
}

// ROUND goes to the nearest multiple of the unit, with halves away from zero: 17 / 5 = 3.4 gives
// 15, but 17.5 / 5 = 3.5 gives 20. A zero or missing unit gives a missing result.
TEST(MathFunctions, RoundWithAUnit) {
    const NumberCase cases[] = {
        {"ROUND", {2.5}, 3},
        {"ROUND", {-2.5}, -3},
        {"ROUND", {2.4}, 2},
        {"ROUND", {1234.5678, 0.01}, 1234.57},
        {"ROUND", {2.675, 0.01}, 2.68},  // 2.675 is a hair below in binary
        {"ROUND", {1.005, 0.01}, 1.01},
        {"ROUND", {17.0, 5.0}, 15},
        {"ROUND", {17.5, 5.0}, 20},
        {"ROUND", {1234.0, 100.0}, 1200},
        {"ROUND", {-0.15, 0.1}, -0.2},
        {"ROUND", {0.1 + 0.2, 0.1}, 0.3},
        {"ROUND", {7.0, -2.0}, 8},  // the unit's sign does not matter
        {"ROUND", {5.0, 0.0}, M},
        {"ROUND", {M, 0.1}, M},
        {"ROUND", {1.0, M}, M},
    };
    for (const NumberCase &c : cases) check(c);
    // Results with a decimal unit are the doubles nearest to the decimals.
    EXPECT_EQ(number_of("ROUND", {0.285, 0.01}), 0.29);
    // Compared exactly, because a product such as 1234568 * 0.001 need not be the double nearest
    // to 1234.568.
    EXPECT_EQ(number_of("ROUND", {1234.5678, 0.001}), 1234.568);
}

TEST(MathFunctions, RoundingKeepsLargeValuesExact) {
    // Exact comparisons: a tolerance fit for small values must not move
    // large ones, whose spacing is coarse.
    struct Case {
        double x, unit, expected;
    } cases[] = {
        {1e13, 0.01, 1e13},
        {-1e13, 0.01, -1e13},
        {1e15, 0.001, 1e15},
        {1e9, 1e-6, 1e9},
        {1e15 + 0.5, 1.0, 1e15 + 1},  // an exact half still goes away from zero
        {1e15 + 0.25, 1.0, 1e15},
        {1e15 + 0.375, 0.25, 1e15 + 0.5},
        {4503599627370495.5, 1.0, 4503599627370496.0},
        {9007199254740993.0, 0.01, 9007199254740992.0},
        {1e300, 0.01, 1e300},
        {123456789012.345, 0.01, 123456789012.35},
        {-123456789012.345, 0.01, -123456789012.35},
        {5e-324, 0.01, 0},
        {0.005, 0.01, 0.01},
        {-0.005, 0.01, -0.01},
        {0.0049999999999999, 0.01, 0},
        {1234.5, 10.0, 1230},
        {1235.0, 10.0, 1240},
    };
    // Near 1e15 doubles are 0.125 apart, so 1e15 + 0.375 is held exactly; with unit 0.25 the
    // excess is 1.5 units and rounds up to 0.5. At the small end, 0.0049999999999999 lies too far
    // below the half to be lifted to 0.01.
    for (const Case &c : cases)
        EXPECT_EQ(number_of("ROUND", {c.x, c.unit}), c.expected) << c.x << " to " << c.unit;
    // Whole-number tests take the value as it is where its spacing is coarse.
    EXPECT_EQ(number_of("FLOOR", {1e15 + 0.5}), 1e15);
    EXPECT_EQ(number_of("CEIL", {1e15 + 0.5}), 1e15 + 1);
    EXPECT_EQ(number_of("INT", {-(1e15 + 0.5)}), -1e15);
    // 1e15 + 1 is odd, and its remainder of 1 must not be swallowed by a tolerance that grows with
    // the dividend.
    EXPECT_EQ(number_of("MOD", {1e15 + 1, 2.0}), 1);
    EXPECT_EQ(number_of("FLOOR", {2.9999999999999996}), 3);  // small values keep the tolerance
}

// Besides arguments outside the domain, the rows include results too large for a double: 170! is
// the last factorial that fits, so FACT refuses 171. GAMMA has no value at zero or at negative
// whole numbers, and COMB cannot choose 3 out of 2.
TEST(MathFunctions, DomainErrorsGiveMissingWithACondition) {
    const NumberCase cases[] = {
        {"SQRT", {-1.0}, M},      {"LOG", {0.0}, M},        {"LOG", {-1.0}, M},
        {"LOG10", {-5.0}, M},     {"LOG2", {0.0}, M},       {"ARSIN", {1.5}, M},
        {"ARCOS", {-1.01}, M},    {"EXP", {1000.0}, M},     {"FACT", {-1.0}, M},
        {"FACT", {2.5}, M},       {"FACT", {171.0}, M},     {"GAMMA", {0.0}, M},
        {"GAMMA", {-2.0}, M},     {"LGAMMA", {-1.0}, M},    {"MOD", {1.0, 0.0}, M},
        {"COMB", {2.0, 3.0}, M},  {"COMB", {-1.0, 1.0}, M}, {"PERM", {3.0, 4.0}, M},
        {"ATAN2", {0.0, 0.0}, M}, {"COSH", {1e6}, M},
    };
    for (const NumberCase &c : cases) {
        CallResult r = call(c.name, c.args);
        EXPECT_TRUE(is_missing(r.number)) << c.name;
        EXPECT_EQ(r.status, QOR_INVALID_ARGUMENT_VALUE) << c.name;
        // Being some NaN is not enough: the result must have the exact bits of the ordinary
        // missing value, not those a math library call might leave.
        EXPECT_TRUE(same_bits(r.number, M)) << c.name;
    }
}

// A missing argument is no error, so the status stays QOR_OK. The bits must survive because they
// hold the letter of a special missing value.
TEST(MathFunctions, MissingArgumentsComeBackBitForBit) {
    double special = special_missing('Q');
    for (const char *name : {"ABS", "SQRT", "EXP", "LOG", "SIN", "CEIL", "FLOOR", "INT", "SIGN",
                             "FACT", "GAMMA", "TANH"}) {
        for (double m : {M, special}) {
            CallResult r = call(name, {m});
            EXPECT_TRUE(same_bits(r.number, m)) << name;
            EXPECT_EQ(r.status, QOR_OK) << name;
        }
    }
    // The missing value is passed on from either argument position.
    EXPECT_TRUE(same_bits(call("MOD", {special, 2.0}).number, special));
    EXPECT_TRUE(same_bits(call("ATAN2", {1.0, special}).number, special));
    // A nil argument arrives as the ordinary missing value.
    EXPECT_TRUE(same_bits(call("SQRT", {Nil{}}).number, M));
}

// A NaN from the C library need not match any missing pattern, so only its missingness is checked,
// not its bits. It must not count as a domain error.
TEST(MathFunctions, ForeignNaNsAreMissingToo) {
    double nan = std::nan("");
    EXPECT_TRUE(is_missing(call("SQRT", {nan}).number));
    EXPECT_EQ(call("SQRT", {nan}).status, QOR_OK);
}

TEST(MathFunctions, RefusalsComeFromTheRoutineInformation) {
    EXPECT_EQ(call("SQRT", {}).refusal, Refusal::wrong_count);
    EXPECT_EQ(call("SQRT", {1.0, 2.0}).refusal, Refusal::wrong_count);
    EXPECT_EQ(call("ATAN2", {1.0}).refusal, Refusal::wrong_count);
    EXPECT_EQ(call("ROUND", {1.0, 2.0, 3.0}).refusal, Refusal::wrong_count);
    EXPECT_EQ(call("SQRT", {std::string("x")}).refusal, Refusal::expecting_number);
    // Text is refused even when it holds a number; nothing converts it on the way to the function.
    EXPECT_EQ(call("MOD", {1.0, std::string("2")}).refusal, Refusal::expecting_number);
}

}  // namespace
}  // namespace qor::funcs::testing
