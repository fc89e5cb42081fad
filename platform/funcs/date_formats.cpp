// Date, time and datetime formats: DATE, DATETIME, TIME, MMDDYY, DDMMYY,
// YYMMDD, WEEKDATE, WORDDATE, MONYY, YEAR, HHMM.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "funcs/calendar.h"
#include "funcs/field.h"
#include "funcs/missing.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

// Turns day counts and counts of seconds into text for a field of a given width. A formatter first
// deals with missing and out-of-range values, which fill the field at once, then splits the value
// into calendar or clock parts and builds a form chosen by the width in a local buffer. The put
// helper then right-justifies that text into the caller's field. The table at the end ties the
// format names to these functions, which share one signature and keep no state between calls.
const char *const kMonthAbbrev[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The date of a value, or false (and stars) when there is none to show.
bool date_of(double value, int width, char *out, CivilDate &date) {
    // A false return means the field has already been written, so callers must return without
    // touching it again.
    if (is_missing(value)) {
        missing_field(value, width, out);
        return false;
    }
    // This check must come before the cast below, because converting a double outside the int64_t
    // range is undefined.
    if (!date_in_range(value)) {
        fill_stars(out, width);
        return false;
    }
    // Floor rather than truncation keeps a fraction inside its own day for negative values: -0.5
    // belongs to day -1, where a plain cast would give day 0.
    date = civil_from_days(static_cast<int64_t>(std::floor(value)));
    return true;
}

// Takes the count snprintf returned, with a negative one treated as empty text. That count is the
// full length of the form even if the buffer cut it short, so each caller's buffer has to hold its
// longest form.
void put(char *out, int width, const char *text, int n) {
    right_justify(out, width, std::string_view(text, n > 0 ? static_cast<size_t>(n) : 0));
}

// 01JAN60 (7), 01JAN1960 (9), 01-JAN-1960 (11), 01JAN (5).
int date_text(const CivilDate &d, int width, char *text, size_t size) {
    const char *m = kMonthAbbrev[d.month - 1];
    long long y = static_cast<long long>(d.year);
    // Tested from the widest form down, so a width in between takes the next shorter one: width 10
    // gets the nine-character form and width 8 the seven-character form.
    if (width >= 11) return std::snprintf(text, size, "%02d-%s-%04lld", d.day, m, y);
    if (width >= 9) return std::snprintf(text, size, "%02d%s%04lld", d.day, m, y);
    if (width >= 7) return std::snprintf(text, size, "%02d%s%02lld", d.day, m, y % 100);
    return std::snprintf(text, size, "%02d%s", d.day, m);
}

void format_date(double value, int width, int, char *out) {
    CivilDate d;
    if (!date_of(value, width, out, d)) return;
    char text[32];
    put(out, width, text, date_text(d, width, text, sizeof text));
}

// One form of a time: hours, minutes and seconds with `decimals`
// (`parts` 3), hours and minutes (2) or hours alone (1).
int time_form(double seconds, int parts, int decimals, int hour_digits, char *text,
              size_t size) {
    // The sign is set aside and the parts are taken from the magnitude, so -90 seconds splits as
    // 0:01:30 with a minus in front rather than flooring to minute -2.
    bool negative = seconds < 0;
    double s = std::fabs(seconds);
    double scale = std::pow(10.0, decimals);
    // Rounding comes before the split so that a carry reaches the minutes and hours: 59.996 with
    // two decimals becomes 60 and prints as 0:01:00.00, not 0:00:60.00. The shorter forms cut off
    // instead, so 3599 seconds as hours and minutes is 0:59.
    double rounded = parts == 3   ? std::round(s * scale) / scale
                     : parts == 2 ? std::floor(s / 60) * 60
                                  : std::floor(s / 3600) * 3600;
    // Hours stay a double, printed without decimals, because their number has no upper limit here.
    double hours = std::floor(rounded / 3600);
    int minutes = static_cast<int>(std::fmod(std::floor(rounded / 60), 60));
    double secs = rounded - hours * 3600 - minutes * 60;
    const char *minus = negative ? "-" : "";
    // The seconds field is decimals + 3 wide: two digits, the point and the decimals. With two
    // decimals, 5.25 is padded to 05.25.
    if (parts == 3 && decimals > 0)
        return std::snprintf(text, size, "%s%0*.0f:%02d:%0*.*f", minus, hour_digits, hours,
                             minutes, decimals + 3, decimals, secs);
    if (parts == 3)
        return std::snprintf(text, size, "%s%0*.0f:%02d:%02.0f", minus, hour_digits, hours,
                             minutes, std::floor(secs));
    if (parts == 2)
        return std::snprintf(text, size, "%s%0*.0f:%02d", minus, hour_digits, hours, minutes);
    return std::snprintf(text, size, "%s%0*.0f", minus, hour_digits, hours);
}

// Hours, minutes and seconds of a count of seconds; hours unbounded. The
// most that fits the width: the seconds with up to `decimals` decimals,
// then whole seconds, then hours and minutes, then hours.
int time_text(double seconds, int width, int decimals, char *text, size_t size,
              int hour_digits = 1) {
    int n = 0;
    // Gives up one decimal at a time. For 3661.5 with three decimals in width 10, 1:01:01.500 has
    // eleven characters and is passed over, and 1:01:01.50 fits. Each try rounds the original
    // seconds afresh.
    for (int d = decimals > 0 ? decimals : 0; d >= 0; --d) {
        n = time_form(seconds, 3, d, hour_digits, text, size);
        if (n > 0 && n <= width) return n;
    }
    n = time_form(seconds, 2, 0, hour_digits, text, size);
    if (n > 0 && n <= width) return n;
    // The last resort is returned without a check against the width, so the caller may receive
    // more characters than it asked for.
    return time_form(seconds, 1, 0, hour_digits, text, size);
}

void format_time(double value, int width, int decimals, char *out) {
    if (is_missing(value)) return missing_field(value, width, out);
    // The limit equals 1e12 hours, thirteen digits at most, which bounds the text that has to fit
    // the 64-character buffer.
    if (!std::isfinite(value) || std::fabs(value) > 3.6e15) return fill_stars(out, width);
    char text[64];
    put(out, width, text, time_text(value, width, decimals, text, sizeof text));
}

void format_hhmm(double value, int width, int decimals, char *out) {
    if (is_missing(value)) return missing_field(value, width, out);
    if (!std::isfinite(value) || std::fabs(value) > 3.6e15) return fill_stars(out, width);
    char text[64];
    // Rounds to the nearest minute first, since the hours and minutes form would cut the seconds
    // off: 3599 seconds shows as 1:00 here, but as 0:59 from TIME in width 4.
    double minutes = std::round(value / 60) * 60;
    // Capping the width at 5 rules out the forms with seconds, which need at least seven
    // characters, however wide the field is.
    put(out, width, text, time_text(minutes, width < 5 ? width : 5, 0, text, sizeof text));
}

// DATETIME: 01JAN60:00:00:00 (16), 01JAN1960:00:00:00 (18), decimals of
// seconds from width 20 on; narrower widths drop the seconds, then the
// minutes, then the time.
void format_datetime(double value, int width, int decimals, char *out) {
    if (is_missing(value)) return missing_field(value, width, out);
    // Floor leaves the seconds below non-negative even before day 0: a value of -1 is day -1 at
    // 23:59:59.
    double days = std::floor(value / kSecondsPerDay);
    if (!date_in_range(days)) return fill_stars(out, width);
    double seconds = value - days * kSecondsPerDay;
    // The date takes its share first and the time gets what remains after the colon. Width 16
    // splits into 7 and 8, just enough for hh:mm:ss; width 18 splits into 9 and 8.
    int date_width = width >= 18 ? 9 : 7;
    int time_width = width - date_width - 1;
    if (time_width < 8) decimals = 0;
    // Rounding the seconds may carry into the next day.
    double scale = std::pow(10.0, decimals > 0 ? decimals : 0);
    // Below eight characters no seconds are shown and the shorter forms cut off, so the value
    // stays unrounded and cannot move to a later minute.
    double rounded = time_width >= 8 ? std::round(seconds * scale) / scale : seconds;
    // With no decimals, 86399.7 rounds up to a full day. Moving it to 0 seconds of the next day
    // avoids a time of 24:00:00, and it has to happen before the date is worked out.
    if (rounded >= kSecondsPerDay) {
        rounded -= kSecondsPerDay;
        days += 1;
    }
    CivilDate d = civil_from_days(static_cast<int64_t>(days));
    char text[96];
    int n = date_text(d, date_width, text, sizeof text);
    // Under two characters there is no room for even the hours, so the date stands alone. The
    // colon overwrites the terminating null of the date, and the time is appended after it with
    // two-digit hours.
    if (time_width >= 2) {
        text[n++] = ':';
        n += time_text(rounded, time_width, decimals, text + n,
                       sizeof text - static_cast<size_t>(n), 2);
    }
    put(out, width, text, n);
}

// Month, day and year in an order with a separator: widths 2, 4, 5, 6, 8, 10.
enum class Order { mdy, dmy, ymd };

int ordered_text(const CivilDate &d, int width, Order order, char sep, char *text, size_t size) {
    long long y4 = static_cast<long long>(d.year), y2 = y4 % 100;
    bool long_year = width >= 10;
    // Other widths have no room for separators or leave them out: 2 January 1960 in month order is
    // 010260 at widths 6 and 7, 01/02/60 at 8 and 9, and 01/02/1960 at 10.
    bool separated = width == 5 || width >= 8;
    // An empty string stands in for an absent separator, so one snprintf pattern serves both
    // cases.
    char s[2] = {separated ? sep : '\0', '\0'};
    switch (order) {
        case Order::mdy:
            if (width < 4) return std::snprintf(text, size, "%02d", d.month);
            if (width < 6) return std::snprintf(text, size, "%02d%s%02d", d.month, s, d.day);
            return std::snprintf(text, size, "%02d%s%02d%s%0*lld", d.month, s, d.day, s,
                                 long_year ? 4 : 2, long_year ? y4 : y2);
        case Order::dmy:
            if (width < 4) return std::snprintf(text, size, "%02d", d.day);
            if (width < 6) return std::snprintf(text, size, "%02d%s%02d", d.day, s, d.month);
            return std::snprintf(text, size, "%02d%s%02d%s%0*lld", d.day, s, d.month, s,
                                 long_year ? 4 : 2, long_year ? y4 : y2);
        case Order::ymd:
            if (width < 4) return std::snprintf(text, size, "%02lld", y2);
            if (width < 6) return std::snprintf(text, size, "%02lld%s%02d", y2, s, d.month);
            return std::snprintf(text, size, "%0*lld%s%02d%s%02d", long_year ? 4 : 2,
                                 long_year ? y4 : y2, s, d.month, s, d.day);
    }
    return 0;
}

// Order and separator are template parameters so that each combination is a plain function with
// the signature the table stores.
template <Order order, char sep>
void format_ordered(double value, int width, int, char *out) {
    CivilDate d;
    if (!date_of(value, width, out, d)) return;
    char text[32];
    put(out, width, text, ordered_text(d, width, order, sep, text, sizeof text));
}

// The longest of the forms, from the fullest down, that fits the width.
void put_first_fitting(char *out, int width, const char *const *forms, const int *lengths,
                       int count) {
    // Relies on the caller listing the forms by preference, since the first that fits wins; a
    // length of zero or less marks a failed snprintf and is passed over.
    for (int i = 0; i < count; ++i)
        if (lengths[i] > 0 && lengths[i] <= width) return put(out, width, forms[i], lengths[i]);
    fill_stars(out, width);
}

// WEEKDATE: "Friday, January 1, 1960" down to "Fri".
void format_weekdate(double value, int width, int, char *out) {
    CivilDate d;
    if (!date_of(value, width, out, d)) return;
    // weekday_of counts from 1, hence the subtraction. The value is floored as in date_of, so
    // weekday and date describe the same day.
    const char *wd = kWeekdayNames[weekday_of(static_cast<int64_t>(std::floor(value))) - 1];
    const char *mn = kMonthNames[d.month - 1];
    long long y = static_cast<long long>(d.year);
    char f[5][48];
    int n[5];
    // The choice depends on the date as well as the width. Friday, January 1, 1960 takes 23
    // characters; width 17 gives "Fri, Jan 1, 1960", width 15 gives "Fri, Jan 1, 60", and width 13
    // falls to "Friday".
    n[0] = std::snprintf(f[0], 48, "%s, %s %d, %lld", wd, mn, d.day, y);
    n[1] = std::snprintf(f[1], 48, "%.3s, %.3s %d, %lld", wd, mn, d.day, y);
    n[2] = std::snprintf(f[2], 48, "%.3s, %.3s %d, %02lld", wd, mn, d.day, y % 100);
    n[3] = std::snprintf(f[3], 48, "%s", wd);
    n[4] = std::snprintf(f[4], 48, "%.3s", wd);
    const char *forms[5] = {f[0], f[1], f[2], f[3], f[4]};
    put_first_fitting(out, width, forms, n, 5);
}

// WORDDATE: "January 1, 1960", "Jan 1, 1960", "Jan".
void format_worddate(double value, int width, int, char *out) {
    CivilDate d;
    if (!date_of(value, width, out, d)) return;
    const char *mn = kMonthNames[d.month - 1];
    long long y = static_cast<long long>(d.year);
    char f[3][48];
    int n[3];
    // For 1 January 1960 the forms take 15, 11 and 3 characters, so width 12 gives "Jan 1, 1960"
    // and width 10 only "Jan".
    n[0] = std::snprintf(f[0], 48, "%s %d, %lld", mn, d.day, y);
    n[1] = std::snprintf(f[1], 48, "%.3s %d, %lld", mn, d.day, y);
    n[2] = std::snprintf(f[2], 48, "%.3s", mn);
    const char *forms[3] = {f[0], f[1], f[2]};
    put_first_fitting(out, width, forms, n, 3);
}

// MONYY: JAN60 (5), JAN1960 (7).
void format_monyy(double value, int width, int, char *out) {
    CivilDate d;
    if (!date_of(value, width, out, d)) return;
    char text[16];
    long long y = static_cast<long long>(d.year);
    int n = width >= 7
                ? std::snprintf(text, sizeof text, "%s%04lld", kMonthAbbrev[d.month - 1], y)
                : std::snprintf(text, sizeof text, "%s%02lld", kMonthAbbrev[d.month - 1], y % 100);
    put(out, width, text, n);
}

void format_year(double value, int width, int, char *out) {
    CivilDate d;
    if (!date_of(value, width, out, d)) return;
    char text[16];
    long long y = static_cast<long long>(d.year);
    // Widths below 4 show the last two digits, zero-padded, so 2005 becomes 05.
    put(out, width, text,
        width >= 4 ? std::snprintf(text, sizeof text, "%lld", y)
                   : std::snprintf(text, sizeof text, "%02lld", y % 100));
}

const FormatDef kDateFormats[] = {
    {"DATE", 5, 11, 7, 0, 0, 0, format_date, nullptr},
    {"DATETIME", 7, 40, 16, 0, 39, 0, format_datetime, nullptr},
    {"TIME", 2, 20, 8, 0, 19, 0, format_time, nullptr},
    {"HHMM", 2, 20, 5, 0, 0, 0, format_hhmm, nullptr},
    {"MMDDYY", 2, 10, 8, 0, 0, 0, format_ordered<Order::mdy, '/'>, nullptr},
    {"DDMMYY", 2, 10, 8, 0, 0, 0, format_ordered<Order::dmy, '/'>, nullptr},
    {"YYMMDD", 2, 10, 8, 0, 0, 0, format_ordered<Order::ymd, '-'>, nullptr},
    {"WEEKDATE", 3, 37, 29, 0, 0, 0, format_weekdate, nullptr},
    {"WORDDATE", 3, 32, 18, 0, 0, 0, format_worddate, nullptr},
    {"MONYY", 5, 7, 5, 0, 0, 0, format_monyy, nullptr},
    {"YEAR", 2, 32, 4, 0, 0, 0, format_year, nullptr},
};

}  // namespace

std::span<const FormatDef> date_formats() {
    return kDateFormats;
}

}  // namespace qor::funcs
