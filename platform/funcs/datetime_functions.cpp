// Dates and times: the clock (TODAY, DATE, DATETIME, TIME), building
// values (MDY, HMS, DHMS), and taking them apart (YEAR, MONTH, DAY,
// WEEKDAY, QTR, DATEPART, TIMEPART, HOUR, MINUTE, SECOND).

#include <cmath>

#include "funcs/arguments.h"
#include "funcs/calendar.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

// Computes dates as day counts, and times and datetimes as seconds, from the clock or from numeric
// arguments, and takes such values apart again. Functions with several arguments read them through
// Arguments, while the part functions receive a single double directly. Missing input comes back
// as the result, and unusable input goes to put_invalid. The two part templates make these checks
// once, so the small functions plugged into them see only finite values within range.
qor_status fn_today(const void *, void *out) {
    return put_number(out, static_cast<double>(today()));
}
qor_status fn_time(const void *, void *out) {
    return put_number(out, seconds_since_midnight_now());
}
qor_status fn_datetime(const void *, void *out) {
    return put_number(out,
                      static_cast<double>(today()) * kSecondsPerDay + seconds_since_midnight_now());
}

// Hands back the leftmost missing argument itself rather than a fresh missing value, so callers
// return what they were given. The output is left unset when nothing is missing.
bool any_missing(const Arguments &a, double &value) {
    for (int i = 0; i < a.count(); ++i)
        if (is_missing(a.number(i))) {
            value = a.number(i);
            return true;
        }
    return false;
}

// MDY(month, day, year); a two-digit year is read with the year cutoff.
qor_status fn_mdy(const void *in, void *out) {
    Arguments a(in);
    double m;
    if (any_missing(a, m)) return put_number(out, m);
    double month = a.number(0), day = a.number(1), year = a.number(2);
    // Fractions are refused, not cut off. The loose size limits only make the integer casts below
    // well defined; a month of 50 passes here and is left to valid_date.
    if (month != std::trunc(month) || day != std::trunc(day) || year != std::trunc(year) ||
        std::fabs(year) > 1e6 || std::fabs(month) > 100 || std::fabs(day) > 100)
        return put_invalid(out);
    int64_t y = static_cast<int64_t>(year);
    // Expanded before validation, because whether 29 February exists depends on the full year.
    // Negative years are left as they are.
    if (y >= 0 && y < 100) y = expand_two_digit_year(static_cast<int>(y));
    if (!valid_date(y, static_cast<int>(month), static_cast<int>(day))) return put_invalid(out);
    return put_number(out, static_cast<double>(
                               days_from_civil(y, static_cast<int>(month), static_cast<int>(day))));
}

// Calendar parts of a date value (by value: the entry gets the double).
template <int (*part)(const CivilDate &, int64_t)>
qor_status date_part(const void *in, void *out) {
    double value = *static_cast<const double *>(in);
    if (is_missing(value)) return put_number(out, value);
    // Keeps the cast below within range.
    if (!date_in_range(value)) return put_invalid(out);
    // Both the calendar date and the day count are passed on, since the weekday follows from the
    // count alone while the other parts need the date.
    int64_t days = static_cast<int64_t>(std::floor(value));
    return put_number(out, part(civil_from_days(days), days));
}

int year_of(const CivilDate &d, int64_t) {
    return static_cast<int>(d.year);
}
int month_of(const CivilDate &d, int64_t) {
    return d.month;
}
int day_of(const CivilDate &d, int64_t) {
    return d.day;
}
int quarter_of(const CivilDate &d, int64_t) {
    // Integer division groups the months by three: month 3 gives 2 / 3 + 1 = 1 and month 4 gives 3
    // / 3 + 1 = 2.
    return (d.month - 1) / 3 + 1;
}
int weekday_part(const CivilDate &, int64_t days) {
    return weekday_of(days);
}

