// Rounding halves away from zero, with a small tolerance so that decimal
// halves stored a hair below (2.675 is 2.67499999...) still round up.
#pragma once

#include <cfloat>
#include <cmath>

namespace qor::funcs {

// A few units in the last place of the quotient: the error that scaling
// a decimal fraction by a power of ten leaves behind.
inline constexpr double kRoundingUlps = 4.0;

// The whole number nearest to q, halves away from zero.
inline double round_half_away(double q) {
    double whole = std::trunc(q);
    double fraction = std::fabs(q - whole);
    if (std::fabs(fraction - 0.5) <= kRoundingUlps * DBL_EPSILON * std::fmax(1.0, std::fabs(q)))
        return whole + (q < 0 ? -1 : 1);
    return std::round(q);
}

// `value` rounded to `decimals` decimal places, for printing with "%.*f".
inline double round_to_decimals(double value, int decimals) {
    if (decimals < 0 || decimals > 15 || !std::isfinite(value)) return value;
    static const double powers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double scale = powers[decimals];
    double q = value * scale;
    if (std::fabs(q) >= 4.5e15) return value;  // no fraction left to round
    return round_half_away(q) / scale;
}

}  // namespace qor::funcs
