/*
 * Turns the text of one delimited field into a number or a date. Each reader checks the whole text
 * against a fixed pattern and gives a value only when all of it fits, so a caller can tell values
 * from ordinary text. A date is recognised by its length and the places of its separators, digits
 * or month name, checked against the calendar and then turned into a day number.
 */
#include "procs/delimited_values.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string>

namespace qor::procs {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Days from 1 January 1960 to a civil date (proleptic Gregorian).
long days_from_civil(long y, unsigned m, unsigned d) {
    // The year is counted from March, so a leap day is the last day of its year. For 1 January
    // 1960, y becomes 1959, doy is 306, doe is 131427 and the sum before the last shift is -3653;
    // adding 3653 gives day 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468 + 3653;  // 1970 -> 1960
}

bool valid_day(long y, unsigned m, unsigned d) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked here, before it is used as an index into kDays.
    if (y < 1582 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool digits(std::string_view s, size_t at, size_t n, long &out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<double> read_number(std::string_view text) {
    std::string_view s = trim(text);
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t int_digits = 0, frac_digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++int_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++frac_digits;
    }
    // Lets 1. and .5 through but not a lone point or sign.
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t e = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++e;
        if (e == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // The checks above keep out words such as inf and hexadecimal text, which strtod would accept.
    // The copy gives it a terminating null, which a string_view need not have. s is not empty
    // here, as at least one digit was counted.
    std::string copy(s[0] == '+' ? s.substr(1) : s);
    double value = std::strtod(copy.c_str(), nullptr);
    return value;
}

DateForm read_date(std::string_view text, double &day) {
    static const char *kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::string_view s = trim(text);
    long y, m, d;
    DateForm form = DateForm::none;
    if (s.size() == 10 && s[4] == '-' && s[7] == '-' && digits(s, 0, 4, y) && digits(s, 5, 2, m) &&
        digits(s, 8, 2, d)) {
        form = DateForm::iso;
    } else if (s.size() == 10 && s[2] == '/' && s[5] == '/' && digits(s, 0, 2, m) &&
               digits(s, 3, 2, d) && digits(s, 6, 4, y)) {
        form = DateForm::month_first;
    } else if (s.size() == 9 && digits(s, 0, 2, d) && digits(s, 5, 4, y)) {
        for (long i = 0; i < 12; ++i) {
            bool same = true;
            for (int k = 0; k < 3; ++k)
                if (std::toupper(static_cast<unsigned char>(s[2 + k])) != kMonths[i][k])
                    same = false;
            if (same) {
                m = i + 1;
                form = DateForm::day_month_name;
            }
        }
    }
    // y, m and d hold a full date only when a form was found, so the test for none must come
    // first. 31FEB2024 fits the day_month_name pattern but fails valid_day, and `day` is left
    // unchanged.
    if (form == DateForm::none || !valid_day(y, static_cast<unsigned>(m), static_cast<unsigned>(d)))
        return DateForm::none;
    day =
        static_cast<double>(days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)));
    return form;
}

const char *date_format_name(DateForm form) {
    switch (form) {
        case DateForm::iso:
            return "YYMMDD";
        case DateForm::month_first:
            return "MMDDYY";
        case DateForm::day_month_name:
            return "DATE";
        case DateForm::none:
            break;
    }
    return "";
}

int date_format_width(DateForm form) {
    return form == DateForm::day_month_name ? 9 : 10;
}

}  // namespace qor::procs
