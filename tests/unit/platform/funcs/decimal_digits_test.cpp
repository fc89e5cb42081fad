#include "funcs/decimal_digits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qor::funcs {
namespace {

std::string exponent_text(const DecimalDigits &d) {
    char out[32];
    size_t n = write_exponent(d, out);
    EXPECT_EQ(n, exponent_length(d));
    return std::string(out, n);
}

std::string fixed_text(const DecimalDigits &d, int min_decimals, bool leading_zero) {
    char out[400];
    size_t n = write_fixed(d, min_decimals, leading_zero, out);
    EXPECT_EQ(n, fixed_length(d, min_decimals, leading_zero));
    return std::string(out, n);
}

TEST(DecimalDigits, ShortestDigitsReadBackAsTheValue) {
    struct Case {
        double value;
        const char *expected;
    } cases[] = {
        {0.1, "1E-1"},
        {-1.0 / 3, "-3.333333333333333E-1"},
        {1.0 / 7, "1.4285714285714285E-1"},
        {1e23, "1E23"},
        {9007199254740993.0, "9.007199254740992E15"},
        {5e-324, "5E-324"},
        {0.0, "0"},
        {-0.0, "0"},
    };
    for (const Case &c : cases) EXPECT_EQ(exponent_text(shortest_digits(c.value)), c.expected);
}

TEST(DecimalDigits, RoundingKeepsSignificantDigits) {
    struct Case {
        double value;
        int keep;
        const char *expected;
    } cases[] = {
        {2.675, 3, "2.68E0"},            // a written half goes up
        {-2.675, 3, "-2.68E0"},          // away from zero
        {0.125, 2, "1.3E-1"},            // an exact binary half as well
        {9.995, 3, "1E1"},               // the carry makes a new leading digit
        {999.5, 3, "1E3"},
        {0.5, 0, "1E0"},                 // no digit kept: up to the next power of ten
        {0.4, 0, "0"},                   // or down to zero
        {1.5, -1, "0"},
        {1e13 / 3, 16, "3.333333333333333E12"},  // long digits: the binary value decides
        {1e15 + 0.25, 16, "1E15"},
        {4503599627370494.5, 16, "4.503599627370495E15"},  // an exact half still goes up
        {123.456, 10, "1.23456E2"},      // nothing to drop
    };
    for (const Case &c : cases) {
        DecimalDigits d = shortest_digits(c.value);
        round_value(d, c.keep, c.value);
        EXPECT_EQ(exponent_text(d), c.expected) << c.value << " to " << c.keep;
    }
}

TEST(DecimalDigits, AComputedHalfJustBelowCountsAsTheHalf) {
    double half = 2.675;
    double one_below = std::nextafter(half, 0.0);
    double far_below = half;
    for (int i = 0; i < 8; ++i) far_below = std::nextafter(far_below, 0.0);
    DecimalDigits near = shortest_digits(one_below);
    round_decimal_places(near, 2, one_below);
    EXPECT_EQ(exponent_text(near), "2.68E0");
    DecimalDigits far = shortest_digits(far_below);
    round_decimal_places(far, 2, far_below);
    EXPECT_EQ(exponent_text(far), "2.67E0");
    // At a large magnitude a few units in the last place are too coarse to count.
    double big = 10000000000000.004;
    DecimalDigits coarse = shortest_digits(big);
    round_decimal_places(coarse, 2, big);
    EXPECT_EQ(exponent_text(coarse), "1E13");
}

TEST(DecimalDigits, FixedNotationFillsWithZeros) {
    struct Case {
        double value;
        int min_decimals;
        bool leading_zero;
        const char *expected;
    } cases[] = {
        {0.25, 0, true, "0.25"},
        {0.25, 0, false, ".25"},
        {-0.25, 4, true, "-0.2500"},
        {1e23, 0, true, "100000000000000000000000"},
        {1e23, 2, true, "100000000000000000000000.00"},
        {1.5e-5, 0, true, "0.000015"},
        {0.0, 2, true, "0.00"},
        {0.0, 0, false, "0"},
        {-0.0, 1, true, "0.0"},
        {123.0, 0, true, "123"},
        {1.0 / 3, 18, true, "0.333333333333333300"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fixed_text(shortest_digits(c.value), c.min_decimals, c.leading_zero), c.expected)
            << c.value;
}

}  // namespace
}  // namespace qor::funcs
