#include <gtest/gtest.h>

#include <cmath>

#include "funcs/best.h"
#include "funcs/missing.h"

namespace qor::funcs {
namespace {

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
        {1e20, 32, "1E20"},
        {99999.99999, 6, "100000"},
        {-1e-5, 5, "-1E-5"},
    };
    for (const Case &c : cases) {
        std::string field = render_best(c.value, c.width);
        ASSERT_EQ(field.size(), static_cast<size_t>(c.width));
        std::string trimmed = field.substr(field.find_first_not_of(' '));
        EXPECT_EQ(trimmed, c.expected) << c.value << " in " << c.width;
        EXPECT_EQ(field.back(), trimmed.back());  // right-justified
    }
}

TEST(RenderBest, MissingValuesAndInfinities) {
    EXPECT_EQ(render_best(missing(), 5), "    .");
    EXPECT_EQ(render_best(special_missing('C'), 3), "  C");
    EXPECT_EQ(render_best(special_missing('_'), 1), "_");
    EXPECT_EQ(render_best(std::nan(""), 2), " .");
    EXPECT_EQ(render_best(INFINITY, 4), " INF");
    EXPECT_EQ(render_best(-INFINITY, 3), "***");
}

TEST(RenderBest, WidthsOutsideTheRangeAreBroughtIn) {
    EXPECT_EQ(render_best(5, 0), "5");
    EXPECT_EQ(render_best(5, 100).size(), 32u);
    char out[33];
    EXPECT_EQ(render_best_trimmed(-2.5, 12, out), 4u);
    EXPECT_STREQ(out, "-2.5");
}

TEST(RenderBest, RoundTripsThroughReadingForFifteenDigits) {
    // Whatever BEST32 shows reads back as a value within 15 significant digits.
    for (double v :
         {1.0 / 7, 123.456, -9.87654321e-7, 6.02214076e23, 2.5e-300, 1.2345678901234e308}) {
        std::string text = render_best(v, 32);
        double back = std::strtod(text.c_str(), nullptr);
        EXPECT_NEAR(back / v, 1.0, 1e-14) << text;
    }
}

}  // namespace
}  // namespace qor::funcs