// HMS(hours, minutes, seconds) and DHMS(date, hours, minutes, seconds).
qor_status fn_hms(const void *in, void *out) {
    Arguments a(in);
    double m;
    if (any_missing(a, m)) return put_number(out, m);
    // The parts are not held to clock ranges, so 1 hour and 90 minutes is 3600 + 5400 = 9000. The
    // finite check catches an overflowing sum.
    double v = a.number(0) * 3600 + a.number(1) * 60 + a.number(2);
    return std::isfinite(v) ? put_number(out, v) : put_invalid(out);
}
qor_status fn_dhms(const void *in, void *out) {
    Arguments a(in);
    double m;
    if (any_missing(a, m)) return put_number(out, m);
    // A fraction of a day in the date is dropped, not turned into hours: date 1.5 with 2 hours
    // gives 86400 + 7200 = 93600.
    double v = std::floor(a.number(0)) * kSecondsPerDay + a.number(1) * 3600 + a.number(2) * 60 +
               a.number(3);
    return std::isfinite(v) ? put_number(out, v) : put_invalid(out);
}

// Parts of a time or datetime value (seconds).
template <double (*part)(double)>
qor_status seconds_part(const void *in, void *out) {
    double value = *static_cast<const double *>(in);
    if (is_missing(value)) return put_number(out, value);
    // Up to this limit a double still holds whole seconds exactly, so the parts split cleanly.
    if (!std::isfinite(value) || std::fabs(value) > 1e15) return put_invalid(out);
    return put_number(out, part(value));
}

double of_day(double s) {
    // Floor, unlike fmod, gives a non-negative time before day 0: -1 becomes 86399, and so hour
    // 23, in step with datepart, which gives day -1.
    return s - std::floor(s / kSecondsPerDay) * kSecondsPerDay;
}
double datepart(double s) {
    return std::floor(s / kSecondsPerDay);
}
double timepart(double s) {
    return of_day(s);
}
double hour_of(double s) {
    return std::floor(of_day(s) / 3600);
}
double minute_of(double s) {
    // For 3725 seconds, removing whole hours leaves 125, and 125 / 60 floors to minute 2.
    return std::floor(std::fmod(of_day(s), 3600) / 60);
}
double second_of(double s) {
    // Not floored, so fractions survive: 3725.5 gives 5.5.
    return std::fmod(of_day(s), 60);
}

constexpr uint32_t kByValue = QOR_FUNC_BY_VALUE;
const uint32_t kNumbers = arg_types({N});

// The by-value flag must agree with how the function reads its input: the date_part and
// seconds_part rows need it, because they take a double straight from the input pointer, and the
// rows built on Arguments go without.
const FunctionDef kDatetimeFunctions[] = {
    {"TODAY", 0, 0, 0, 0, fn_today},
    {"DATE", 0, 0, 0, 0, fn_today},
    {"DATETIME", 0, 0, 0, 0, fn_datetime},
    {"TIME", 0, 0, 0, 0, fn_time},
    {"MDY", 3, 3, 0, kNumbers, fn_mdy},
    {"YEAR", 1, 1, kByValue, kNumbers, date_part<year_of>},
    {"MONTH", 1, 1, kByValue, kNumbers, date_part<month_of>},
    {"DAY", 1, 1, kByValue, kNumbers, date_part<day_of>},
    {"QTR", 1, 1, kByValue, kNumbers, date_part<quarter_of>},
    {"WEEKDAY", 1, 1, kByValue, kNumbers, date_part<weekday_part>},
    {"HMS", 3, 3, 0, kNumbers, fn_hms},
    {"DHMS", 4, 4, 0, kNumbers, fn_dhms},
    {"DATEPART", 1, 1, kByValue, kNumbers, seconds_part<datepart>},
    {"TIMEPART", 1, 1, kByValue, kNumbers, seconds_part<timepart>},
    {"HOUR", 1, 1, kByValue, kNumbers, seconds_part<hour_of>},
    {"MINUTE", 1, 1, kByValue, kNumbers, seconds_part<minute_of>},
    {"SECOND", 1, 1, kByValue, kNumbers, seconds_part<second_of>},
};

}  // namespace

std::span<const FunctionDef> datetime_functions() {
    return kDatetimeFunctions;
}

}  // namespace qor::funcs
