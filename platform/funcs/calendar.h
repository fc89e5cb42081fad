// Calendar arithmetic on the host's date values: proleptic Gregorian days
// counted from 1 January 1960 (day 0); datetimes are seconds from midnight
// of that day.
#pragma once

#include <cstdint>

namespace qor::funcs {

inline constexpr double kSecondsPerDay = 86400.0;

struct CivilDate {
    int64_t year;
    int month;  // 1..12
    int day;    // 1..31
};

// Day number of a calendar date (the date need not be valid: months and
// days out of range are not normalised; check with valid_date first).
int64_t days_from_civil(int64_t year, int month, int day);
CivilDate civil_from_days(int64_t days);
bool valid_date(int64_t year, int month, int day);
int days_in_month(int64_t year, int month);
bool leap_year(int64_t year);
// 1 Sunday .. 7 Saturday.
int weekday_of(int64_t days);

// Date values the library accepts: years 1582 to 20000.
bool date_in_range(double days);
inline constexpr int64_t kFirstYear = 1582;
inline constexpr int64_t kLastYear = 20000;

// Two-digit years yy are read as the year in kYearCutoff .. kYearCutoff+99.
inline constexpr int kYearCutoff = 1940;
int64_t expand_two_digit_year(int yy);

extern const char *const kMonthNames[12];   // "January" ...
extern const char *const kWeekdayNames[7];  // "Sunday" ...

// Today's date and the local time of day, from the system clock.
int64_t today();
double seconds_since_midnight_now();

}  // namespace qor::funcs
