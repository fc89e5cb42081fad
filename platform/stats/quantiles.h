// Percentiles of a set of numbers by one definition, the empirical
// distribution function with averaging: for n sorted values x(1) <= ...
// <= x(n) and a percentage p, let n*p/100 = j + g with j an integer and
// 0 <= g < 1. The percentile is (x(j) + x(j+1)) / 2 when g is 0, and
// x(j+1) otherwise; the 0th is x(1) and the 100th x(n). The percentage is
// a whole number, so j and g come from integer arithmetic, exactly.
#pragma once

#include <cstddef>

namespace qor::stats {

// `sorted` holds n >= 1 values in ascending order; 0 <= percent <= 100.
double percentile_of_sorted(const double *sorted, size_t n, int percent);

}  // namespace qor::stats
