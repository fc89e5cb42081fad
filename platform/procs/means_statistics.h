// The statistics PROC MEANS and PROC SUMMARY compute, by keyword, and the
// summary of one analysis variable in one group they are computed from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stats/moments.h"

namespace qor::procs {

enum class Statistic { n, nmiss, mean, std, var, min, max, sum, range, stderr_, cv, percentile };

struct StatisticSpec {
    Statistic kind = Statistic::n;
    int percent = 0;      // of a percentile: 50 for MEDIAN, 25 for Q1, ...
    std::string keyword;  // upper case, as the output names it: N, MEAN, P90, ...
};

// N, NMISS, MEAN, STD (STDDEV), VAR, MIN, MAX, SUM, RANGE, STDERR, CV,
// MEDIAN (P50), Q1 (P25), Q3 (P75) and P1 to P99.
bool parse_statistic(const std::string &word, StatisticSpec &out);

// The column heading of a statistic in the printed table.
std::string statistic_heading(const StatisticSpec &spec);

// The values of one analysis variable in one group.
struct VariableSummary {
    stats::Moments moments;
    int64_t missing = 0;
    std::vector<double> values;  // kept only when a percentile is asked for
    bool sorted = false;

    void merge(const VariableSummary &other, bool keep_values);
};

// The statistic, NaN when it has no value (a mean of no values, a
// standard deviation of one).
double statistic_value(const StatisticSpec &spec, VariableSummary &summary);

}  // namespace qor::procs
