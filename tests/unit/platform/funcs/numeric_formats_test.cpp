#include <gtest/gtest.h>

#include <cmath>

#include "funcs/missing.h"
#include "qorhost/status.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

struct Case {
    const char *format;
    double value;
    int width, decimals;
    const char *expected;  // the whole field
};

void check(const Case &c) {
    Formatted f = format_number(c.format, c.value, c.width, c.decimals);
    ASSERT_EQ(f.status, QOR_OK) << c.format;
    EXPECT_EQ(f.field, c.expected) << c.format << c.width << "." << c.decimals << " of " << c.value;
    // The rest of the output area is blank.
    EXPECT_EQ(f.output.find_first_not_of(' ', f.field.size()), std::string::npos) << c.format;
}

TEST(NumericFormats, Fields) {
    const Case cases[] = {
        {" ", 3.14159, 8, 2, "    3.14"},
        {"F", -3.14159, 6, 3, "-3.142"},
        {" ", 2.5, 4, 0, "   3"},  // halves away from zero
        {" ", -2.5, 4, 0, "  -3"},
        {" ", 2.675, 6, 2, "  2.68"},
        {" ", -0.001, 5, 2, " 0.00"},     // no "-0.00"
        {" ", 12345.678, 5, 2, "12346"},  // decimals dropped to fit
        {" ", 1e10, 5, 0, " 1E10"},       // BEST when even the integer does not fit
        {"BEST", 1234.5, 12, 0, "      1234.5"},
        {"BEST", 1e-10, 12, 0, "       1E-10"},
        {"COMMA", 1234567.891, 14, 2, "  1,234,567.89"},
        {"COMMA", -1234.5, 10, 2, " -1,234.50"},
        {"COMMA", 999.0, 6, 0, "   999"},
        {"COMMA", 1234567.0, 7, 0, "1234567"},  // commas dropped when they do not fit
        {"COMMAX", 1234.5, 10, 2, "  1.234,50"},
        {"DOLLAR", 1234.5, 10, 2, " $1,234.50"},
        {"DOLLAR", -5.0, 6, 0, "   -$5"},
        {"DOLLARX", 1234.5, 10, 2, " $1.234,50"},
        {"PERCENT", 0.256, 8, 1, "   25.6%"},
        {"PERCENT", -0.5, 6, 0, "  -50%"},
        {"E", 1234.5678, 12, 0, " 1.23457E+03"},
        {"E", 1234.5678, 10, 2, "  1.23E+03"},
        {"E", -0.000123, 12, 0, "-1.23000E-04"},
        {"Z", 12.5, 8, 2, "00012.50"},
        {"Z", -12.5, 8, 2, "-0012.50"},
        {"Z", 7.0, 3, 0, "007"},
        {"HEX", 255.0, 4, 0, "00FF"},
        {"HEX", -1.0, 4, 0, "FFFF"},
        {"HEX", 65536.0, 4, 0, "****"},
        {"HEX", 1.0, 16, 0, "3FF0000000000000"},
        {"HEX", missing(), 16, 0, "FFFFD10000000000"},
        {"HEX", special_missing('A'), 16, 0, "FFFFD20000000000"},
        {"OCTAL", 8.0, 3, 0, "010"},
        {"BINARY", 5.0, 4, 0, "0101"},
        {"BINARY", -1.0, 8, 0, "11111111"},
    };
    for (const Case &c : cases) check(c);
}

// `value` moved `ulps` units in its last place toward zero.
double below(double value, int ulps) {
    for (int i = 0; i < ulps; ++i) value = std::nextafter(value, 0.0);
    return value;
}

