// Rounding halves away from zero, with a small relative tolerance so that
// decimal halves stored or computed a hair below (2.675 is 2.67499999...)
// still round up.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace qor::funcs {

// How many units in the last place a computed value may stray from a
// decimal figure and still be taken as it.
inline constexpr double kRoundingUlps = 4.0;

// The largest tolerance, as a share of the unit rounded to. Where a few
// units in the last place come to more, the value's spacing is too coarse
// to tell a half (or a whole number) from its neighbours: there the value
// is taken as it is, with no tolerance at all.
inline constexpr double kLargestFuzz = 1.0 / 16;

// The spacing of the doubles at `magnitude` (0 for zero and infinities),
// worked out from its exponent so that it never overflows.
inline double unit_in_last_place(double magnitude) {
    double m = std::fabs(magnitude);
    if (!(m > 0) || !std::isfinite(m)) return 0;
    return std::ldexp(1.0, std::max(std::ilogb(m), DBL_MIN_EXP - 1) - (DBL_MANT_DIG - 1));
}

// The tolerance at `magnitude` when rounding to multiples of `unit`: a few
// units in the last place of the magnitude.
inline double rounding_fuzz(double magnitude, double unit = 1.0) {
    double fuzz = kRoundingUlps * unit_in_last_place(magnitude);
    return fuzz <= kLargestFuzz * unit ? fuzz : 0.0;
}

// The whole number nearest to q, halves away from zero.
inline double round_half_away(double q) {
    double whole = std::trunc(q);
    double fraction = std::fabs(q - whole);
    if (fraction < 0.5 && 0.5 - fraction <= rounding_fuzz(q)) return whole + (q < 0 ? -1 : 1);
    return std::round(q);
}

}  // namespace qor::funcs
