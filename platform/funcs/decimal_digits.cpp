#include "funcs/decimal_digits.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "funcs/rounding.h"

namespace qor::funcs {

namespace {

// Reads to_chars' scientific form "d.ddde+XX" (or "de+XX") into `d`.
void read_scientific(const char *text, const char *end, DecimalDigits &d) {
    d.count = 0;
    const char *p = text;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.' && d.count < kDoubleDigits) d.digits[d.count++] = *p;
    d.exponent = 0;
    if (p < end) std::from_chars(p + 1 + (p[1] == '+'), end, d.exponent);
    while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
}

}  // namespace

DecimalDigits shortest_digits(double value) {
    DecimalDigits d;
    d.negative = std::signbit(value);
    double magnitude = std::fabs(value);
    if (magnitude == 0 || !std::isfinite(magnitude)) return d;
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    if (error == std::errc()) read_scientific(text, end, d);
    return d;
}

void round_significant(DecimalDigits &d, int keep) {
    if (keep >= d.count) return;
    if (keep < 0) {
        d.count = 0;
        return;
    }
    bool up = d.digits[keep] >= '5';
    d.count = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9') --i;
        if (i < 0) {
            d.digits[0] = '1';
            d.count = 1;
            ++d.exponent;
        } else {
            ++d.digits[i];
            d.count = i + 1;
        }
    }
    while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
}

namespace {

// True when the digits rounded off at `keep` begin with a 4 and `value`
// lies within a few units in its last place below the decimal half there.
bool just_below_half(const DecimalDigits &d, int keep, double value) {
    if (keep < 0 || keep >= d.count || d.digits[keep] != '4') return false;
    // The half as an integer and a power of ten: digits[0..keep) then 5.
    char text[48];
    char *p = text;
    for (int i = 0; i < keep; ++i) *p++ = d.digits[i];
    *p++ = '5';
    *p++ = 'e';
    p = std::to_chars(p, text + sizeof text, d.exponent - keep).ptr;
    double half = 0;
    std::from_chars(text, p, half);
    int unit_exponent = d.exponent - keep + 1;  // of the last digit kept
    if (unit_exponent > DBL_MAX_10_EXP) return false;
    double magnitude = std::fabs(value);
    double unit = std::pow(10.0, unit_exponent);
    return half > magnitude && half - magnitude <= rounding_fuzz(magnitude, unit);
}

// True when the binary value is exactly the half at `keep`: its digits
// there are a 5 and nothing after it. A double that is not a half differs
// from one within far fewer than 40 further digits.
bool exact_half(const DecimalDigits &d, int keep, double value) {
    if (d.count != keep + 1 || d.digits[keep] != '5') return false;
    char text[96];
    auto [end, error] = std::to_chars(text, text + sizeof text, std::fabs(value),
                                      std::chars_format::scientific, keep + 40);
    if (error != std::errc()) return false;
    // "d.ddd...e+XX": the digit worth the half, then only zeros.
    int digit = 0;
    for (const char *p = text; p < end && *p != 'e'; ++p) {
        if (*p == '.') continue;
        if (digit == keep && *p != '5') return false;
        if (digit > keep && *p != '0') return false;
        ++digit;
    }
    return true;
}

}  // namespace

void round_value(DecimalDigits &d, int keep, double value) {
    if (keep >= d.count) return;
    if (keep < 0) {
        d.count = 0;
        return;
    }
    if (just_below_half(d, keep, value)) {
        d.digits[keep] = '5';
        d.count = keep + 1;
    } else if (d.count > kDecimalDigits && keep > 0 && !exact_half(d, keep, value)) {
        // Digits this long were computed, not written: their last one is
        // itself rounded, so the value's exact binary decides (and, not
        // being a half, cannot tie).
        char text[48];
        auto [end, error] = std::to_chars(text, text + sizeof text, std::fabs(value),
                                          std::chars_format::scientific, keep - 1);
        if (error == std::errc()) {
            read_scientific(text, end, d);
            return;
        }
    }
    round_significant(d, keep);
}

void round_decimal_places(DecimalDigits &d, int decimals, double value) {
    round_value(d, d.exponent + 1 + decimals, value);
}

size_t fixed_length(const DecimalDigits &d, int min_decimals, bool leading_zero) {
    size_t length = d.negative && !d.is_zero() ? 1 : 0;
    int decimals = d.decimals() > min_decimals ? d.decimals() : min_decimals;
    if (!d.is_zero() && d.exponent >= 0) length += static_cast<size_t>(d.exponent) + 1;
    else if (leading_zero || decimals == 0) length += 1;
    if (decimals > 0) length += 1 + static_cast<size_t>(decimals);
    return length;
}

size_t write_fixed(const DecimalDigits &d, int min_decimals, bool leading_zero, char *out) {
    char *p = out;
    if (d.negative && !d.is_zero()) *p++ = '-';
    int decimals = d.decimals() > min_decimals ? d.decimals() : min_decimals;
    if (!d.is_zero() && d.exponent >= 0) {
        for (int i = 0; i <= d.exponent; ++i) *p++ = i < d.count ? d.digits[i] : '0';
    } else if (leading_zero || decimals == 0) {
        *p++ = '0';
    }
    if (decimals > 0) {
        *p++ = '.';
        for (int k = 1; k <= decimals; ++k) {
            int i = d.is_zero() ? -1 : d.exponent + k;  // the digit worth 10^-k
            *p++ = i >= 0 && i < d.count ? d.digits[i] : '0';
        }
    }
    return static_cast<size_t>(p - out);
}

size_t exponent_length(const DecimalDigits &d) {
    if (d.is_zero()) return 1;
    int e = std::abs(d.exponent);
    size_t length = (d.negative ? 1 : 0) + static_cast<size_t>(d.count) + (d.count > 1 ? 1 : 0) + 1;
    length += d.exponent < 0 ? 1 : 0;
    length += e >= 100 ? 3 : e >= 10 ? 2 : 1;
    return length;
}

size_t write_exponent(const DecimalDigits &d, char *out) {
    char *p = out;
    if (d.is_zero()) {
        *p++ = '0';
        return 1;
    }
    if (d.negative) *p++ = '-';
    *p++ = d.digits[0];
    if (d.count > 1) {
        *p++ = '.';
        for (int i = 1; i < d.count; ++i) *p++ = d.digits[i];
    }
    *p++ = 'E';
    p = std::to_chars(p, p + 8, d.exponent).ptr;
    return static_cast<size_t>(p - out);
}

}  // namespace qor::funcs
