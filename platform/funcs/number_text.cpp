/*
 * Turns text into a double or an unsigned integer. Both readers store the number only on success,
 * so a failed read leaves the caller's value as it was. The first checks the whole form by hand
 * before converting; the second checks and accumulates digit by digit.
 */
#include "funcs/number_text.h"

#include <charconv>
#include <cmath>

#include "funcs/arguments.h"

namespace qor::funcs {

bool read_plain_number(std::string_view text, double &out, bool &had_point) {
    text = trim(text);
    had_point = false;
    if (text.empty() || text == ".") {
        out = missing();
        return true;
    }
    if (text.size() == 2 && text[0] == '.') {
        char c = ascii_upper(text[1]);
        if (c == '_' || (c >= 'A' && c <= 'Z')) {
            out = special_missing(c);
            return true;
        }
    }
    bool negative = false;
    // std::from_chars accepts no leading plus, so the sign comes off here and is applied at the
    // end. A second sign fails for want of digits.
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Only digits, one point and an exponent: no "inf", "nan" or hex forms.
    size_t i = 0, digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        had_point = true;
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "-." does not.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        size_t exp_digits = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j, ++exp_digits;
        if (exp_digits == 0) return false;
        i = j;
    }
    if (i != text.size()) return false;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Well-formed text can still fail here: 1e999 is beyond the doubles.
    if (end != text.data() + text.size() || error != std::errc()) return false;
    out = negative ? -value : value;
    return true;
}

bool read_digits(std::string_view text, int base, unsigned long long &out) {
    if (text.empty()) return false;
    unsigned long long value = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
        if (d >= base) return false;
        // Tested before multiplying, since unsigned arithmetic would wrap silently. In base 10,
        // 1844674407370955161 may take a final 5 but not a 6.
        if (value > (~0ull - static_cast<unsigned>(d)) / static_cast<unsigned>(base)) return false;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    out = value;
    return true;
}

}  // namespace qor::funcs
