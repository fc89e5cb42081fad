/*
 * Formats dates, times and datetimes at many widths and compares the exact field. Dates are day
 * counts from 1 January 1960, while times and datetimes are counts of seconds. The width selects
 * the form: parts are shortened or left out until the text fits, and the rest is filled with
 * blanks on the left. Missing values and values out of range have a test of their own.
 */
#include <gtest/gtest.h>

#include "funcs/calendar.h"
#include "funcs/missing.h"
#include "qorhost/status.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

// Returns the day count as a double, the type format_number takes. Counts of this size are exact
// in a double.
double d(int64_t y, int m, int day) {
    return static_cast<double>(days_from_civil(y, m, day));
}

TEST(DateFormats, Fields) {
    const double leap = d(2020, 2, 29);  // a Saturday
    // Days times 86400 plus 13:05:09.25 in seconds. The quarter second is exact in binary, so the
    // two decimals expected at width 21 do not depend on rounding.
    const double dt = leap * 86400 + 13 * 3600 + 5 * 60 + 9.25;
    // The sign takes a column: -3661 fits as -1:01:01 in width 8, but in 7 the seconds go and
    // -1:01 is padded. Decimals give way first, so 12:34:56.789 with two decimals in width 10
    // shows one, rounded to .8. HHMM rounds 12:34:56 to 12:35, where TIME in width 5 only drops
    // the seconds.
    struct Case {
        const char *format;
        double value;
        int width, decimals;
        const char *expected;
    } cases[] = {
        {"DATE", 0, 7, 0, "01JAN60"},
        {"DATE", 0, 9, 0, "01JAN1960"},
        {"DATE", leap, 11, 0, "29-FEB-2020"},
        {"DATE", leap, 5, 0, "29FEB"},
        {"DATE", leap, 8, 0, " 29FEB20"},
        {"DATE", -1, 9, 0, "31DEC1959"},
        {"DATE", 0.9, 9, 0, "01JAN1960"},  // a fraction of a day is ignored
        {"DATETIME", dt, 16, 0, "29FEB20:13:05:09"},
        {"DATETIME", dt, 18, 0, "29FEB2020:13:05:09"},
        {"DATETIME", dt, 21, 2, "29FEB2020:13:05:09.25"},
        {"DATETIME", dt, 13, 0, "29FEB20:13:05"},
        {"DATETIME", dt, 10, 0, "29FEB20:13"},
        {"DATETIME", dt, 7, 0, "29FEB20"},
        {"DATETIME", 86399.999, 18, 0, "02JAN1960:00:00:00"},  // rounding carries into the next day
        {"DATETIME", -1, 18, 0, "31DEC1959:23:59:59"},
        {"TIME", 0, 8, 0, " 0:00:00"},
        {"TIME", 45296, 8, 0, "12:34:56"},
        {"TIME", 45296.789, 11, 2, "12:34:56.79"},
        {"TIME", 45296, 5, 0, "12:34"},
        {"TIME", 45296, 2, 0, "12"},
        {"TIME", 100 * 3600.0, 9, 0, "100:00:00"},
        {"TIME", -3661, 9, 0, " -1:01:01"},
        {"TIME", -3661, 8, 0, "-1:01:01"},  // the widest form that fits, sign included
        {"TIME", -3661, 7, 0, "  -1:01"},
        {"TIME", 3661, 7, 0, "1:01:01"},
        {"TIME", -45296, 8, 0, "  -12:34"},
        {"TIME", 100 * 3600.0, 8, 0, "  100:00"},
        {"TIME", 45296.789, 10, 2, "12:34:56.8"},
        {"TIME", -0.4, 8, 0, "-0:00:00"},
        {"HHMM", 45296, 5, 0, "12:35"},
        {"MMDDYY", leap, 8, 0, "02/29/20"},
        {"MMDDYY", leap, 10, 0, "02/29/2020"},
        {"MMDDYY", leap, 6, 0, "022920"},
        {"MMDDYY", leap, 5, 0, "02/29"},
        {"MMDDYY", leap, 4, 0, "0229"},
        {"MMDDYY", leap, 2, 0, "02"},
        {"DDMMYY", leap, 10, 0, "29/02/2020"},
        {"DDMMYY", leap, 6, 0, "290220"},
        {"YYMMDD", leap, 10, 0, "2020-02-29"},
        {"YYMMDD", leap, 8, 0, "20-02-29"},
        {"YYMMDD", leap, 6, 0, "200229"},
        {"WEEKDATE", leap, 29, 0, "  Saturday, February 29, 2020"},
        {"WEEKDATE", leap, 17, 0, "Sat, Feb 29, 2020"},
        {"WEEKDATE", leap, 15, 0, "Sat, Feb 29, 20"},
        {"WEEKDATE", leap, 9, 0, " Saturday"},
        {"WEEKDATE", leap, 3, 0, "Sat"},
        {"WORDDATE", leap, 18, 0, " February 29, 2020"},
        {"WORDDATE", leap, 12, 0, "Feb 29, 2020"},
        {"MONYY", leap, 5, 0, "FEB20"},
        {"MONYY", leap, 7, 0, "FEB2020"},
        {"YEAR", leap, 4, 0, "2020"},
    };
    for (const auto &c : cases) {
        Formatted f = format_number(c.format, c.value, c.width, c.decimals);
        ASSERT_EQ(f.status, QOR_OK);
        EXPECT_EQ(f.field, c.expected) << c.format << c.width;
    }
}

// A missing value prints its point or letter at the right edge. A value outside the range fills
// the whole width with asterisks.
TEST(DateFormats, MissingAndOutOfRange) {
    EXPECT_EQ(format_number("DATE", missing(), 9, 0).field, "        .");
    EXPECT_EQ(format_number("MMDDYY", special_missing('D'), 8, 0).field, "       D");
    EXPECT_EQ(format_number("DATE", 1e9, 9, 0).field, "*********");
    EXPECT_EQ(format_number("DATETIME", 1e18, 16, 0).field, std::string(16, '*'));
    // Converting 1e300 to an integer type is undefined in C++, so the range has to be tested while
    // the value is still a double.
    EXPECT_EQ(format_number("TIME", 1e300, 8, 0).field, "********");
    EXPECT_EQ(format_number("WEEKDATE", -1e9, 10, 0).field, std::string(10, '*'));
}

}  // namespace
}  // namespace qor::funcs::testing
