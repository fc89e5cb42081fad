// Dates as the host counts them: days since 1 January 1960, times of day
// and date-times in seconds (date-times since midnight, 1 January 1960).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qor::expr {

struct CivilDate {
    int year;
    int month;  // 1..12
    int day;    // 1..31
};

int64_t days_from_civil(CivilDate date);
CivilDate civil_from_days(int64_t days);
bool valid_civil(CivilDate date);

// "01jan2020" (year of 2 or 4 digits) to days; nothing when not a date.
std::optional<double> parse_date_text(std::string_view text);
// "10:30" or "10:30:15.5" to seconds.
std::optional<double> parse_time_text(std::string_view text);
// "01jan2020:10:30:00" to seconds.
std::optional<double> parse_datetime_text(std::string_view text);

// Month abbreviation "JAN".."DEC" for month 1..12.
const char *month_abbreviation(int month);

// Seconds since 1 January 1960 for a Unix time.
inline double datetime_from_unix(double unix_seconds) { return unix_seconds + 315619200.0; }

}  // namespace qor::expr
