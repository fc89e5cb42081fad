/*
 * Gathers count, mean, squared deviations, extremes and sum in one pass without keeping the
 * values; merge joins two partial results, and the statistics are derived on request.
 */
#include "stats/moments.h"

#include <cmath>
#include <limits>

namespace qor::stats {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

void Moments::add(double x) {
    if (count_ == 0) {
        minimum_ = maximum_ = x;
    } else {
        if (x < minimum_) minimum_ = x;
        if (x > maximum_) maximum_ = x;
    }
    ++count_;
    const double delta = x - mean_;
    mean_ += delta / static_cast<double>(count_);
    // Multiplies the deviations from the old and the new mean, so the mean must be updated in
    // between: 2 then 4 gives delta 2, mean 3, squares 2.
    squares_ += delta * (x - mean_);
    sum_.add(x);
}

void Moments::merge(const Moments &other) {
    // An empty side has no meaningful extremes, so it must not reach the comparisons below.
    if (other.count_ == 0) return;
    if (count_ == 0) {
        *this = other;
        return;
    }
    const double n_a = static_cast<double>(count_), n_b = static_cast<double>(other.count_);
    const double n = n_a + n_b;
    const double delta = other.mean_ - mean_;
    mean_ += delta * (n_b / n);
    // Adds the spread between the two means: {2, 4} merged with {6} gives 2 + 0 + 9 * 2 / 3 = 8.
    squares_ += other.squares_ + delta * delta * (n_a * n_b / n);
    count_ += other.count_;
    sum_.add(other.sum_);
    if (other.minimum_ < minimum_) minimum_ = other.minimum_;
    if (other.maximum_ > maximum_) maximum_ = other.maximum_;
}

double Moments::mean() const {
    // The compensated sum is exact to the last bit; the running mean is not.
    return count_ == 0 ? kNaN : sum_.value() / static_cast<double>(count_);
}

double Moments::variance() const {
    if (count_ < 2) return kNaN;
    return squares_ / static_cast<double>(count_ - 1);
}

double Moments::standard_deviation() const {
    return std::sqrt(variance());
}

double Moments::standard_error() const {
    return standard_deviation() / std::sqrt(static_cast<double>(count_));
}

double Moments::coefficient_of_variation() const {
    const double m = mean();
    if (m == 0 || std::isnan(m)) return kNaN;
    return 100.0 * standard_deviation() / m;
}

}  // namespace qor::stats
