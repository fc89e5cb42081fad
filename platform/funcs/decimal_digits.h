// The decimal digits of a double: the shortest digits that read back as
// the same double (at most 17), rounded in decimal, halves away from
// zero, and laid out in fixed or exponent notation. Every numeric
// rendering of the library starts here, so a value shows the same digits
// whatever format shows it. Nothing here allocates.
#pragma once

#include <cstddef>

namespace qor::funcs {

// The most significant digits a double needs to read back as itself.
inline constexpr int kDoubleDigits = 17;

// A finite value as ±0.d1d2...dn × 10^(exponent + 1), that is d1.d2...dn ×
// 10^exponent. No leading or trailing zero digit; zero has no digits.
struct DecimalDigits {
    char digits[kDoubleDigits + 1];
    int count = 0;
    int exponent = 0;
    bool negative = false;

    bool is_zero() const { return count == 0; }
    // Digits after the point in fixed notation.
    int decimals() const { return count - 1 - exponent > 0 ? count - 1 - exponent : 0; }
};

// The shortest digits of a finite value.
DecimalDigits shortest_digits(double value);

// Keeps `keep` significant digits (none or fewer: the value may round up
// to a single digit of the next power of ten, or to zero); halves away
// from zero. A carry into a new leading digit raises the exponent.
void round_significant(DecimalDigits &d, int keep);

// Digits up to this many stand for the decimal they show: every such
// decimal has a double of its own, so 2.675 is rounded as 2.675.
inline constexpr int kDecimalDigits = 15;

// Keeps `keep` significant digits of the shortest digits of `value`. Up
// to kDecimalDigits digits, the decimal is rounded, halves away from zero;
// longer digits were computed, and the exact binary value is rounded. A
// value a few units in its last place below a decimal half (a computed
// 2.675 that is 2.67499999999999960) counts as the half.
void round_value(DecimalDigits &d, int keep, double value);

// The same at `decimals` digits after the point.
void round_decimal_places(DecimalDigits &d, int decimals, double value);

// Fixed notation with at least `min_decimals` digits after the point,
// zero-filled; with `leading_zero` false a value below one starts at the
// point (".25"). No sign for zero. `out` needs
// fixed_length(d, min_decimals, true) bytes; returns the length written.
size_t write_fixed(const DecimalDigits &d, int min_decimals, bool leading_zero, char *out);
size_t fixed_length(const DecimalDigits &d, int min_decimals, bool leading_zero);

// Exponent notation: "1.2345E-7", "-1E15". At most 26 bytes.
size_t write_exponent(const DecimalDigits &d, char *out);
size_t exponent_length(const DecimalDigits &d);

}  // namespace qor::funcs
