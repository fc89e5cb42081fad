#include "funcs/best.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "funcs/field.h"
#include "funcs/missing.h"
#include "funcs/rounding.h"

namespace qor::funcs {

namespace {

struct Candidate {
    char text[48];
    size_t length = 0;
    int significant = -1;  // -1: none fits
};

// Significant digits of a rendering: digits after the leading zeros, up
// to the exponent, without trailing zeros.
int significant_digits(const char *text, size_t length) {
    int count = 0, trailing = 0;
    bool started = false;
    for (size_t i = 0; i < length && text[i] != 'E'; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') continue;
        if (c != '0') started = true;
        if (!started) continue;
        ++count;
        trailing = c == '0' ? trailing + 1 : 0;
    }
    return count - trailing;
}

void strip_fraction_zeros(char *text, size_t &length) {
    if (!std::memchr(text, '.', length)) return;
    while (length > 0 && text[length - 1] == '0') --length;
    if (length > 0 && text[length - 1] == '.') --length;
}

// Fixed notation with as many decimals as fit. With `drop_zero`, "0.25"
// may lose its leading zero to fit: ".25". The decimals are worked out
// from the width; a rounding that adds a digit costs one more try.
Candidate fixed_attempt(double value, int width, int integer_digits, bool drop_zero) {
    Candidate c;
    if (integer_digits > kBestSignificantDigits) return c;
    int max_decimals = std::clamp(kBestSignificantDigits - integer_digits, 0, width);
    int sign = value < 0 ? 1 : 0;
    int integer_length = integer_digits > 0 ? integer_digits : (drop_zero ? 0 : 1);
    int room = width - sign - integer_length - 1;
    for (int d = std::clamp(room, 0, max_decimals); d >= 0; --d) {
        int n = std::snprintf(c.text, sizeof c.text, "%.*f", d, round_to_decimals(value, d));
        if (n <= 0 || n >= static_cast<int>(sizeof c.text)) continue;
        size_t length = static_cast<size_t>(n);
        strip_fraction_zeros(c.text, length);
        if (drop_zero && length > static_cast<size_t>(width)) {
            char *zero = std::strstr(c.text, "0.");
            if (zero && (zero == c.text || (zero == c.text + 1 && c.text[0] == '-'))) {
                std::memmove(zero, zero + 1, length - static_cast<size_t>(zero - c.text));
                --length;
            }
        }
        if (length > static_cast<size_t>(width)) continue;
        int significant = significant_digits(c.text, length);
        if (significant == 0) return c;  // rounds away to zero
        c.length = length;
        c.significant = significant;
        return c;
    }
    return c;
}

// The leading zero goes only when keeping it would show a single digit or none.
Candidate fixed_candidate(double value, int width, int integer_digits) {
    Candidate with_zero = fixed_attempt(value, width, integer_digits, false);
    if (with_zero.significant > 1 || std::fabs(value) >= 1) return with_zero;
    Candidate without = fixed_attempt(value, width, integer_digits, true);
    return without.significant > with_zero.significant ? without : with_zero;
}

// Exponent notation: "1.2345E-7", "1E15". The mantissa's digits are
// worked out from the width and the exponent's length.
Candidate exponent_candidate(double value, int width) {
    Candidate c;
    char raw[48];
    int n = std::snprintf(raw, sizeof raw, "%.*E", kBestSignificantDigits - 1, value);
    const char *e = n > 0 ? std::strchr(raw, 'E') : nullptr;
    if (!e) return c;
    int exponent = std::atoi(e + 1);
    int exponent_length = (exponent < 0 ? 1 : 0) + (std::abs(exponent) >= 100  ? 3
                                                    : std::abs(exponent) >= 10 ? 2
                                                                               : 1);
    int room = width - (value < 0 ? 1 : 0) - 1 - 1 - exponent_length;  // lead digit, "E"
    if (room < 0) return c;
    int first = room >= 2 ? std::min(kBestSignificantDigits - 1, room - 1) : 0;
    for (int p = first; p >= 0; --p) {
        n = std::snprintf(raw, sizeof raw, "%.*E", p, value);
        e = n > 0 ? std::strchr(raw, 'E') : nullptr;
        if (!e) return c;
        size_t mantissa = static_cast<size_t>(e - raw);
        std::memcpy(c.text, raw, mantissa);
        strip_fraction_zeros(c.text, mantissa);
        size_t length = mantissa;
        c.text[length++] = 'E';
        const char *exp = e + 1;
        if (*exp == '-') c.text[length++] = '-';
        if (*exp == '+' || *exp == '-') ++exp;
        while (*exp == '0' && exp[1]) ++exp;
        while (*exp) c.text[length++] = *exp++;
        if (length > static_cast<size_t>(width)) continue;  // rounding lengthened the exponent
        c.length = length;
        c.significant = significant_digits(c.text, length);
        return c;
    }
    return c;
}

}  // namespace

void missing_field(double value, int width, char *out) {
    std::memset(out, ' ', static_cast<size_t>(width));
    out[width - 1] = missing_letter(value);
}

void render_best(double value, int width, char *out) {
    width = std::clamp(width, 1, kBestMaxWidth);
    if (is_missing(value)) return missing_field(value, width, out);
    if (std::isinf(value)) {
        right_justify(out, width, value < 0 ? "-INF" : "INF");
        return;
    }
    if (value == 0) value = 0;  // no "-0"
    double magnitude = std::fabs(value);
    int integer_digits =
        magnitude >= 1 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 0;
    if (magnitude >= 1 && std::pow(10.0, integer_digits - 1) > magnitude) --integer_digits;

    char integer_text[32];
    if (value == std::trunc(value) && magnitude < 1e15) {
        int n = std::snprintf(integer_text, sizeof integer_text, "%.0f", value);
        if (n <= width) {
            right_justify(out, width, std::string_view(integer_text, static_cast<size_t>(n)));
            return;
        }
    }
    Candidate fixed = fixed_candidate(value, width, integer_digits);
    // Exponent notation can show no more digits than its mantissa has room
    // for; when fixed notation already shows more, it is not worth making.
    int exponent_estimate = static_cast<int>(std::floor(std::log10(magnitude)));
    int exponent_length =
        (exponent_estimate < 0 ? 1 : 0) + (std::abs(exponent_estimate) >= 100  ? 3
                                           : std::abs(exponent_estimate) >= 10 ? 2
                                                                               : 1);
    int mantissa_room = width - (value < 0 ? 1 : 0) - 2 - exponent_length;
    int exponent_digits = mantissa_room >= 2 ? std::min(kBestSignificantDigits, mantissa_room) : 1;
    Candidate exponent;
    if (fixed.significant <= exponent_digits) exponent = exponent_candidate(value, width);
    const Candidate *pick = nullptr;
    if (fixed.significant > 0 && exponent.significant > 0) {
        bool fixed_wins =
            fixed.significant > exponent.significant ||
            (fixed.significant == exponent.significant && fixed.length <= exponent.length + 3);
        pick = fixed_wins ? &fixed : &exponent;
    } else if (fixed.significant > 0) {
        pick = &fixed;
    } else if (exponent.significant > 0) {
        pick = &exponent;
    }
    if (!pick) return fill_stars(out, width);
    right_justify(out, width, std::string_view(pick->text, pick->length));
}

std::string render_best(double value, int width) {
    width = std::clamp(width, 1, kBestMaxWidth);
    std::string text(static_cast<size_t>(width), ' ');
    render_best(value, width, text.data());
    return text;
}

size_t render_best_trimmed(double value, int width, char *out) {
    width = std::clamp(width, 1, kBestMaxWidth);
    render_best(value, width, out);
    size_t start = 0;
    while (start < static_cast<size_t>(width) && out[start] == ' ') ++start;
    size_t length = static_cast<size_t>(width) - start;
    std::memmove(out, out + start, length);
    out[length] = '\0';
    return length;
}

}  // namespace qor::funcs
