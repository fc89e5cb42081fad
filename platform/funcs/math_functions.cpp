// Mathematical functions. One-argument functions take their argument by
// value (QOR_FUNC_BY_VALUE): the entry gets the address of the double.
// A missing argument gives that same missing value back; an argument
// outside the function's domain gives the ordinary missing value and the
// condition QOR_INVALID_ARGUMENT_VALUE. No function ever traps or returns
// an infinity.

#include <cfloat>
#include <charconv>
#include <cmath>
#include <iterator>

#include "funcs/arguments.h"
#include "funcs/decimal_digits.h"
#include "funcs/rounding.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

// Results that are not finite are domain or range errors.
qor_status finish(void *result, double value) {
    if (!std::isfinite(value)) return put_invalid(result);
    return put_number(result, value == 0 ? 0.0 : value);
}

// Values within a few units in the last place of a whole number count as
// it: FLOOR(2.9999999999999996) is 3. `unit` is the spacing of the whole
// numbers looked for.
double tolerance(double magnitude, double unit = 1.0) {
    return rounding_fuzz(std::fmax(1.0, magnitude), unit);
}

bool near_integer(double x, double &integer) {
    integer = std::round(x);
    return std::fabs(x - integer) <= tolerance(std::fabs(x));
}

template <double (*fn)(double)>
qor_status unary(const void *input, void *result) {
    double x = *static_cast<const double *>(input);
    if (is_missing(x)) return put_number(result, x);
    return finish(result, fn(x));
}

double f_abs(double x) {
    return std::fabs(x);
}
double f_sqrt(double x) {
    return x < 0 ? NAN : std::sqrt(x);
}
// Arguments whose result would overflow are refused before computing, so
// that no overflow is raised even with floating-point traps switched on.
constexpr double kExpLimit = 709.782712893384;  // log of the largest double
constexpr double kHyperbolicLimit = 710.4758600739439;
constexpr double kGammaLimit = 171.62437695630272;
constexpr double kLgammaLimit = 2.5e305;

double f_exp(double x) {
    return x > kExpLimit ? NAN : std::exp(x);
}
double f_log(double x) {
    return x <= 0 ? NAN : std::log(x);
}
double f_log10(double x) {
    return x <= 0 ? NAN : std::log10(x);
}
double f_log2(double x) {
    return x <= 0 ? NAN : std::log2(x);
}
double f_sin(double x) {
    return std::sin(x);
}
double f_cos(double x) {
    return std::cos(x);
}
double f_tan(double x) {
    return std::tan(x);
}
double f_arsin(double x) {
    return std::fabs(x) > 1 ? NAN : std::asin(x);
}
double f_arcos(double x) {
    return std::fabs(x) > 1 ? NAN : std::acos(x);
}
double f_atan(double x) {
    return std::atan(x);
}
double f_sinh(double x) {
    return std::fabs(x) > kHyperbolicLimit ? NAN : std::sinh(x);
}
double f_cosh(double x) {
    return std::fabs(x) > kHyperbolicLimit ? NAN : std::cosh(x);
}
double f_tanh(double x) {
    return std::tanh(x);
}
double f_ceil(double x) {
    double i;
    return near_integer(x, i) ? i : std::ceil(x);
}
double f_floor(double x) {
    double i;
    return near_integer(x, i) ? i : std::floor(x);
}
double f_int(double x) {
    double i;
    return near_integer(x, i) ? i : std::trunc(x);
}
double f_sign(double x) {
    return x > 0 ? 1 : x < 0 ? -1 : 0;
}
double f_fact(double x) {
    double n;
    if (x < 0 || !near_integer(x, n) || n > 170) return NAN;
    return std::round(std::tgamma(n + 1));
}
double f_gamma(double x) {
    double n;
    if ((x <= 0 && near_integer(x, n)) || x > kGammaLimit) return NAN;
    return std::tgamma(x);
}
double f_lgamma(double x) {
    double n;
    if ((x <= 0 && near_integer(x, n)) || std::fabs(x) > kLgammaLimit) return NAN;
    return std::lgamma(x);
}

