/*
 * Checks how numbers and text look when shown through a named format with a given width. The cases
 * share one LibraryFormats object and one output string, so each call has to replace what the call
 * before it left there. Besides ordinary formats they cover an empty name, a zero width and an
 * unknown name.
 */
#include "services/library_formats.h"

#include <gtest/gtest.h>

#include <bit>

#include "qorhost/data.h"

using qor::services::LibraryFormats;

namespace {

// Days are counted from 1 January 1960: 23376 of them reach 1 January 2024, and 349 more reach 15
// December.
const double kDay = 23725;  // Sunday 15 December 2024

// Results are padded on the left to the width. The time -3661 is one hour, one minute and one
// second below zero, and -1e300 is far too long for ten places with commas, so it turns to E
// notation.
TEST(LibraryFormats, NumbersShowThroughTheNamedFormat) {
    struct Case {
        const char *name;
        int width, decimals;
        double value;
        const char *expected;
    } cases[] = {
        {"MMDDYY", 10, 0, kDay, "12/15/2024"},
        {"YEAR", 4, 0, kDay, "2024"},
        {"WORDDATE", 18, 0, kDay, " December 15, 2024"},
        {"DATE", 9, 0, kDay, "15DEC2024"},
        {"HEX", 8, 0, 255, "000000FF"},
        {"TIME", 8, 0, -3661, "-1:01:01"},
        {"DOLLAR", 6, 0, 1234.5, "$1,235"},
        {"", 8, 0, 2.5, "       3"},  // w.d: halves away from zero
        {"", 20, 6, 1e9, "   1000000000.000000"},
        {"COMMA", 10, 2, -1e300, "    -1E300"},
        {"best", 32, 0, 1.0 / 3, "              0.3333333333333333"},  // names ignore case
        {"", 0, 0, 1e15, "        1E15"},      // no format: BEST12.
        {"", 0, 0, 99.125, "      99.125"},
        {"NOSUCH", 6, 0, 2.5, "   2.5"},         // a format the library lacks: BEST in its width
        {"MMDDYY", 10, 0, std::bit_cast<double>(QOR_MISSING_ORDINARY_BITS), "         ."},
        {"", 0, 0, std::bit_cast<double>(QOR_MISSING_LETTER_BITS(1)), "           B"},
    };
    LibraryFormats formats;
    std::string out;
    for (const Case &c : cases) {
        ASSERT_TRUE(formats.format_number(c.name, c.width, c.decimals, c.value, out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name << c.width << "." << c.decimals;
    }
}

// Text is padded on the right or cut to the width, and a width of 0 lets the result take the
// length it needs. $HEX spends two places on each character, so "AB" fills four.
TEST(LibraryFormats, TextShowsThroughTheNamedFormat) {
    struct Case {
        const char *name;
        int width;
        const char *value;
        const char *expected;
    } cases[] = {
        {"$UPCASE", 6, "abc   ", "ABC   "},
        {"$upcase", 0, "mixed", "MIXED"},
        {"$HEX", 4, "AB", "4142"},
        {"$QUOTE", 0, "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"$CHAR", 3, "abcdef", "abc"},
        {"", 0, "as is ", "as is "},       // no format: the value itself
        {"", 8, "pad", "pad     "},
        {"$NOSUCH", 4, "abcdef", "abcd"},  // a format the library lacks: the value in its width
    };
    LibraryFormats formats;
    std::string out;
    for (const Case &c : cases) {
        ASSERT_TRUE(formats.format_text(c.name, c.width, c.value, out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name << c.width;
    }
}

}  // namespace
