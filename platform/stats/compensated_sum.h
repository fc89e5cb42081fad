// A sum of many numbers that keeps the low-order bits each addition loses
// (Neumaier's compensated summation): the result is as exact as if the
// additions had been carried out in twice the precision.
#pragma once

#include <cmath>

namespace qor::stats {

class CompensatedSum {
  public:
    void add(double x) {
        const double t = sum_ + x;
        if (std::fabs(sum_) >= std::fabs(x))
            compensation_ += (sum_ - t) + x;
        else
            compensation_ += (x - t) + sum_;
        sum_ = t;
    }
    void add(const CompensatedSum &other) {
        add(other.sum_);
        add(other.compensation_);
    }
    double value() const { return sum_ + compensation_; }

  private:
    double sum_ = 0;
    double compensation_ = 0;
};

}  // namespace qor::stats
