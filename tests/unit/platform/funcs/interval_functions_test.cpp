/*
 * Checks INTCK, which counts intervals between two dates or datetimes, and INTNX, which moves a
 * date or datetime by a number of intervals. Plain interval names work on day numbers, while the
 * DT names and HOUR, MINUTE and SECOND work on seconds. Each row is turned into an argument list
 * for call, whose result separates a refusal of the call itself from a status set by the routine.
 * The last test covers bad values, missing values and wrong argument lists.
 */
#include <gtest/gtest.h>

#include "funcs/calendar.h"
#include "funcs/missing.h"
#include "qorhost/status.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

using S = std::string;

double d(int64_t y, int m, int day) {
    return static_cast<double>(days_from_civil(y, m, day));
}
// Builds a datetime in seconds from the day number. Thus 23:00 on one day and 01:00 on the next
// differ by 7200, which the HOUR row counts as 2.
double dt(int64_t y, int m, int day, int h, int mi = 0, int s = 0) {
    return d(y, m, day) * 86400 + h * 3600 + mi * 60 + s;
}

// By default the count is of interval starts crossed, not of elapsed length: 31 January to 1
// February gives 1, and going back from 1 March to 31 January gives -2. The continuous method
// counts completed intervals from the start date instead. Multiplied intervals have fixed blocks:
// DAY7 from 0 to 13 crosses only day 7, as the blocks begin at day 0.
TEST(Intck, CountsBoundaries) {
    struct Case {
        const char *interval;
        double from, to;
        const char *method;  // null: default
        double expected;
    } cases[] = {
        {"MONTH", d(2020, 1, 31), d(2020, 2, 1), nullptr, 1},
        {"month", d(2020, 1, 31), d(2020, 2, 1), "C", 0},
        {"MONTH", d(2020, 1, 31), d(2020, 2, 29), "continuous", 1},  // day 31 is cut to the 29th
        {"MONTH", d(2020, 1, 31), d(2020, 3, 1), "C", 1},
        {"MONTH", d(2020, 3, 1), d(2020, 1, 31), nullptr, -2},
        {"YEAR", d(2019, 12, 31), d(2020, 1, 1), nullptr, 1},
        {"YEAR", d(2020, 1, 1), d(2020, 12, 31), "C", 0},
        {"YEAR", d(2020, 1, 1), d(2021, 1, 1), "C", 1},
        {"WEEK", d(2020, 2, 29), d(2020, 3, 1), nullptr, 1},  // Saturday to Sunday
        {"WEEK", d(2020, 3, 1), d(2020, 3, 7), nullptr, 0},   // Sunday to Saturday
        {"DAY", 0, 10, nullptr, 10},
        {"DAY", 10, -5, nullptr, -15},
        {"QTR", d(2020, 3, 15), d(2020, 4, 1), nullptr, 1},
        {"SEMIYEAR", d(2020, 6, 30), d(2020, 7, 1), nullptr, 1},
        {"MONTH3", d(2020, 1, 15), d(2020, 4, 1), nullptr, 1},
        {"MONTH3", d(2020, 1, 15), d(2020, 3, 31), nullptr, 0},
        {"DAY7", 0, 13, nullptr, 1},
        {"DTDAY", dt(2020, 1, 1, 23), dt(2020, 1, 2, 1), nullptr, 1},
        {"DTMONTH", dt(2020, 1, 31, 12), dt(2020, 2, 1, 0), nullptr, 1},
        {"HOUR", 3599, 3600, nullptr, 1},
        {"MINUTE", 0, 3600, nullptr, 60},
        {"SECOND", 0.5, 2.25, nullptr, 2},
        {"HOUR", dt(2020, 1, 1, 23), dt(2020, 1, 2, 1), nullptr, 2},
    };
    for (const auto &c : cases) {
        std::vector<Value> args{S(c.interval), c.from, c.to};
        // The optional argument is left out when null, so these rows exercise the routine's own
        // default instead of an explicit method.
        if (c.method) args.emplace_back(S(c.method));
        CallResult r = call("INTCK", args);
        // A refused call has no result worth comparing, so the test stops.
        ASSERT_EQ(r.refusal, Refusal::none);
        EXPECT_EQ(r.number, c.expected) << c.interval << " " << (c.method ? c.method : "");
        EXPECT_EQ(r.status, QOR_OK);
    }
}