TEST(NumericFormats, FixedPointFieldsAreCorrectlyRounded) {
    const Case cases[] = {
        // Halves go away from zero, whatever the binary value's last bits.
        {" ", 2.5, 8, 0, "       3"},
        {" ", -2.5, 8, 0, "      -3"},
        {" ", 0.5, 8, 0, "       1"},
        {" ", 1.005, 8, 2, "    1.01"},
        {" ", 0.615, 8, 2, "    0.62"},
        {" ", -0.125, 8, 2, "   -0.13"},
        {" ", 99.125, 8, 2, "   99.13"},
        // a computed half a few units below
        {" ", below(2.675, 2), 8, 2, "    2.68"},
        {" ", below(2.675, 9), 8, 2, "    2.67"},
        {"DOLLAR", 1234.5, 6, 0, "$1,235"},
        {"COMMA", -1234.5, 6, 0, "-1,235"},
        // Large magnitudes keep their digits: no tolerance turns them into halves.
        {" ", 1e9, 20, 6, "   1000000000.000000"},
        {" ", 1e13, 20, 2, "   10000000000000.00"},
        {"DOLLAR", 1e13, 32, 2, "          $10,000,000,000,000.00"},
        {"COMMA", 1e15, 32, 2, "        1,000,000,000,000,000.00"},
        {" ", 1e15 + 0.5, 20, 0, "    1000000000000001"},
        {" ", 4503599627370495.5, 20, 0, "    4503599627370496"},
        {" ", 4503599627370494.5, 20, 0, "    4503599627370495"},
        {"COMMA", 1e20, 32, 0, "     100,000,000,000,000,000,000"},
        {" ", 1e23, 32, 2, "     100000000000000000000000.00"},
        {" ", -1e23, 32, 0, "       -100000000000000000000000"},
        // 15 to 17 significant digits, then zeros: none the double does not hold.
        {" ", 0.1, 32, 20, "          0.10000000000000000000"},
        {" ", 1.0 / 3, 32, 18, "            0.333333333333333300"},
        {" ", 0.1 + 0.2, 32, 17, "             0.30000000000000004"},
        {" ", 0.1 + 0.2, 32, 16, "              0.3000000000000000"},
        {" ", 123456789.123456789, 32, 10, "            123456789.1234567900"},
        {" ", 1234567890.1234567, 20, 6, "   1234567890.123457"},
        // an exact half of a long value: the binary value decides
        {" ", 1e15 + 0.25, 20, 1, "  1000000000000000.2"},
        {" ", 1e13 / 3, 20, 4, "  3333333333333.3335"},
        {" ", 1e13 / 3, 20, 3, "   3333333333333.333"},
        {"F", -1.0 / 3, 20, 15, "  -0.333333333333333"},
        // Rounding to zero has no sign; what does not fit drops decimals, then shows BEST.
        {" ", -0.004, 8, 2, "    0.00"},
        {" ", -0.005, 8, 2, "   -0.01"},
        {" ", 12345.6789, 7, 3, "12345.7"},
        {" ", 1e15, 8, 2, "    1E15"},
        {"DOLLAR", -1e15, 10, 2, "     -1E15"},
        {" ", INFINITY, 8, 2, "     INF"},
        {" ", missing(), 8, 2, "       ."},
        {"DOLLAR", special_missing('Z'), 10, 2, "         Z"},
        // The mantissa of E rounds the same way.
        {"E", 99.125, 10, 0, " 9.913E+01"},
        {"E", -2.5, 7, 0, " -3E+00"},
        {"E", 1.0 / 3, 32, 0, " 3.3333333333333330000000000E-01"},
        {"E", 9.9999, 9, 0, " 1.00E+01"},
        {"E", 0.0, 9, 2, " 0.00E+00"},
        {"E", 1e-300, 12, 0, "1.00000E-300"},
        {"E", -INFINITY, 7, 0, "   -INF"},
    };
    for (const Case &c : cases) check(c);
}

TEST(NumericFormats, MissingValuesShowTheirLetter) {
    for (const char *format : {" ", "BEST", "COMMA", "DOLLAR", "E", "Z", "PERCENT", "HEX"}) {
        EXPECT_EQ(format_number(format, missing(), 8, 0).field, "       .") << format;
        EXPECT_EQ(format_number(format, special_missing('X'), 8, 0).field, "       X") << format;
    }
}

TEST(NumericFormats, WidthAndDecimalsAreKeptWithinLimits) {
    // Width 0 is the default; widths beyond the limits are brought in.
    EXPECT_EQ(format_number("BEST", 1.5, 0, 0).field.size(), 12u);
    EXPECT_EQ(format_number("BEST", 1.5, 500, 0).field.size(), 32u);
    EXPECT_EQ(format_number("DOLLAR", 1.0, 1, 0).field, "$1");     // minimum width 2
    EXPECT_EQ(format_number("COMMA", 1.0, 0, 0).field, "     1");  // default width 6
    EXPECT_EQ(format_number(" ", 1.0, 4, 99).field,
              "1.00");  // decimals cut to width - 1... and fit
    EXPECT_EQ(format_number("E", 1.0, 3, 0).field.size(), 7u);  // minimum width 7
    // Negative decimals are the default.
    EXPECT_EQ(format_number(" ", 1.25, 6, -1).field, "     1");
}

TEST(NumericFormats, OutputSmallerThanTheFieldCutsIt) {
    Formatted f = format_number("COMMA", 1234567.0, 12, 2, 5);
    EXPECT_EQ(f.status, QOR_OK);
    EXPECT_EQ(f.output, "1,234");
    // Text that holds a number is formatted as the number.
    EXPECT_EQ(format_text("COMMA", " 1234.5 ", 10, 2).field, "  1,234.50");
    EXPECT_EQ(format_text("COMMA", "abc", 10, 2).status, QOR_ERR_FORMAT_NOT_APPLICABLE);
}

TEST(NumericFormats, BadRequestsAreRefused) {
    qor_routine_handle h = 0;
    routines().find_routine(nullptr, "BEST", 4, QOR_ROUTINE_FORMAT, nullptr, &h);
    double v = 1;
    char out[4];
    qor_format_request no_output{12, 0, &v, 8, nullptr, 256, 0, nullptr, nullptr};
    EXPECT_EQ(routines().apply_format_number(&no_output, h), QOR_ERR_BAD_ARGUMENT);
    qor_format_request bad_length{12, 0, &v, 4, out, sizeof out, 0, nullptr, nullptr};
    EXPECT_EQ(routines().apply_format_number(&bad_length, h), QOR_ERR_BAD_ARGUMENT);
    qor_format_request no_value{12, 0, nullptr, 8, out, sizeof out, 0, nullptr, nullptr};
    EXPECT_EQ(routines().apply_format_number(&no_value, h), QOR_ERR_BAD_ARGUMENT);
    EXPECT_EQ(routines().apply_format_number(nullptr, h), QOR_ERR_BAD_ARGUMENT);
}

}  // namespace
}  // namespace qor::funcs::testing
