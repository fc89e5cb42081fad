// Numeric formats: w.d (and its name F), BEST, COMMA, COMMAX, DOLLAR,
// DOLLARX, E, Z, PERCENT, HEX, OCTAL and BINARY.

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "funcs/best.h"
#include "funcs/decimal_digits.h"
#include "funcs/field.h"
#include "funcs/missing.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

// The value with `decimals` digits after the point, rounded half away
// from zero; digits beyond the shortest that show the value are zeros.
// No sign on a value that rounds to zero; 0 when it is not finite or the
// text and its terminating zero would not fit `size`.
size_t fixed_text(double value, int decimals, char *out, size_t size) {
    if (!std::isfinite(value)) return 0;
    DecimalDigits d = shortest_digits(value);
    round_decimal_places(d, decimals, value);
    if (fixed_length(d, decimals, true) >= size) return 0;
    size_t n = write_fixed(d, decimals, true, out);
    out[n] = '\0';
    return n;
}

// Shared by the w.d family: fewer decimals when the value does not fit,
// then the BEST rendering.
void fixed_or_best(double value, int width, int decimals, char *out) {
    char text[400];
    for (int d = decimals; d >= 0; --d) {
        size_t n = fixed_text(value, d, text, sizeof text);
        if (n && n <= static_cast<size_t>(width)) {
            right_justify(out, width, std::string_view(text, n));
            return;
        }
    }
    render_best(value, std::min(width, kBestMaxWidth), out);
    if (width > kBestMaxWidth) {
        std::memmove(out + width - kBestMaxWidth, out, kBestMaxWidth);
        std::memset(out, ' ', static_cast<size_t>(width - kBestMaxWidth));
    }
}

void format_w_d(double value, int width, int decimals, char *out) {
    if (is_missing(value)) return missing_field(value, width, out);
    fixed_or_best(value, width, decimals, out);
}

void format_best(double value, int width, int, char *out) {
    render_best(value, width, out);
}

// Digits with thousands separators, an optional prefix and suffix.
size_t grouped_text(double value, int decimals, char group, char point, const char *prefix,
                    const char *suffix, char *out, size_t size) {
    char plain[400];
    size_t n = fixed_text(value, decimals, plain, sizeof plain);
    if (!n) return 0;
    const char *digits = plain;
    bool negative = *digits == '-';
    if (negative) ++digits;
    const char *dot = std::strchr(digits, '.');
    size_t integer_length = dot ? static_cast<size_t>(dot - digits) : std::strlen(digits);
    size_t length = 0;
    auto put = [&](char c) {
        if (length + 1 < size) out[length] = c;
        ++length;
    };
    if (negative) put('-');
    for (const char *p = prefix; *p; ++p) put(*p);
    for (size_t i = 0; i < integer_length; ++i) {
        if (i > 0 && (integer_length - i) % 3 == 0) put(group);
        put(digits[i]);
    }
    if (dot) {
        put(point);
        for (const char *p = dot + 1; *p; ++p) put(*p);
    }
    for (const char *p = suffix; *p; ++p) put(*p);
    return length < size ? length : 0;
}

void grouped_or_best(double value, int width, int decimals, char group, char point,
                     const char *prefix, const char *suffix, char *out) {
    if (is_missing(value)) return missing_field(value, width, out);
    char text[512];
    for (int d = decimals; d >= 0; --d) {
        size_t n = grouped_text(value, d, group, point, prefix, suffix, text, sizeof text);
        if (n && n <= static_cast<size_t>(width)) {
            right_justify(out, width, std::string_view(text, n));
            return;
        }
    }
    fixed_or_best(value, width, decimals, out);
}

void format_comma(double v, int w, int d, char *out) {
    grouped_or_best(v, w, d, ',', '.', "", "", out);
}
void format_commax(double v, int w, int d, char *out) {
    grouped_or_best(v, w, d, '.', ',', "", "", out);
}
void format_dollar(double v, int w, int d, char *out) {
    grouped_or_best(v, w, d, ',', '.', "$", "", out);
}
void format_dollarx(double v, int w, int d, char *out) {
    grouped_or_best(v, w, d, '.', ',', "$", "", out);
}

void format_percent(double value, int width, int decimals, char *out) {
    if (is_missing(value)) return missing_field(value, width, out);
    // A hundredfold that no double holds does not fit any width (nor
    // overflows with traps on).
    if (std::isfinite(value) && std::fabs(value) > DBL_MAX / 100) return fill_stars(out, width);
    grouped_or_best(value * 100.0, width, decimals, ',', '.', "", "%", out);
}

// "d.dddE+XX" with `decimals` digits after the point, rounded like the
// fixed-point formats; the exponent has a sign and at least two digits.
size_t e_text(const DecimalDigits &shortest, double value, int decimals, char *out) {
    DecimalDigits d = shortest;
    round_value(d, decimals + 1, value);
    char *p = out;
    if (d.negative && !d.is_zero()) *p++ = '-';
    *p++ = d.is_zero() ? '0' : d.digits[0];
    if (decimals > 0) *p++ = '.';
    for (int i = 1; i <= decimals; ++i) *p++ = i < d.count ? d.digits[i] : '0';
    int exponent = d.is_zero() ? 0 : d.exponent;
    *p++ = 'E';
    *p++ = exponent < 0 ? '-' : '+';
    if (std::abs(exponent) < 10) *p++ = '0';
    p = std::to_chars(p, p + 4, std::abs(exponent)).ptr;
    return static_cast<size_t>(p - out);
}