// The first missing argument among the first `count`, or false.
bool first_missing(const Arguments &a, int count, double &value) {
    for (int i = 0; i < count && i < a.count(); ++i)
        if (is_missing(a.number(i))) {
            value = a.number(i);
            return true;
        }
    return false;
}

qor_status fn_atan2(const void *input, void *result) {
    Arguments a(input);
    double m;
    if (first_missing(a, 2, m)) return put_number(result, m);
    double y = a.number(0), x = a.number(1);
    if (x == 0 && y == 0) return put_invalid(result);
    return finish(result, std::atan2(y, x));
}

// The remainder with the sign of the dividend; a remainder within fuzz of
// 0 or of the divisor is 0.
qor_status fn_mod(const void *input, void *result) {
    Arguments a(input);
    double m;
    if (first_missing(a, 2, m)) return put_number(result, m);
    double x = a.number(0), y = a.number(1);
    if (y == 0) return put_invalid(result);
    double r = std::fmod(x, y);
    double scale = tolerance(std::fmax(std::fabs(x), std::fabs(y)), std::fabs(y));
    if (std::fabs(r) <= scale || std::fabs(std::fabs(r) - std::fabs(y)) <= scale) r = 0;
    return finish(result, r);
}

// The number of decimals a unit of 10^-decimals stands for, when it is
// exactly the double nearest to one.
bool power_of_ten_unit(double unit, int &decimals) {
    static const double powers[] = {1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14,
                                    1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,
                                    1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,
                                    1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
                                    1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22};
    for (int i = 0; i < static_cast<int>(std::size(powers)); ++i) {
        if (powers[i] == unit) {
            decimals = 22 - i;
            return true;
        }
    }
    return false;
}

// x rounded in decimal: the digits that show x, rounded at `decimals`,
// read back as the double nearest to them.
double round_in_decimal(double x, int decimals) {
    DecimalDigits d = shortest_digits(x);
    round_decimal_places(d, decimals, x);
    if (d.is_zero()) return 0;
    char text[32];
    size_t n = write_exponent(d, text);
    double rounded = 0;
    auto [end, error] = std::from_chars(text, text + n, rounded);
    return error == std::errc() ? rounded : x;  // beyond the doubles: x as it is
}

// ROUND(x [, unit]): the multiple of unit nearest to x, halves away from
// zero. A unit that is a power of ten rounds the decimal digits of x, so
// that ROUND(2.675, 0.01) is exactly the double nearest to 2.68 and
// ROUND(1e13, 0.01) is 1e13; another unit below one whose inverse is whole
// divides rather than multiplies.
qor_status fn_round(const void *input, void *result) {
    Arguments a(input);
    double m;
    if (first_missing(a, a.count(), m)) return put_number(result, m);
    double x = a.number(0);
    double unit = a.count() > 1 ? std::fabs(a.number(1)) : 1.0;
    if (unit == 0 || !std::isfinite(unit)) return put_invalid(result);
    int decimals = 0;
    if (std::isfinite(x) && power_of_ten_unit(unit, decimals))
        return finish(result, round_in_decimal(x, decimals));
    // Multiples of a unit far below the value's own spacing, or that no
    // double holds, leave the value as it is (and never overflow).
    if (unit < 1 && std::fabs(x) > DBL_MAX * unit) return finish(result, x);
    double nearest = round_half_away(x / unit);
    if (unit > 1 && std::fabs(nearest) >= DBL_MAX / unit * (1 - DBL_EPSILON))
        return finish(result, x);
    double whole_inverse;
    if (unit < 1 && unit > 1 / DBL_MAX && near_integer(1.0 / unit, whole_inverse))
        return finish(result, nearest / whole_inverse);
    return finish(result, nearest * unit);
}

bool whole_non_negative(double x, double &n) {
    return x >= 0 && x <= kLgammaLimit && near_integer(x, n);
}

