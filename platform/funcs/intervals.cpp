/*
 * Counts and steps calendar and clock intervals by turning values into whole-number indexes.
 * base_index maps a value to its single unit, dividing by the multiple gives its group, and
 * group_start maps a group back to a value. interval_count subtracts two groups; interval_advance
 * adds to one and then picks a point inside the target. Indexes are divided rounding down, so
 * values below 0 land in the right unit. The multiple is a divisor and must not be 0.
 */
#include "funcs/intervals.h"

#include <algorithm>
#include <cmath>

#include "funcs/arguments.h"
#include "funcs/calendar.h"

namespace qor::funcs {

namespace {

// C++ division rounds toward zero: -1 / 12 is 0. Here the remainder is not 0 and the signs differ,
// so 1 comes off and the result is -1. Without that, the units on both sides of 0 would share an
// index.
int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool is_clock(IntervalUnit u) {
    return u == IntervalUnit::hour || u == IntervalUnit::minute || u == IntervalUnit::second;
}

int64_t clock_seconds(IntervalUnit u) {
    return u == IntervalUnit::hour ? 3600 : u == IntervalUnit::minute ? 60 : 1;
}

// Months in one interval of a month-based unit; 0 for the others.
int64_t months_per(IntervalUnit u) {
    switch (u) {
        case IntervalUnit::month:
            return 1;
        case IntervalUnit::qtr:
            return 3;
        case IntervalUnit::semiyear:
            return 6;
        case IntervalUnit::year:
            return 12;
        default:
            return 0;
    }
}

// The day of a value (dates as they are, datetimes by their date part).
bool day_of_value(const Interval &iv, double value, int64_t &days) {
    double d = iv.datetime ? std::floor(value / kSecondsPerDay) : std::floor(value);
    // Checked while the value is still a double, before the cast to int64_t.
    if (!date_in_range(d)) return false;
    days = static_cast<int64_t>(d);
    return true;
}

// Index of the single unit (multiple 1) that holds the value.
bool base_index(const Interval &iv, double value, int64_t &index) {
    if (!std::isfinite(value)) return false;
    if (is_clock(iv.unit)) {
        // Keeps the cast below within int64_t.
        if (std::fabs(value) > 1e15) return false;
        index = floor_div(static_cast<int64_t>(std::floor(value)), clock_seconds(iv.unit));
        return true;
    }
    int64_t days = 0;
    if (!day_of_value(iv, value, days)) return false;
    // Day -5 opens week 0, since (-5 + 5) / 7 is 0, and day 2 opens week 1. base_start undoes this
    // with index * 7 - 5, so the two must change together.
    if (iv.unit == IntervalUnit::day)
        index = days;
    else if (iv.unit == IntervalUnit::week)
        index = floor_div(days + 5, 7);  // weeks start on Sunday
    else {
        CivilDate c = civil_from_days(days);
        // Months are counted from January of year 0: March 2024 is 2024 * 12 + 2 = 24290, and its
        // QTR index is 24290 / 3 = 8096.
        index = floor_div(c.year * 12 + c.month - 1, months_per(iv.unit));
    }
    return true;
}

// Start of single unit `index`, in the value's own units.
double base_start(const Interval &iv, int64_t index) {
    if (is_clock(iv.unit)) return static_cast<double>(index * clock_seconds(iv.unit));
    int64_t days = 0;
    if (iv.unit == IntervalUnit::day)
        days = index;
    else if (iv.unit == IntervalUnit::week)
        days = index * 7 - 5;
    else {
        int64_t months = index * months_per(iv.unit);
        // The remainder is 0 to 11 even for negative months, so the month is 1 to 12. Quarter 8096
        // starts at month 24288, which is year 2024 with remainder 0: 1 January.
        days = days_from_civil(floor_div(months, 12),
                               static_cast<int>(months - floor_div(months, 12) * 12) + 1, 1);
    }
    return iv.datetime ? static_cast<double>(days) * kSecondsPerDay : static_cast<double>(days);
}

// Groups are counted from index 0, not from the value at hand, so MONTH2 pairs January with
// February whatever the start.
double group_start(const Interval &iv, int64_t group) {
    return base_start(iv, group * iv.multiple);
}

bool in_range(const Interval &iv, double value) {
    if (is_clock(iv.unit)) return std::isfinite(value);
    return date_in_range(iv.datetime ? std::floor(value / kSecondsPerDay) : value);
}

// The value `n` groups on that keeps its offset within its group:
// same day of the month (cut to the month's length) for month-based units.
bool same_offset(const Interval &iv, double start, int64_t group_from, int64_t group_to,
                 double &result) {
    // Groups of days, weeks or clock units have equal lengths, so the distance from the group's
    // start carries over unchanged.
    if (!months_per(iv.unit)) {
        result = group_start(iv, group_to) + (start - group_start(iv, group_from));
        return true;
    }
    int64_t days = 0;
    if (!day_of_value(iv, start, days)) return false;
    CivilDate c = civil_from_days(days);
    int64_t month_index = c.year * 12 + c.month - 1;
    // The month's place within its group. February 2024 (24289) has offset 1 in quarter 8096; one
    // quarter on, 8097 * 3 + 1 = 24292 is May 2024.
    int64_t offset = month_index - group_from * iv.multiple * months_per(iv.unit);
    int64_t target = group_to * iv.multiple * months_per(iv.unit) + offset;
    int64_t year = floor_div(target, 12);
    int month = static_cast<int>(target - year * 12) + 1;
    // 31 January moved one month on becomes 28 or 29 February.
    int day = std::min(c.day, days_in_month(year, month));
    double date = static_cast<double>(days_from_civil(year, month, day));
    // A datetime keeps its time of day; a date comes back as a whole day.
    result = iv.datetime
                 ? date * kSecondsPerDay + (start - static_cast<double>(days) * kSecondsPerDay)
                 : date;
    return true;
}

}  // namespace

bool parse_interval(std::string_view text, Interval &iv) {
    text = trim(text);
    char upper[16];
    size_t n = 0;
    // The name stops at the first digit or after 16 characters. What follows must be digits only,
    // so a longer name fails in the loop below instead of being cut short.
    while (n < text.size() && n < sizeof upper && !(text[n] >= '0' && text[n] <= '9'))
        upper[n] = ascii_upper(text[n]), ++n;
    std::string_view name(upper, n);
    std::string_view digits = text.substr(n);
    iv = Interval{};
    if (!digits.empty()) {
        int64_t m = 0;
        for (char c : digits) {
            // Testing m before it is multiplied keeps it at or below 1000009, so a long run of
            // digits cannot overflow.
            if (c < '0' || c > '9' || m > 100000) return false;
            m = m * 10 + (c - '0');
        }
        if (m < 1) return false;
        iv.multiple = m;
    }
    if (name.size() > 2 && name.substr(0, 2) == "DT") {
        iv.datetime = true;
        name.remove_prefix(2);
    }
    static const struct {
        const char *name;
        IntervalUnit unit;
    } names[] = {
        {"DAY", IntervalUnit::day},           {"WEEK", IntervalUnit::week},
        {"MONTH", IntervalUnit::month},       {"QTR", IntervalUnit::qtr},
        {"SEMIYEAR", IntervalUnit::semiyear}, {"YEAR", IntervalUnit::year},
        {"HOUR", IntervalUnit::hour},         {"MINUTE", IntervalUnit::minute},
        {"SECOND", IntervalUnit::second},
    };
    for (const auto &entry : names)
        if (name == entry.name) {
            iv.unit = entry.unit;
            if (is_clock(iv.unit)) iv.datetime = false;  // clock units take seconds either way
            return true;
        }
    return false;
}

// Takes a full word or its first letter, in either case. Other short forms such as "BEG" are
// refused and leave `alignment` as it was.
bool parse_alignment(std::string_view text, Alignment &alignment) {
    char upper[16];
    text = trim(text);
    if (text.empty() || text.size() > sizeof upper) return false;
    for (size_t i = 0; i < text.size(); ++i) upper[i] = ascii_upper(text[i]);
    std::string_view t(upper, text.size());
    if (t == "B" || t == "BEGINNING")
        alignment = Alignment::beginning;
    else if (t == "M" || t == "MIDDLE")
        alignment = Alignment::middle;
    else if (t == "E" || t == "END")
        alignment = Alignment::end;
    else if (t == "S" || t == "SAME" || t == "SAMEDAY")
        alignment = Alignment::same;
    else
        return false;
    return true;
}

bool interval_count(const Interval &iv, double from, double to, bool continuous, double &count) {
    int64_t a = 0, b = 0;
    if (!base_index(iv, from, a) || !base_index(iv, to, b)) return false;
    // Counts the group boundaries between the two values: 31 January to 1 February is 1 month.
    // Going backwards gives a negative count.
    int64_t n = floor_div(b, iv.multiple) - floor_div(a, iv.multiple);
    if (continuous) {
        // Whole intervals measured from `from`, not from interval boundaries.
        int64_t ga = floor_div(a, iv.multiple);
        double landed = 0;
        if (!same_offset(iv, from, ga, ga + n, landed)) return false;
        // `landed` is in the same group as `to`, so the count is at most one too far from zero.
        // From 31 January to 1 February n is 1, but one month on lands at the end of February,
        // past `to`, and n drops to 0.
        if (n > 0 && landed > to) --n;
        if (n < 0 && landed < to) ++n;
    }
    count = static_cast<double>(n);
    return true;
}

bool interval_advance(const Interval &iv, double start, int64_t n, Alignment alignment,
                      double &result) {
    int64_t index = 0;
    if (!base_index(iv, start, index)) return false;
    int64_t from = floor_div(index, iv.multiple);
    // fn_intnx holds n to ten million either way, which keeps the products of group, multiple and
    // unit length inside int64_t.
    int64_t to = from + n;
    double begin = group_start(iv, to);
    double end = group_start(iv, to + 1) - 1;  // the last day, or the last second
    switch (alignment) {
        case Alignment::beginning:
            result = begin;
            break;
        case Alignment::end:
            result = end;
            break;
        case Alignment::middle:
            // In a 31-day month `end` is begin + 30, so the middle is begin + 15, the 16th.
            result = std::floor((begin + end) / 2);
            break;
        case Alignment::same:
            if (!same_offset(iv, start, from, to, result)) return false;
            break;
    }
    // The chosen result is tested, not only the start: a valid start can step out of the
    // calendar's range.
    return in_range(iv, result);
}

}  // namespace qor::funcs
