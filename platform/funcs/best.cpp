#include "funcs/best.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "funcs/decimal_digits.h"
#include "funcs/field.h"
#include "funcs/missing.h"

namespace qor::funcs {

namespace {

struct Candidate {
    char text[48];
    size_t length = 0;
    int significant = -1;  // -1: none fits
};

// Fixed notation with as many of the shortest digits as fit, rounded.
// Without `leading_zero`, "0.25" starts at the point: ".25".
Candidate fixed_candidate(const DecimalDigits &shortest, double value, int width,
                          bool leading_zero) {
    Candidate c;
    int sign = shortest.negative ? 1 : 0;
    int keep;
    if (shortest.exponent >= 0) {
        int integer_length = shortest.exponent + 1;
        if (sign + integer_length > width) return c;
        int room = width - sign - integer_length - 1;  // after the point
        keep = integer_length + (room > 0 ? room : 0);
    } else {
        keep = width - sign - (leading_zero ? 1 : 0) - 1 - (-shortest.exponent - 1);
    }
    // A carry into a new leading digit can lengthen the text: one more try.
    // Keeping no digit still shows a value below one that rounds up to a
    // digit of the next power of ten (0.96 in width 1 is 1).
    for (keep = std::min(keep, shortest.count); keep >= 0; --keep) {
        DecimalDigits d = shortest;
        round_value(d, keep, value);
        if (d.is_zero()) return c;
        if (fixed_length(d, 0, leading_zero) > static_cast<size_t>(width)) continue;
        c.length = write_fixed(d, 0, leading_zero, c.text);
        c.significant = d.count;
        return c;
    }
    return c;
}

// The leading zero goes only when keeping it would show a single digit or none.
Candidate best_fixed(const DecimalDigits &shortest, double value, int width) {
    Candidate with_zero = fixed_candidate(shortest, value, width, true);
    if (with_zero.significant > 1 || shortest.exponent >= 0) return with_zero;
    Candidate without = fixed_candidate(shortest, value, width, false);
    return without.significant > with_zero.significant ? without : with_zero;
}

int exponent_digits(int exponent) {
    int e = std::abs(exponent);
    return (exponent < 0 ? 1 : 0) + (e >= 100 ? 3 : e >= 10 ? 2 : 1);
}

// The most digits exponent notation can show in the width (0: none).
int exponent_room(const DecimalDigits &shortest, int width) {
    int room = width - (shortest.negative ? 1 : 0) - 1 - exponent_digits(shortest.exponent);
    if (room < 1) return 0;
    return std::min(room >= 3 ? room - 1 : 1, shortest.count);  // the point comes with a second digit
}

// Exponent notation: "1.2345E-7", "1E15", with as many digits as fit.
Candidate exponent_candidate(const DecimalDigits &shortest, double value, int width) {
    Candidate c;
    for (int keep = exponent_room(shortest, width); keep >= 1; --keep) {
        DecimalDigits d = shortest;
        round_value(d, keep, value);
        if (exponent_length(d) > static_cast<size_t>(width)) continue;  // a longer exponent
        c.length = write_exponent(d, c.text);
        c.significant = d.count;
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
    if (value == 0) {  // no "-0"
        right_justify(out, width, "0");
        return;
    }
    DecimalDigits shortest = shortest_digits(value);
    // A whole number that fits is written in full.
    if (shortest.decimals() == 0 && fixed_length(shortest, 0, true) <= static_cast<size_t>(width)) {
        char text[kBestMaxWidth + 1];
        right_justify(out, width, std::string_view(text, write_fixed(shortest, 0, true, text)));
        return;
    }
    Candidate fixed = best_fixed(shortest, value, width);
    // Exponent notation is only worth making when it could show more
    // digits, or as many in a text shorter by more than three.
    Candidate exponent;
    if (fixed.significant <= exponent_room(shortest, width) &&
        (fixed.significant < shortest.count || fixed.length > exponent_length(shortest) + 3))
        exponent = exponent_candidate(shortest, value, width);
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
