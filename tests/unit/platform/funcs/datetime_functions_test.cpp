/*
 * Tests the calendar conversions directly, then the date and time functions by name. The calendar
 * tests pin known day numbers and take each day of a long range to a date and back. The function
 * tests build on the same counts, with day 0 at 1 January 1960 and 86400 seconds in a day. The
 * last test reads the real clock, so it checks relations between results, not fixed values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "funcs/calendar.h"
#include "funcs/missing.h"
#include "qorhost/status.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

const double M = missing();

// Day 0 is a Friday, weekday 6, and day -1 a Thursday, 5. The remainder of a negative number is
// negative or zero in C++, so days before 1960 show whether the weekday calculation allows for it.
TEST(Calendar, EpochAndKnownDays) {
    struct Case {
        int64_t year;
        int month, day;
        int64_t days;
        int weekday;  // 1 Sunday .. 7 Saturday
    } cases[] = {
        {1960, 1, 1, 0, 6},      {1959, 12, 31, -1, 5},    {1960, 12, 31, 365, 7},
        {2000, 1, 1, 14610, 7},  {2020, 2, 29, 21974, 7},  {1582, 10, 15, -137774, 6},
        {1900, 3, 1, -21855, 5}, {2024, 12, 31, 23741, 3}, {1999, 12, 31, 14609, 6},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days) << c.year;
        CivilDate back = civil_from_days(c.days);
        EXPECT_EQ(back.year, c.year);
        EXPECT_EQ(back.month, c.month);
        EXPECT_EQ(back.day, c.day);
        EXPECT_EQ(weekday_of(c.days), c.weekday) << c.year;
    }
}

// The range holds 1800, 1900, 2100 and 2200, which are not leap years, and 2000, which is.
TEST(Calendar, EveryDayOfFourCenturiesRoundTrips) {
    int64_t first = days_from_civil(1800, 1, 1), last = days_from_civil(2200, 12, 31);
    int64_t expected_next = first;
    for (int64_t d = first; d <= last; ++d) {
        CivilDate c = civil_from_days(d);
        // A fatal check stops at the first bad day instead of reporting up to 146462 of them.
        ASSERT_TRUE(valid_date(c.year, c.month, c.day)) << d;
        ASSERT_EQ(days_from_civil(c.year, c.month, c.day), expected_next++) << d;
    }
    EXPECT_FALSE(valid_date(1900, 2, 29));
    EXPECT_TRUE(valid_date(2000, 2, 29));
    EXPECT_FALSE(valid_date(2021, 4, 31));
    // The month and day are ordinary, so it is the year that is refused: there is a lower bound.
    EXPECT_FALSE(valid_date(1500, 1, 1));
}

// Two-digit years fall in 1940 to 2039, so 39 means 2039 and 40 means 1940. Datetimes split
// downwards: -1 is day -1 plus 86399 seconds, which keeps the time part from being negative.
TEST(DatetimeFunctions, BuildingAndTakingApart) {
    struct Case {
        const char *name;
        std::vector<Value> args;
        double expected;
    } cases[] = {
        {"MDY", {2.0, 29.0, 2020.0}, 21974},
        {"MDY", {1.0, 1.0, 60.0}, 0},
        {"MDY", {1.0, 1.0, 39.0}, static_cast<double>(days_from_civil(2039, 1, 1))},
        {"MDY", {1.0, 1.0, 40.0}, static_cast<double>(days_from_civil(1940, 1, 1))},
        {"YEAR", {21974.0}, 2020},
        {"MONTH", {21974.0}, 2},
        {"DAY", {21974.0}, 29},
        {"QTR", {21974.0}, 1},
        {"QTR", {365.0}, 4},
        {"WEEKDAY", {0.0}, 6},
        {"YEAR", {-1.0}, 1959},
        {"DAY", {0.75}, 1},
        {"HMS", {1.0, 30.0, 15.0}, 5415},
        {"DHMS", {1.0, 2.0, 0.0, 1.0}, 86400 + 7201},
        {"DATEPART", {86400.0 * 3 + 5}, 3},
        {"TIMEPART", {86400.0 * 3 + 5}, 5},
        {"DATEPART", {-1.0}, -1},
        {"TIMEPART", {-1.0}, 86399},
        {"HOUR", {5415.0}, 1},
        {"MINUTE", {5415.0}, 30},
        {"SECOND", {5415.5}, 15.5},
        {"HOUR", {86400.0 * 10 + 7200}, 2},
    };
    for (const auto &c : cases) {
        CallResult r = call(c.name, c.args);
        ASSERT_EQ(r.refusal, Refusal::none) << c.name;
        EXPECT_DOUBLE_EQ(r.number, c.expected) << c.name;
    }
}

TEST(DatetimeFunctions, InvalidDatesAndMissingValues) {
    // The rows are a day past the month's end, a month past 12, a month with a fraction and a year
    // that is too early.
    for (auto args : std::vector<std::vector<Value>>{
             {2.0, 30.0, 2020.0}, {13.0, 1.0, 2020.0}, {1.5, 1.0, 2020.0}, {1.0, 1.0, 1000.0}}) {
        CallResult r = call("MDY", args);
        EXPECT_TRUE(same_bits(r.number, M));
        EXPECT_EQ(r.status, QOR_INVALID_ARGUMENT_VALUE);
    }
    EXPECT_EQ(call("YEAR", {1e12}).status, QOR_INVALID_ARGUMENT_VALUE);
    // A special missing argument reaches the result with its letter intact, and same_bits tells it
    // from the plain missing value.
    EXPECT_TRUE(
        same_bits(call("MDY", {1.0, special_missing('Z'), 2020.0}).number, special_missing('Z')));
    EXPECT_TRUE(same_bits(call("HOUR", {M}).number, M));
    EXPECT_TRUE(same_bits(call("YEAR", {Nil{}}).number, M));
}

TEST(DatetimeFunctions, TheClockAgreesWithItself) {
    double today = number_of("TODAY", {});
    EXPECT_EQ(number_of("DATE", {}), today);
    double now = number_of("DATETIME", {});
    // The datetime's date is today (or the next day if midnight passed between the calls).
    double date_of_now = std::floor(now / 86400);
    // Since today was read first, the datetime can only be level with it or later.
    EXPECT_TRUE(date_of_now == today || date_of_now == today + 1);
    double time = number_of("TIME", {});
    EXPECT_GE(time, 0);
    EXPECT_LT(time, 86400);
    EXPECT_EQ(call("TODAY", {1.0}).refusal, Refusal::wrong_count);
}

}  // namespace
}  // namespace qor::funcs::testing