// The start is first taken back to the beginning of its interval, then moved, then aligned. HOUR
// from 5415 goes to 3600 and on to 7200. SAME keeps the day where the target month has it and
// otherwise cuts it to the last day, so 31 January plus 13 months is 28 February 2021; for
// datetimes it keeps the time of day too.
TEST(Intnx, StepsAndAligns) {
    struct Case {
        const char *interval;
        double start, n;
        const char *alignment;
        double expected;
    } cases[] = {
        {"MONTH", d(2020, 1, 15), 1, nullptr, d(2020, 2, 1)},
        {"MONTH", d(2020, 1, 15), 1, "E", d(2020, 2, 29)},
        {"MONTH", d(2020, 1, 15), 1, "middle", d(2020, 2, 15)},
        {"MONTH", d(2020, 1, 31), 1, "SAME", d(2020, 2, 29)},
        {"MONTH", d(2020, 1, 31), 13, "S", d(2021, 2, 28)},
        {"MONTH", d(2020, 3, 10), -3, nullptr, d(2019, 12, 1)},
        {"YEAR", d(2020, 6, 6), -1, nullptr, d(2019, 1, 1)},
        {"YEAR", d(2020, 2, 29), 1, "same", d(2021, 2, 28)},
        {"QTR", d(2020, 2, 15), 1, "END", d(2020, 6, 30)},
        {"SEMIYEAR", d(2020, 8, 1), 0, nullptr, d(2020, 7, 1)},
        {"WEEK", d(2020, 3, 4), 0, nullptr, d(2020, 3, 1)},  // back to Sunday
        {"WEEK", d(2020, 3, 4), 1, "E", d(2020, 3, 14)},     // the next Saturday
        {"DAY", 100, -100, nullptr, 0},
        {"DTMONTH", dt(2020, 1, 15, 10), 1, nullptr, dt(2020, 2, 1, 0)},
        {"DTDAY", dt(2020, 1, 15, 10), 0, "E", dt(2020, 1, 15, 23, 59, 59)},
        {"DTMONTH", dt(2020, 1, 31, 10, 30), 1, "S", dt(2020, 2, 29, 10, 30)},
        {"HOUR", 5415, 1, nullptr, 7200},
        {"MINUTE", 5415, 0, "E", 5459},
    };
    // A step of 0 is useful on its own: it only aligns, as MINUTE with E takes 5415 to 5459, the
    // last second of its minute.
    for (const auto &c : cases) {
        std::vector<Value> args{S(c.interval), c.start, c.n};
        if (c.alignment) args.emplace_back(S(c.alignment));
        CallResult r = call("INTNX", args);
        ASSERT_EQ(r.refusal, Refusal::none);
        EXPECT_EQ(r.number, c.expected) << c.interval << " " << (c.alignment ? c.alignment : "");
    }
}

// The invalid rows have acceptable argument counts and types but bad values: an unknown interval,
// a zero multiplier, an unknown method or alignment, or dates out of range. They give missing with
// a status, not a refusal.
TEST(Intervals, RefusalsAndMissingValues) {
    const double M = missing();
    struct Case {
        const char *name;
        std::vector<Value> args;
    } invalid[] = {
        {"INTCK", {S("FORTNIGHT"), 0.0, 1.0}},
        {"INTCK", {S("MONTH0"), 0.0, 1.0}},
        {"INTCK", {S(""), 0.0, 1.0}},
        {"INTCK", {S("MONTH"), 0.0, 1.0, S("X")}},
        {"INTNX", {S("MONTH"), 0.0, 1.0, S("SIDEWAYS")}},
        {"INTNX", {S("DAY"), d(20000, 12, 31), 10.0}},
        {"INTNX", {S("YEAR"), 0.0, 1e9}},
        {"INTCK", {S("DAY"), 1e300, 0.0}},
    };
    for (const auto &c : invalid) {
        CallResult r = call(c.name, c.args);
        EXPECT_TRUE(same_bits(r.number, M)) << c.name;
        EXPECT_EQ(r.status, QOR_INVALID_ARGUMENT_VALUE) << c.name;
    }
    // A special missing argument comes back unchanged, so its letter is not lost, while a nil
    // argument becomes the ordinary missing value.
    EXPECT_TRUE(same_bits(call("INTCK", {S("DAY"), special_missing('A'), 1.0}).number,
                          special_missing('A')));
    EXPECT_TRUE(same_bits(call("INTNX", {S("DAY"), 1.0, Nil{}}).number, M));
    EXPECT_EQ(call("INTCK", {S("DAY"), 1.0}).refusal, Refusal::wrong_count);
    // The interval must be text, so a number in the first place is refused on its type.
    EXPECT_EQ(call("INTCK", {1.0, 1.0, 2.0}).refusal, Refusal::expecting_string);
}

}  // namespace
}  // namespace qor::funcs::testing