// Exponent notation with a mantissa of as many decimals as fit, or of
// `decimals` when given: " 1.2346E+03".
void format_e(double value, int width, int decimals, char *out) {
    if (is_missing(value)) return missing_field(value, width, out);
    if (std::isinf(value)) {
        right_justify(out, width, value < 0 ? "-INF" : "INF");
        return;
    }
    DecimalDigits shortest = shortest_digits(value);
    char text[64];
    int wanted = decimals > 0 ? decimals : width - 7;
    for (int p = std::clamp(wanted, 0, 30); p >= 0; --p) {
        size_t n = e_text(shortest, value, p, text);
        if (n <= static_cast<size_t>(width)) {
            right_justify(out, width, std::string_view(text, n));
            return;
        }
    }
    fill_stars(out, width);
}

// Zero-filled: "00012.50", "-0012.5".
void format_z(double value, int width, int decimals, char *out) {
    if (is_missing(value)) return missing_field(value, width, out);
    char text[400];
    for (int d = decimals; d >= 0; --d) {
        size_t n = fixed_text(value, d, text, sizeof text);
        if (!n || n > static_cast<size_t>(width)) continue;
        bool negative = text[0] == '-';
        size_t pad = static_cast<size_t>(width) - n;
        char *p = out;
        if (negative) *p++ = '-';
        std::memset(p, '0', pad);
        std::memcpy(p + pad, text + negative, n - negative);
        return;
    }
    fixed_or_best(value, width, decimals, out);
}

// Integer digits in base 2^bits_per_digit, two's complement for negative
// values, `width` digits; stars when the value needs more.
void format_radix(double value, int width, int bits_per_digit, char *out) {
    if (is_missing(value)) return missing_field(value, width, out);
    if (!(value > -9.2e18 && value < 9.2e18)) return fill_stars(out, width);
    int64_t integer = static_cast<int64_t>(value);
    uint64_t bits = static_cast<uint64_t>(integer);
    int total_bits = width * bits_per_digit;
    if (total_bits < 64) {
        // Positive values must fit the digits; negative ones must show their sign bits.
        uint64_t limit = uint64_t{1} << total_bits;
        bool fits = integer >= 0 ? bits < limit : integer >= -static_cast<int64_t>(limit / 2);
        if (!fits) return fill_stars(out, width);
    }
    static const char digits[] = "0123456789ABCDEF";
    uint64_t mask = (uint64_t{1} << bits_per_digit) - 1;
    for (int i = width - 1; i >= 0; --i) {
        int shift = (width - 1 - i) * bits_per_digit;
        out[i] = shift < 64 ? digits[(bits >> shift) & mask] : (integer < 0 ? digits[mask] : '0');
    }
}

// HEX16. shows the value's IEEE bit pattern (missing values included);
// narrower widths show the integer part.
void format_hex(double value, int width, int, char *out) {
    if (width == 16) {
        char text[17];
        std::snprintf(text, sizeof text, "%016llX",
                      static_cast<unsigned long long>(std::bit_cast<uint64_t>(value)));
        std::memcpy(out, text, 16);
        return;
    }
    format_radix(value, width, 4, out);
}
void format_octal(double value, int width, int, char *out) {
    format_radix(value, width, 3, out);
}
void format_binary(double value, int width, int, char *out) {
    format_radix(value, width, 1, out);
}

const FormatDef kNumericFormats[] = {
    {"", 1, 32, 8, 0, 31, 0, format_w_d, nullptr},
    {"F", 1, 32, 8, 0, 31, 0, format_w_d, nullptr},
    {"BEST", 1, 32, 12, 0, 0, 0, format_best, nullptr},
    {"COMMA", 1, 32, 6, 0, 31, 0, format_comma, nullptr},
    {"COMMAX", 1, 32, 6, 0, 31, 0, format_commax, nullptr},
    {"DOLLAR", 2, 32, 6, 0, 31, 0, format_dollar, nullptr},
    {"DOLLARX", 2, 32, 6, 0, 31, 0, format_dollarx, nullptr},
    {"E", 7, 32, 12, 0, 24, 0, format_e, nullptr},
    {"Z", 1, 32, 1, 0, 31, 0, format_z, nullptr},
    {"PERCENT", 4, 32, 6, 0, 31, 0, format_percent, nullptr},
    {"HEX", 1, 16, 8, 0, 0, 0, format_hex, nullptr},
    {"OCTAL", 1, 24, 3, 0, 0, 0, format_octal, nullptr},
    {"BINARY", 1, 64, 8, 0, 0, 0, format_binary, nullptr},
};

}  // namespace

std::span<const FormatDef> numeric_formats() {
    return kNumericFormats;
}

}  // namespace qor::funcs