// A whole-number count from its logarithm; too large a count is refused.
qor_status exp_of_log(void *result, double log_count) {
    if (log_count > kExpLimit) return put_invalid(result);
    return finish(result, std::round(std::exp(log_count)));
}

// Combinations and permutations of n things taken r at a time.
qor_status fn_comb(const void *input, void *result) {
    Arguments a(input);
    double m, n, r;
    if (first_missing(a, 2, m)) return put_number(result, m);
    if (!whole_non_negative(a.number(0), n) || !whole_non_negative(a.number(1), r) || r > n)
        return put_invalid(result);
    return exp_of_log(result, std::lgamma(n + 1) - std::lgamma(r + 1) - std::lgamma(n - r + 1));
}

qor_status fn_perm(const void *input, void *result) {
    Arguments a(input);
    double m, n, r;
    if (first_missing(a, a.count(), m)) return put_number(result, m);
    if (!whole_non_negative(a.number(0), n)) return put_invalid(result);
    r = n;
    if (a.count() > 1 && (!whole_non_negative(a.number(1), r) || r > n)) return put_invalid(result);
    return exp_of_log(result, std::lgamma(n + 1) - std::lgamma(n - r + 1));
}

constexpr uint32_t kByValue = QOR_FUNC_BY_VALUE;
const uint32_t kOneNumber = arg_types({N});
const uint32_t kNumbers = arg_types({N});

const FunctionDef kMathFunctions[] = {
    {"ABS", 1, 1, kByValue, kOneNumber, unary<f_abs>},
    {"SQRT", 1, 1, kByValue, kOneNumber, unary<f_sqrt>},
    {"EXP", 1, 1, kByValue, kOneNumber, unary<f_exp>},
    {"LOG", 1, 1, kByValue, kOneNumber, unary<f_log>},
    {"LOG10", 1, 1, kByValue, kOneNumber, unary<f_log10>},
    {"LOG2", 1, 1, kByValue, kOneNumber, unary<f_log2>},
    {"SIN", 1, 1, kByValue, kOneNumber, unary<f_sin>},
    {"COS", 1, 1, kByValue, kOneNumber, unary<f_cos>},
    {"TAN", 1, 1, kByValue, kOneNumber, unary<f_tan>},
    {"ARSIN", 1, 1, kByValue, kOneNumber, unary<f_arsin>},
    {"ARCOS", 1, 1, kByValue, kOneNumber, unary<f_arcos>},
    {"ATAN", 1, 1, kByValue, kOneNumber, unary<f_atan>},
    {"SINH", 1, 1, kByValue, kOneNumber, unary<f_sinh>},
    {"COSH", 1, 1, kByValue, kOneNumber, unary<f_cosh>},
    {"TANH", 1, 1, kByValue, kOneNumber, unary<f_tanh>},
    {"CEIL", 1, 1, kByValue, kOneNumber, unary<f_ceil>},
    {"FLOOR", 1, 1, kByValue, kOneNumber, unary<f_floor>},
    {"INT", 1, 1, kByValue, kOneNumber, unary<f_int>},
    {"SIGN", 1, 1, kByValue, kOneNumber, unary<f_sign>},
    {"FACT", 1, 1, kByValue, kOneNumber, unary<f_fact>},
    {"GAMMA", 1, 1, kByValue, kOneNumber, unary<f_gamma>},
    {"LGAMMA", 1, 1, kByValue, kOneNumber, unary<f_lgamma>},
    {"ATAN2", 2, 2, 0, kNumbers, fn_atan2},
    {"MOD", 2, 2, 0, kNumbers, fn_mod},
    {"ROUND", 1, 2, 0, kNumbers, fn_round},
    {"COMB", 2, 2, 0, kNumbers, fn_comb},
    {"PERM", 1, 2, 0, kNumbers, fn_perm},
};

}  // namespace

std::span<const FunctionDef> math_functions() {
    return kMathFunctions;
}

}  // namespace qor::funcs
