/*
 * Converts between calendar dates and day counts from 1 January 1960, and turns date, time and
 * date-time text into days or seconds. The parsers return nothing for malformed text rather than a
 * partial result. parse_date_text must call valid_civil before days_from_civil, which checks
 * nothing itself; parse_datetime_text combines the other two parsers.
 */
#include "expr/dates.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace qor::expr {

namespace {

constexpr const char *kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Days from 1970-01-01 to 1960-01-01.
constexpr int64_t kEpochShift = 3653;

// Takes digits only, so a sign, a blank or empty text fails; from_chars alone would let a minus
// through. A value too large for int also gives false.
bool read_int(std::string_view text, int &out) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// The character check keeps out signs, exponents and words such as inf, which from_chars would
// accept. A lone dot has no digit and fails; 1.2.3 fails because parsing stops before its second
// dot.
bool read_seconds(std::string_view text, double &out) {
    if (text.empty()) return false;
    bool digit = false;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
        else if (c != '.') return false;
    }
    if (!digit) return false;
    auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

const char *month_abbreviation(int month) {
    return month >= 1 && month <= 12 ? kMonths[month - 1] : "???";
}

// Civil-date arithmetic on the proleptic Gregorian calendar (era based).
int64_t days_from_civil(CivilDate date) {
    // Years are counted from March, so a leap day falls at the end of its year. For 1 January
    // 1960, y is 1959, era 4, yoe 359, doy 306 and doe 131427, giving 584388 + 131427 - 719468 +
    // 3653 = 0.
    int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    // Division truncates toward zero; the offset makes it round down for negative years, keeping
    // yoe within 0..399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t mp = (date.month + 9) % 12;
    int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + kEpochShift;
}

CivilDate civil_from_days(int64_t days) {
    int64_t z = days - kEpochShift + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Removes the leap days already passed in the era, so that dividing by 365 gives whole years.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

bool valid_civil(CivilDate date) {
    if (date.month < 1 || date.month > 12 || date.day < 1) return false;
    static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.day > kDays[date.month - 1]) return false;
    if (date.month == 2 && date.day == 29) {
        int y = date.year;
        bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (!leap) return false;
    }
    return true;
}

std::optional<double> parse_date_text(std::string_view text) {
    // ddMONyy or ddMONyyyy, day of one or two digits.
    size_t day_digits = 0;
    while (day_digits < text.size() && day_digits < 2 &&
           std::isdigit(static_cast<unsigned char>(text[day_digits])))
        ++day_digits;
    // This length test also guarantees that mon has three characters for the indexing below.
    if (day_digits == 0 || text.size() < day_digits + 3 + 2) return std::nullopt;
    int day = 0, year = 0, month = 0;
    if (!read_int(text.substr(0, day_digits), day)) return std::nullopt;
    std::string_view mon = text.substr(day_digits, 3);
    for (int m = 0; m < 12; ++m) {
        bool same = true;
        for (int i = 0; i < 3; ++i)
            if (std::toupper(static_cast<unsigned char>(mon[i])) != kMonths[m][i]) same = false;
        if (same) month = m + 1;
    }
    std::string_view year_text = text.substr(day_digits + 3);
    if (month == 0 || (year_text.size() != 2 && year_text.size() != 4) ||
        !read_int(year_text, year))
        return std::nullopt;
    if (year_text.size() == 2) year += year < 40 ? 2000 : 1900;  // two-digit years: 1940..2039
    CivilDate date{year, month, day};
    if (!valid_civil(date)) return std::nullopt;
    return static_cast<double>(days_from_civil(date));
}

std::optional<double> parse_time_text(std::string_view text) {
    size_t first = text.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    int hours = 0, minutes = 0;
    double seconds = 0;
    if (!read_int(text.substr(0, first), hours)) return std::nullopt;
    std::string_view rest = text.substr(first + 1);
    size_t second = rest.find(':');
    // Without a second colon, substr gets npos and takes all the rest as minutes. Hours have no
    // upper limit: 30:00 gives 108000.
    if (!read_int(rest.substr(0, second), minutes) || minutes > 59) return std::nullopt;
    if (second != std::string_view::npos &&
        (!read_seconds(rest.substr(second + 1), seconds) || seconds >= 60))
        return std::nullopt;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

std::optional<double> parse_datetime_text(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto date = parse_date_text(text.substr(0, colon));
    // The time part needs a colon of its own: 02jan1960:00:01 gives 86460, while 02jan1960:10 is
    // refused.
    auto time = parse_time_text(text.substr(colon + 1));
    if (!date || !time) return std::nullopt;
    return *date * 86400.0 + *time;
}

}  // namespace qor::expr
