// Date, time and datetime informats: DATE, DATETIME, TIME, MMDDYY,
// DDMMYY, YYMMDD. Letters in any case; day, month and year parts may be
// separated by blanks, "-", "/", "." or ":" or written together.

#include <cmath>

#include "funcs/arguments.h"
#include "funcs/calendar.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

// Reads dates, times and datetimes from text into day counts or seconds. A Scanner walks the
// trimmed text once from left to right, and the helpers share its position, each consuming the
// part it matches. A failed helper may already have moved that position, so the readers give up
// instead of trying another form. Blank text or a lone point is turned into a missing value before
// scanning starts. Text left over at the end makes a read fail. The Scanner only views the text,
// which must outlive it.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(trim(text)) {}
    bool done() const { return at_ == text_.size(); }
    // Up to `max` digits; false when there is none.
    bool digits(int max, int64_t &out, int &count) {
        // The limit lets run-together parts be split, as "123160" read with a limit of 2 gives 12
        // and leaves the rest. It also guards against overflow: callers ask for nine digits at
        // most. The count tells "60" from "0060".
        out = 0;
        count = 0;
        while (at_ < text_.size() && count < max && text_[at_] >= '0' && text_[at_] <= '9') {
            out = out * 10 + (text_[at_++] - '0');
            ++count;
        }
        return count > 0;
    }
    // Skips any number of separators in any mix, including none, so it cannot fail.
    void separators() {
        while (at_ < text_.size() && is_separator(text_[at_])) ++at_;
    }
    // The text is raised to upper case but the argument is not, so letters must be passed as
    // capitals.
    bool take(char c) {
        if (at_ < text_.size() && ascii_upper(text_[at_]) == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Moves on only after a match, and then by three letters. A spelled-out "JANUARY" leaves
    // "UARY" behind, which the year that follows cannot match.
    bool month_name(int &month) {
        static const char *const names = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
        if (text_.size() - at_ < 3) return false;
        char m[3] = {ascii_upper(text_[at_]), ascii_upper(text_[at_ + 1]),
                     ascii_upper(text_[at_ + 2])};
        // Entry i starts at offset 3 * i, so "MAR" is found at offset 6 with i = 2 and gives month
        // 3.
        for (int i = 0; i < 12; ++i)
            if (names[3 * i] == m[0] && names[3 * i + 1] == m[1] && names[3 * i + 2] == m[2]) {
                month = i + 1;
                at_ += 3;
                return true;
            }
        return false;
    }
    std::string_view rest() const { return text_.substr(at_); }

  private:
    static bool is_separator(char c) {
        return c == ' ' || c == '-' || c == '/' || c == '.' || c == ':';
    }
    std::string_view text_;
    size_t at_ = 0;
};

// A year of two or four digits.
bool year_part(Scanner &s, int64_t &year) {
    int count = 0;
    if (!s.digits(4, year, count)) return false;
    // One or three digits are refused as ambiguous lengths. Of five digits only four are taken,
    // and the fifth is left for the caller's end check to reject.
    if (count == 2)
        year = expand_two_digit_year(static_cast<int>(year));
    else if (count != 4)
        return false;
    return true;
}

bool make_date(int64_t year, int64_t month, int64_t day, double &out) {
    // Validity is tested before the conversion, so 30 February is refused and the output left
    // untouched.
    if (!valid_date(year, static_cast<int>(month), static_cast<int>(day))) return false;
    out =
        static_cast<double>(days_from_civil(year, static_cast<int>(month), static_cast<int>(day)));
    return true;
}

// ddMONyy or ddMONyyyy; separators optional.
bool scan_date(Scanner &s, double &out) {
    int64_t day = 0, year = 0;
    int count = 0, month = 0;
    if (!s.digits(2, day, count)) return false;
    s.separators();
    if (!s.month_name(month)) return false;
    s.separators();
    if (!year_part(s, year)) return false;
    return make_date(year, month, day, out);
}

// True means the text is fully dealt with and the output is missing, which counts as a successful
// read.
bool blank_or_point(std::string_view text, double &out) {
    text = trim(text);
    if (text.empty() || text == ".") {
        out = missing();
        return true;
    }
    return false;
}

bool read_date(std::string_view text, int, int, double &out) {
    if (blank_or_point(text, out)) return true;
    Scanner s(text);
    return scan_date(s, out) && s.done();
}

// h[:mm[:ss[.fff]]] with an optional AM or PM; seconds since midnight.
bool scan_time(Scanner &s, double &out) {
    int64_t hours = 0, minutes = 0, seconds = 0;
    int count = 0;
    bool negative = s.take('-');
    // Hours are not held to 24, because a time may be a duration; nine digits times 3600 still fit
    // in int64_t.
    if (!s.digits(9, hours, count)) return false;
    double fraction = 0;
    if (s.take(':')) {
        if (!s.digits(2, minutes, count) || minutes > 59) return false;
        if (s.take(':')) {
            if (!s.digits(2, seconds, count) || seconds > 59) return false;
            if (s.take('.')) {
                int64_t f = 0;
                int n = 0;
                s.digits(9, f, n);
                // Dividing by the number of digits read keeps leading zeros: ".05" is 5 over 100,
                // not 5 over 10. A point with no digits after it adds nothing. Digits past the
                // ninth stay unread and are refused below.
                fraction = n ? static_cast<double>(f) / std::pow(10.0, n) : 0;
            }
        }
    }
    // This is only a view and does not move the scanner. Once AM or PM is accepted, the loop below
    // consumes it so that the callers' end check succeeds.
    std::string_view rest = trim(s.rest());
    bool pm = false;
    if (!rest.empty()) {
        if (rest.size() != 2 || ascii_upper(rest[1]) != 'M') return false;
        char c = ascii_upper(rest[0]);
        if ((c != 'A' && c != 'P') || hours < 1 || hours > 12) return false;
        pm = c == 'P';
        // Twelve becomes 0 before the afternoon adds 12, so 12 AM is hour 0, 12 PM is hour 12 and
        // 1 PM is hour 13.
        if (hours == 12) hours = 0;
        while (!s.done()) s.take(ascii_upper(s.rest()[0]));
    }
    if (pm) hours += 12;
    out = static_cast<double>(hours * 3600 + minutes * 60 + seconds) + fraction;
    if (negative) out = -out;
    return true;
}

bool read_time(std::string_view text, int, int, double &out) {
    if (blank_or_point(text, out)) return true;
    Scanner s(text);
    return scan_time(s, out) && s.done();
}

// ddMONyy[yy][: ]hh:mm[:ss[.fff]]; the time may be left out.
bool read_datetime(std::string_view text, int, int, double &out) {
    if (blank_or_point(text, out)) return true;
    Scanner s(text);
    double days = 0, seconds = 0;
    if (!scan_date(s, days)) return false;
    if (!s.done()) {
        // One of these must stand between date and time.
        if (!s.take(':') && !s.take(' ') && !s.take('T')) return false;
        // A time of day is required here, so 24:00 is refused, although read_time would accept it
        // as a duration.
        if (!scan_time(s, seconds) || seconds < 0 || seconds >= kSecondsPerDay) return false;
    }
    if (!s.done()) return false;
    // Day 1 at 01:00 becomes 86400 + 3600 = 90000.
    out = days * kSecondsPerDay + seconds;
    return true;
}

enum class Order { mdy, dmy, ymd };

// Numbers in an order: "12/31/1960", "12-31-60", "123160", "12311960".
template <Order order>
bool read_ordered(std::string_view text, int, int, double &out) {
    if (blank_or_point(text, out)) return true;
    std::string_view t = trim(text);
    // Without separators only the length can tell where the parts end, so this case needs fixed
    // widths.
    bool together = t.find_first_of(" -/.:") == std::string_view::npos;
    Scanner s(t);
    int64_t a = 0, b = 0, year = 0;
    int count = 0;
    if (together) {
        // Digits only: six or eight of them, the year taking two or four.
        if (t.size() != 6 && t.size() != 8) return false;
        int year_digits = t.size() == 8 ? 4 : 2;
        int64_t parts[3];
        int widths[3];
        if (order == Order::ymd)
            widths[0] = year_digits, widths[1] = 2, widths[2] = 2;
        else
            widths[0] = 2, widths[1] = 2, widths[2] = year_digits;
        // Each part must fill its width, so a letter anywhere fails. The widths add up to the
        // text's length, which makes a final end check unnecessary.
        for (int i = 0; i < 3; ++i)
            if (!s.digits(widths[i], parts[i], count) || count != widths[i]) return false;
        int yi = order == Order::ymd ? 0 : 2;
        // Only a two-digit year is expanded; in an eight-digit text "0060" stays the year 60.
        if (year_digits == 2) parts[yi] = expand_two_digit_year(static_cast<int>(parts[yi]));
        if (order == Order::mdy) return make_date(parts[2], parts[0], parts[1], out);
        if (order == Order::dmy) return make_date(parts[2], parts[1], parts[0], out);
        return make_date(parts[0], parts[1], parts[2], out);
    }
    if (order == Order::ymd) {
        if (!year_part(s, year)) return false;
        s.separators();
        if (!s.digits(2, a, count)) return false;
        s.separators();
        if (!s.digits(2, b, count) || !s.done()) return false;
        return make_date(year, a, b, out);
    }
    // With separators the day and month may have one digit. "1/2/60" gives a = 1 and b = 2, which
    // is 2 January in month order and 1 February in day order.
    if (!s.digits(2, a, count)) return false;
    s.separators();
    if (!s.digits(2, b, count)) return false;
    s.separators();
    if (!year_part(s, year) || !s.done()) return false;
    return order == Order::mdy ? make_date(year, a, b, out) : make_date(year, b, a, out);
}

// The three numeric orders are separate instantiations of read_ordered, so their rows hold plain
// function pointers like the others.
const InformatDef kDateInformats[] = {
    {"DATE", 7, 32, 0, 0, 0, 0, read_date, nullptr},
    {"DATETIME", 13, 40, 0, 0, 0, 0, read_datetime, nullptr},
    {"TIME", 5, 32, 0, 0, 0, 0, read_time, nullptr},
    {"MMDDYY", 6, 32, 0, 0, 0, 0, read_ordered<Order::mdy>, nullptr},
    {"DDMMYY", 6, 32, 0, 0, 0, 0, read_ordered<Order::dmy>, nullptr},
    {"YYMMDD", 6, 32, 0, 0, 0, 0, read_ordered<Order::ymd>, nullptr},
};

}  // namespace

std::span<const InformatDef> date_informats() {
    return kDateInformats;
}

}  // namespace qor::funcs
