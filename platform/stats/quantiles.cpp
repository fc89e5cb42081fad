#include "stats/quantiles.h"

#include <cmath>

namespace qor::stats {

double percentile_of_sorted(const double *sorted, size_t n, int percent) {
    if (percent <= 0) return sorted[0];
    if (percent >= 100) return sorted[n - 1];
    const size_t scaled = n * static_cast<size_t>(percent);
    const size_t j = scaled / 100;  // x(j) is sorted[j - 1]
    if (scaled % 100 != 0) return sorted[j];
    const double a = sorted[j - 1], b = sorted[j];
    const double mid = (a + b) / 2;
    // Two huge values of one sign overflow their sum.
    return std::isinf(mid) && !std::isinf(a) && !std::isinf(b) ? a / 2 + b / 2 : mid;
}

}  // namespace qor::stats
