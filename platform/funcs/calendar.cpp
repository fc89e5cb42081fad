/*
 * Converts between calendar dates and day numbers counted from 1 January 1960. days_from_civil and
 * civil_from_days undo each other for valid dates, both working in 400-year eras of 146097 days;
 * date_in_range and today build on the first. Dates must be checked beforehand, since the
 * conversions do not validate.
 */
#include "funcs/calendar.h"

#include <sys/time.h>
#include <cmath>
#include <ctime>

namespace qor::funcs {

namespace {

// Days from 0000-03-01 to 1960-01-01 in the era arithmetic below.
constexpr int64_t kEpochShift = 715815;

// Rounds down where C++ division truncates, so negative years and days keep a non-negative
// remainder within their era: -1 over 400 gives -1, not 0.
int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

const char *const kMonthNames[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};
const char *const kWeekdayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

bool leap_year(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int64_t year, int month) {
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && leap_year(year) ? 29 : lengths[month - 1];
}

bool valid_date(int64_t year, int month, int day) {
    return year >= kFirstYear && year <= kLastYear && month >= 1 && month <= 12 && day >= 1 &&
           day <= days_in_month(year, month);
}

// Years start in March so that the leap day is the last day of a year.
int64_t days_from_civil(int64_t year, int month, int day) {
    int64_t y = month <= 2 ? year - 1 : year;
    int64_t era = floor_div(y, 400);
    int64_t year_of_era = y - era * 400;
    int64_t month_index = month > 2 ? month - 3 : month + 9;
    // Counted from March, five months span 153 days, so this division yields the days before a
    // month: April, index 1, gives 155 / 5 = 31.
    int64_t day_of_year = (153 * month_index + 2) / 5 + day - 1;
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - kEpochShift;
}

CivilDate civil_from_days(int64_t days) {
    int64_t z = days + kEpochShift;
    int64_t era = floor_div(z, 146097);
    int64_t day_of_era = z - era * 146097;
    // Takes out leap days before dividing by 365. On the era's last day, 146096 - 100 + 4 - 1 =
    // 145999 gives year 399; without the final term it would be 400.
    int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int64_t month_index = (5 * day_of_year + 2) / 153;
    int day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
    int month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
    int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

int weekday_of(int64_t days) {
    // 1 January 1960 was a Friday (6).
    int64_t w = (days + 5) % 7;
    // The remainder takes the sign of a negative day: day -6 gives -1, then 6, and returns 7,
    // Saturday.
    if (w < 0) w += 7;
    return static_cast<int>(w) + 1;
}

bool date_in_range(double days) {
    static const double first = static_cast<double>(days_from_civil(kFirstYear, 1, 1));
    static const double last = static_cast<double>(days_from_civil(kLastYear, 12, 31));
    // The upper bound is last + 1, exclusive, so a fractional value within the last day still
    // passes.
    return std::isfinite(days) && days >= first && days < last + 1;
}

int64_t expand_two_digit_year(int yy) {
    int century = kYearCutoff / 100 * 100;
    int year = century + yy;
    // With the cutoff at 1940, 39 becomes 2039 while 40 stays 1940.
    if (year < kYearCutoff) year += 100;
    return year;
}

int64_t today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

double seconds_since_midnight_now() {
    // A single clock reading supplies both seconds and microseconds, so the two cannot straddle a
    // second boundary.
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::time_t now = tv.tv_sec;
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + tv.tv_usec / 1e6;
}

}  // namespace qor::funcs
