/*
 * Checks how a double is turned into text within a given width. Tables of value, width and
 * expected text are run through render_best, which returns a right-justified field of exactly the
 * width, or through render_best_trimmed, which fills a caller's buffer and returns the length.
 * Later tests cover missing values, infinities and widths out of range, and the last reads the
 * text back to compare it with the original double.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "funcs/best.h"
#include "funcs/missing.h"

namespace qor::funcs {
namespace {

// The sign, the point and the exponent all use up width. In 12 columns 1/3 gets ten decimals and
// -1/3 nine, while the 13 digits of 1234567890123 force an exponent. In 3 columns 0.25 drops its
// leading zero, and 12 in a single column leaves only a star.
TEST(RenderBest, ShowsTheMostInTheWidth) {
    struct Case {
        double value;
        int width;
        const char *expected;
    } cases[] = {
        {0, 12, "0"},
        {-0.0, 12, "0"},
        {1, 12, "1"},
        {-42, 12, "-42"},
        {1.5, 12, "1.5"},
        {1.0 / 3, 12, "0.3333333333"},
        {2.0 / 3, 12, "0.6666666667"},
        {-1.0 / 3, 12, "-0.333333333"},
        {0.1 + 0.2, 12, "0.3"},
        {123456789012.0, 12, "123456789012"},
        {1234567890123.0, 12, "1.2345679E12"},
        {1e15, 12, "1E15"},
        {1e100, 12, "1E100"},
        {1.5e-10, 12, "1.5E-10"},
        {1e-10, 12, "1E-10"},
        {0.001, 12, "0.001"},
        {0.00001, 12, "0.00001"},
        {0.000012345678, 12, "1.2345678E-5"},
        {123456.789, 8, "123456.8"},
        {0.25, 3, ".25"},
        {12, 1, "*"},
        {7, 1, "7"},
        {3.14159265358979, 32, "3.14159265358979"},
        {1e20, 32, "100000000000000000000"},  // a whole number that fits is written in full
        {99999.99999, 6, "100000"},
        {-1e-5, 5, "-1E-5"},
    };
    for (const Case &c : cases) {
        std::string field = render_best(c.value, c.width);
        ASSERT_EQ(field.size(), static_cast<size_t>(c.width));
        // A field of blanks alone would make substr throw, so this relies on at least one visible
        // character for every value.
        std::string trimmed = field.substr(field.find_first_not_of(' '));
        EXPECT_EQ(trimmed, c.expected) << c.value << " in " << c.width;
        EXPECT_EQ(field.back(), trimmed.back());  // right-justified
    }
}

// A double needs up to 17 significant digits to be told from its neighbours, and fewer are shown
// when they suffice. 1e31 has 32 digits and just fits, while 1e32 would need 33 and turns to an
// exponent. The literal -9007199254740993 has no double of its own and is already stored as the
// value ending in 992.
TEST(RenderBest, ShowsTheShortestDigitsThatReadBackAsTheValue) {
    // Width 32: every digit the value needs, never one more, never an
    // exponent where the digits fit.
    struct Case {
        double value;
        const char *expected;
    } cases[] = {
        {1.0 / 3, "0.3333333333333333"},
        {-1.0 / 3, "-0.3333333333333333"},
        {2.0 / 3, "0.6666666666666666"},
        {1.0 / 7, "0.14285714285714285"},  // 17 significant digits
        {3.141592653589793, "3.141592653589793"},
        {99.125, "99.125"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456789.123456789, "123456789.12345679"},
        {0.1234567890123456, "0.1234567890123456"},
        {1234567890.1234567, "1234567890.1234567"},
        {9007199254740992.0, "9007199254740992"},  // 2^53
        {-9007199254740993.0, "-9007199254740992"},
        {1e15, "1000000000000000"},
        {1e15 + 0.5, "1000000000000000.5"},
        {1e23, "100000000000000000000000"},  // its shortest digits, zero-filled
        {1152921504606846976.0, "1152921504606847000"},
        {1e31, "10000000000000000000000000000000"},
        {1e32, "1E32"},
        {6.02214076e23, "602214076000000000000000"},
        {2.5e-300, "2.5E-300"},
        {1e-5, "0.00001"},
        {1e-7, "1E-7"},
        {-1.5e-7, "-1.5E-7"},
        {1.7976931348623157e308, "1.7976931348623157E308"},
        {4.9406564584124654e-324, "5E-324"},
    };
    for (const Case &c : cases) {
        // One character more than the greatest width, for the terminator.
        char out[kBestMaxWidth + 1];
        size_t n = render_best_trimmed(c.value, 32, out);
        EXPECT_EQ(std::string(out, n), c.expected) << c.expected;
    }
}

// Halves are judged on the shortest decimal digits, not on the stored binary value. 1.005 is
// stored slightly below itself, so rounding the binary value would give 1, yet 1.01 is expected.
// 2.5 becomes 3, where rounding to even would give 2. 0.4 in one column gives a star, as neither
// ".4" nor a rounded 0 will do.
TEST(RenderBest, RoundsTheShownDigitsHalfAwayFromZero) {
    struct Case {
        double value;
        int width;
        const char *expected;
    } cases[] = {
        {2.5, 1, "3"},
        {-2.5, 2, "-3"},
        {3.5, 1, "4"},
        {0.5, 1, "1"},
        {0.05, 2, ".1"},
        {0.96, 1, "1"},
        {99.125, 5, "99.13"},
        {-99.125, 6, "-99.13"},
        {2.675, 4, "2.68"},
        {1.005, 4, "1.01"},
        {0.615, 3, ".62"},
        {9.995, 4, "10"},  // the carry gives a new leading digit
        {9007199254740992.0, 12, "9.0071993E15"},
        {-9007199254740992.0, 12, "-9.007199E15"},
        {123456789.123456789, 12, "123456789.12"},
        {1234567.891, 8, "1234568"},
        {1e13 / 3, 16, "3333333333333.33"},
        {1e13 / 3, 32, "3333333333333.3335"},
        {1.2345678901234567e-300, 12, "1.23457E-300"},
        {0.4, 1, "*"},
    };
    for (const Case &c : cases) {
        std::string field = render_best(c.value, c.width);
        std::string trimmed = field.substr(field.find_first_not_of(' '));
        EXPECT_EQ(trimmed, c.expected) << c.value << " in " << c.width;
    }
}

// A special missing value shows its letter or underscore, and any plain NaN shows the same period
// as an ordinary missing value. "-INF" needs four columns, so in three the whole field is filled
// with stars.
TEST(RenderBest, MissingValuesAndInfinities) {
    EXPECT_EQ(render_best(missing(), 5), "    .");
    EXPECT_EQ(render_best(special_missing('C'), 3), "  C");
    EXPECT_EQ(render_best(special_missing('_'), 1), "_");
    EXPECT_EQ(render_best(std::nan(""), 2), " .");
    EXPECT_EQ(render_best(INFINITY, 4), " INF");
    EXPECT_EQ(render_best(-INFINITY, 3), "***");
}

// A width of 0 is treated as 1 and a width of 100 as 32, rather than being refused.
TEST(RenderBest, WidthsOutsideTheRangeAreBroughtIn) {
    EXPECT_EQ(render_best(5, 0), "5");
    EXPECT_EQ(render_best(5, 100).size(), 32u);
    char out[33];
    // The returned length of 4 leaves out the terminator, which is written all the same, so the
    // buffer can be compared as a C string.
    EXPECT_EQ(render_best_trimmed(-2.5, 12, out), 4u);
    EXPECT_STREQ(out, "-2.5");
}

TEST(RenderBest, RoundTripsThroughReading) {
    // Whatever BEST32 shows reads back as the very same double.
    for (double v : {1.0 / 7, 123.456, -9.87654321e-7, 6.02214076e23, 2.5e-300, 1.2345678901234e308,
                     0.1 + 0.2, 1e23, 1152921504606846976.0, -1.0 / 3}) {
        std::string text = render_best(v, 32);
        // strtod skips leading blanks, so the padded field is read as it is. The comparison after
        // it is exact, with no tolerance.
        double back = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(back, v) << text;
    }
}

}  // namespace
}  // namespace qor::funcs
