// The running summary of a stream of numbers: count, compensated sum,
// mean and sum of squared deviations from the mean (Welford's update, so
// a large mean costs no precision), minimum and maximum. Two summaries of
// separate streams merge into the summary of both.
#pragma once

#include <cstdint>

#include "stats/compensated_sum.h"

namespace qor::stats {

class Moments {
  public:
    void add(double x);
    void merge(const Moments &other);

    int64_t count() const { return count_; }
    double sum() const { return sum_.value(); }
    double mean() const;  // NaN when there are no values
    // The sample variance (divisor n - 1); NaN below two values.
    double variance() const;
    double standard_deviation() const;
    double standard_error() const;
    // Standard deviation as a percentage of the mean; NaN for a zero mean.
    double coefficient_of_variation() const;
    double minimum() const { return minimum_; }  // NaN when there are no values
    double maximum() const { return maximum_; }
    double range() const { return maximum_ - minimum_; }

  private:
    int64_t count_ = 0;
    double mean_ = 0;
    double squares_ = 0;  // sum of squared deviations from the running mean
    CompensatedSum sum_;
    double minimum_ = __builtin_nan("");
    double maximum_ = __builtin_nan("");
};

}  // namespace qor::stats
