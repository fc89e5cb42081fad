/*
 * Checks the date and time routines against the C library's local time, and the day count against
 * the calendar functions. A try that crosses midnight is dropped and made again, three tries at
 * the most.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "funcs/calendar.h"
#include "system/system_routines.h"

namespace {

const qor_system_routines &routines() {
    return *qor::system::system_routines();
}

// localtime_r fills the caller's own struct, so an earlier reading is not overwritten by a later
// one, as it could be with localtime's shared buffer.
std::tm local_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

// Each reading is bracketed by the C library's clock; should midnight fall
// between the two readings, the reading is taken again.
TEST(Clock, DatePartsAreTodaysYearMonthAndDay) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::tm before = local_now();
        int32_t year = 0, month = 0, day = 0;
        routines().date_parts(&year, &month, &day);
        double today = routines().today();
        std::tm after = local_now();
        if (before.tm_mday != after.tm_mday) continue;
        // tm_year counts from 1900 and tm_mon from 0, so December 2024 arrives as 124 and 11.
        EXPECT_EQ(year, before.tm_year + 1900);
        EXPECT_EQ(month, before.tm_mon + 1);
        EXPECT_EQ(day, before.tm_mday);
        EXPECT_EQ(today, qor::funcs::days_from_civil(year, month, day));
        EXPECT_EQ(qor::funcs::civil_from_days(static_cast<int64_t>(today)).day, day);
        return;
    }
    FAIL() << "the date changed during every attempt";
}

TEST(Clock, TimeIsWholeSecondsSinceLocalMidnight) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::tm before = local_now();
        int64_t seconds = routines().time_value();
        std::tm after = local_now();
        // Both bounds are seconds of the day, 01:01:01 being 3661. The count restarts at midnight,
        // so an upper bound below the lower one means a new day.
        int64_t low = before.tm_hour * 3600 + before.tm_min * 60 + before.tm_sec;
        int64_t high = after.tm_hour * 3600 + after.tm_min * 60 + after.tm_sec;
        if (high < low) continue;  // midnight passed
        EXPECT_GE(seconds, low);
        EXPECT_LE(seconds, high);
        EXPECT_LT(seconds, 86400);
        return;
    }
    FAIL() << "midnight passed during every attempt";
}

// Month starts at 0, outside the accepted range, so the test also proves that it is filled in
// between two null places.
TEST(Clock, NullPlacesAreLeftAlone) {
    int32_t month = 0;
    routines().date_parts(nullptr, &month, nullptr);
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
}
