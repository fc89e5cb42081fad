#include "stats/moments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "stats/compensated_sum.h"
#include "stats/quantiles.h"

using qor::stats::CompensatedSum;
using qor::stats::Moments;

namespace {

// Expected values computed beforehand with python3's statistics module
// (mean, variance, stdev, median) on the same numbers.
const std::vector<double> kSample = {12.5, 3.25,  7.0,  19.75, 3.25, 8.5,
                                     15.0, 1.125, 10.0, 6.75,  22.5};

Moments moments_of(const std::vector<double> &values) {
    Moments m;
    for (double x : values) m.add(x);
    return m;
}

}  // namespace

TEST(Moments, MatchIndependentlyComputedStatistics) {
    const Moments m = moments_of(kSample);
    EXPECT_EQ(m.count(), 11);
    EXPECT_DOUBLE_EQ(m.sum(), 109.625);
    EXPECT_DOUBLE_EQ(m.mean(), 9.965909090909092);
    EXPECT_DOUBLE_EQ(m.variance(), 47.42528409090909);
    EXPECT_DOUBLE_EQ(m.standard_deviation(), 6.88660178106075);
    EXPECT_DOUBLE_EQ(m.standard_error(), 2.0763885625792486);
    EXPECT_DOUBLE_EQ(m.coefficient_of_variation(), 69.10159141771334);
    EXPECT_EQ(m.minimum(), 1.125);
    EXPECT_EQ(m.maximum(), 22.5);
    EXPECT_EQ(m.range(), 21.375);
}

TEST(Moments, KeepPrecisionFarFromZero) {
    // A naive sum of squares loses every digit here: the values differ
    // from each other by far less than the mean's last bits of x*x.
    const Moments m = moments_of({1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16});
    EXPECT_EQ(m.mean(), 1000000010.0);
    EXPECT_EQ(m.variance(), 30.0);
}

TEST(Moments, MergedSummariesEqualOnePass) {
    const Moments whole = moments_of(kSample);
    Moments left = moments_of({kSample.begin(), kSample.begin() + 4});
    const Moments right = moments_of({kSample.begin() + 4, kSample.end()});
    left.merge(right);
    EXPECT_EQ(left.count(), whole.count());
    EXPECT_DOUBLE_EQ(left.mean(), whole.mean());
    EXPECT_DOUBLE_EQ(left.variance(), whole.variance());
    EXPECT_EQ(left.minimum(), 1.125);
    EXPECT_EQ(left.maximum(), 22.5);
    Moments empty;
    empty.merge(right);
    EXPECT_DOUBLE_EQ(empty.variance(), right.variance());
    left.merge(Moments());
    EXPECT_EQ(left.count(), 11);
}

TEST(Moments, UndefinedStatisticsAreNaN) {
    Moments none;
    EXPECT_TRUE(std::isnan(none.mean()));
    EXPECT_TRUE(std::isnan(none.minimum()));
    Moments one = moments_of({5});
    EXPECT_EQ(one.mean(), 5);
    EXPECT_TRUE(std::isnan(one.variance()));
    EXPECT_TRUE(std::isnan(one.standard_error()));
    Moments centred = moments_of({-1, 1});
    EXPECT_TRUE(std::isnan(centred.coefficient_of_variation()));
}

TEST(CompensatedSum, KeepsWhatPlainAdditionLoses) {
    CompensatedSum s;
    double naive = 0;
    for (double x : {1e16, 1.0, -1e16, 1.0}) {
        s.add(x);
        naive += x;
    }
    EXPECT_EQ(naive, 1.0);  // the first 1 is lost
    EXPECT_EQ(s.value(), 2.0);
    CompensatedSum tenths;
    for (int i = 0; i < 10; ++i) tenths.add(0.1);
    EXPECT_EQ(tenths.value(), 1.0);
}

// Percentiles by the definition in quantiles.h, computed beforehand with
// a separate python3 program (exact fractions) on the same numbers; the
// medians agree with python3's statistics.median.
TEST(Percentiles, MatchTheDefinitionComputedIndependently) {
    std::vector<double> sorted = kSample;
    std::sort(sorted.begin(), sorted.end());
    const struct {
        int percent;
        double expected;
    } sample[] = {{1, 1.125}, {5, 1.125},  {10, 3.25}, {25, 3.25}, {50, 8.5},
                  {75, 15.0}, {90, 19.75}, {95, 22.5}, {99, 22.5}};
    for (const auto &c : sample)
        EXPECT_EQ(qor::stats::percentile_of_sorted(sorted.data(), sorted.size(), c.percent),
                  c.expected)
            << "P" << c.percent;
    // An even count: n*p/100 whole averages two neighbours.
    const std::vector<double> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const struct {
        int percent;
        double expected;
    } even[] = {{10, 1.5}, {20, 2.5}, {25, 3}, {50, 5.5}, {75, 8}, {90, 9.5}, {0, 1}, {100, 10}};
    for (const auto &c : even)
        EXPECT_EQ(qor::stats::percentile_of_sorted(ten.data(), ten.size(), c.percent), c.expected)
            << "P" << c.percent;
    const double one = 42;
    EXPECT_EQ(qor::stats::percentile_of_sorted(&one, 1, 50), 42);
    const double huge[] = {1.5e308, 1.7e308};
    EXPECT_EQ(qor::stats::percentile_of_sorted(huge, 2, 50), 1.6e308);
}
