// Descriptive statistics over any number of numeric arguments: MAX, MIN,
// SUM, MEAN, N, NMISS, STD, VAR, RANGE, and WMEAN over value and weight
// pairs. Missing arguments are left out; with nothing left the result is
// missing (N and NMISS count instead).

#include <cmath>

#include "funcs/arguments.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

// Count, mean and sum of squared deviations, by a one-pass running update.
struct Moments {
    int64_t n = 0;
    int64_t missing = 0;
    double mean = 0, m2 = 0, sum = 0, min = 0, max = 0;

    explicit Moments(const Arguments &a) {
        for (int i = 0; i < a.count(); ++i) {
            double x = a.number(i);
            if (is_missing(x)) {
                ++missing;
                continue;
            }
            if (n == 0 || x < min) min = x;
            if (n == 0 || x > max) max = x;
            ++n;
            sum += x;
            double delta = x - mean;
            mean += delta / static_cast<double>(n);
            m2 += delta * (x - mean);
        }
    }
};

// The statistic when there are values enough for it; it is computed only
// then, so that no 0/0 is ever evaluated.
template <class Compute>
qor_status result_or_missing(void *result, bool have, Compute compute) {
    if (!have) return put_number(result, missing());
    double value = compute();
    if (!std::isfinite(value)) return put_invalid(result);
    return put_number(result, value);
}

qor_status fn_max(const void *in, void *out) {
    Moments m(Arguments{in});
    return result_or_missing(out, m.n > 0, [&] { return m.max; });
}
qor_status fn_min(const void *in, void *out) {
    Moments m(Arguments{in});
    return result_or_missing(out, m.n > 0, [&] { return m.min; });
}
qor_status fn_sum(const void *in, void *out) {
    Moments m(Arguments{in});
    return result_or_missing(out, m.n > 0, [&] { return m.sum; });
}
qor_status fn_mean(const void *in, void *out) {
    Moments m(Arguments{in});
    return result_or_missing(out, m.n > 0, [&] { return m.mean; });
}
qor_status fn_range(const void *in, void *out) {
    Moments m(Arguments{in});
    return result_or_missing(out, m.n > 0, [&] { return m.max - m.min; });
}
qor_status fn_n(const void *in, void *out) {
    Moments m(Arguments{in});
    return put_number(out, static_cast<double>(m.n));
}
qor_status fn_nmiss(const void *in, void *out) {
    Moments m(Arguments{in});
    return put_number(out, static_cast<double>(m.missing));
}
qor_status fn_var(const void *in, void *out) {
    Moments m(Arguments{in});
    return result_or_missing(out, m.n > 1, [&] { return m.m2 / static_cast<double>(m.n - 1); });
}
qor_status fn_std(const void *in, void *out) {
    Moments m(Arguments{in});
    return result_or_missing(out, m.n > 1,
                             [&] { return std::sqrt(m.m2 / static_cast<double>(m.n - 1)); });
}

// Weighted mean of (value, weight) pairs; pairs with a missing value or
// weight, or a weight of 0 or less, are left out.
qor_status fn_wmean(const void *in, void *out) {
    Arguments a(in);
    double total = 0, weights = 0;
    for (int i = 0; i + 1 < a.count(); i += 2) {
        double x = a.number(i), w = a.number(i + 1);
        if (is_missing(x) || is_missing(w) || w <= 0) continue;
        total += x * w;
        weights += w;
    }
    return result_or_missing(out, weights > 0, [&] { return total / weights; });
}

const uint32_t kNumbers = arg_types({N});

const FunctionDef kStatisticsFunctions[] = {
    {"MAX", 1, 0, 0, kNumbers, fn_max},     {"MIN", 1, 0, 0, kNumbers, fn_min},
    {"SUM", 1, 0, 0, kNumbers, fn_sum},     {"MEAN", 1, 0, 0, kNumbers, fn_mean},
    {"N", 1, 0, 0, kNumbers, fn_n},         {"NMISS", 1, 0, 0, kNumbers, fn_nmiss},
    {"STD", 2, 0, 0, kNumbers, fn_std},     {"VAR", 2, 0, 0, kNumbers, fn_var},
    {"RANGE", 1, 0, 0, kNumbers, fn_range}, {"WMEAN", 2, 0, QOR_FUNC_EVEN_ARGS, kNumbers, fn_wmean},
};

}  // namespace

std::span<const FunctionDef> statistics_functions() {
    return kStatisticsFunctions;
}

}  // namespace qor::funcs
