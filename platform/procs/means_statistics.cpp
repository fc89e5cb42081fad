/*
 * Turns statistic keywords into a kind, a percent and a stored keyword, then computes them from a
 * per-group summary. The stored keyword later picks the heading, while kind and percent drive the
 * calculation. Summaries of the same variable can be merged before values are asked for.
 * Percentiles alone need the raw values; the other statistics come from the running moments or the
 * missing count.
 */
#include "procs/means_statistics.h"

#include <algorithm>
#include <limits>

#include "kernel/names.h"
#include "stats/quantiles.h"

namespace qor::procs {

namespace {

// The percent matters only for the percentile kind, so MEDIAN, Q1 and Q3 are fixed percentiles
// under another name; the other rows leave it at 0.
struct Keyword {
    const char *word;
    Statistic kind;
    int percent;
    const char *heading;
};

constexpr Keyword kKeywords[] = {
    {"N", Statistic::n, 0, "N"},
    {"NMISS", Statistic::nmiss, 0, "N Miss"},
    {"MEAN", Statistic::mean, 0, "Mean"},
    {"STD", Statistic::std, 0, "Std Dev"},
    {"STDDEV", Statistic::std, 0, "Std Dev"},
    {"VAR", Statistic::var, 0, "Variance"},
    {"MIN", Statistic::min, 0, "Minimum"},
    {"MAX", Statistic::max, 0, "Maximum"},
    {"SUM", Statistic::sum, 0, "Sum"},
    {"RANGE", Statistic::range, 0, "Range"},
    {"STDERR", Statistic::stderr_, 0, "Std Error"},
    {"CV", Statistic::cv, 0, "Coeff of Variation"},
    {"MEDIAN", Statistic::percentile, 50, "Median"},
    {"Q1", Statistic::percentile, 25, "Lower Quartile"},
    {"Q3", Statistic::percentile, 75, "Upper Quartile"},
};

// The outer test keeps 11, 12 and 13 on "th" although their last digits are 1, 2 and 3: 11 gives
// 11th, but 21 gives 21st and 92 gives 92nd.
std::string ordinal(int n) {
    const char *suffix = "th";
    if (n % 100 < 11 || n % 100 > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

}  // namespace

bool parse_statistic(const std::string &word, StatisticSpec &out) {
    const std::string upper = kernel::upper_name(word);
    for (const Keyword &k : kKeywords) {
        if (upper != k.word) continue;
        out.kind = k.kind;
        out.percent = k.percent;
        // Both spellings share one stored keyword, so output is named STD whichever was written.
        out.keyword = upper == "STDDEV" ? "STD" : upper;
        return true;
    }
    // P1 to P99, without leading zeros.
    if (upper.size() < 2 || upper.size() > 3 || upper[0] != 'P' || upper[1] == '0') return false;
    int percent = 0;
    for (size_t i = 1; i < upper.size(); ++i) {
        if (upper[i] < '0' || upper[i] > '9') return false;
        // Builds the number digit by digit: P90 goes 0, 9, 90. The length limit above allows two
        // digits at most, so this cannot overflow.
        percent = percent * 10 + (upper[i] - '0');
    }
    if (percent < 1 || percent > 99) return false;
    out.kind = Statistic::percentile;
    out.percent = percent;
    out.keyword = upper;
    return true;
}

std::string statistic_heading(const StatisticSpec &spec) {
    for (const Keyword &k : kKeywords)
        if (spec.keyword == k.word) return k.heading;
    // Reached by the P1 to P99 forms, which are not in the table. P50 is therefore headed "50th
    // Pctl" while MEDIAN, the same value, is headed "Median".
    return ordinal(spec.percent) + " Pctl";
}

void VariableSummary::merge(const VariableSummary &other, bool keep_values) {
    moments.merge(other.moments);
    missing += other.missing;
    if (keep_values) {
        values.insert(values.end(), other.values.begin(), other.values.end());
        // Appending breaks any earlier ordering, so the next percentile request must sort again.
        sorted = false;
    }
}

double statistic_value(const StatisticSpec &spec, VariableSummary &s) {
    const stats::Moments &m = s.moments;
    const double none = std::numeric_limits<double>::quiet_NaN();
    switch (spec.kind) {
        case Statistic::n:
            return static_cast<double>(m.count());
        case Statistic::nmiss:
            return static_cast<double>(s.missing);
        case Statistic::mean:
            return m.mean();
        case Statistic::std:
            return m.standard_deviation();
        case Statistic::var:
            return m.variance();
        case Statistic::min:
            return m.minimum();
        case Statistic::max:
            return m.maximum();
        case Statistic::sum:
            // With no values the result is NaN, not a sum of 0.
            return m.count() ? m.sum() : none;
        case Statistic::range:
            return m.count() ? m.range() : none;
        case Statistic::stderr_:
            return m.standard_error();
        case Statistic::cv:
            return m.coefficient_of_variation();
        case Statistic::percentile:
            if (s.values.empty()) return none;
            // The sort is done in place and remembered, so asking for P10, MEDIAN and P90 sorts
            // once. This is why the summary is taken by non-const reference.
            if (!s.sorted) {
                std::sort(s.values.begin(), s.values.end());
                s.sorted = true;
            }
            return stats::percentile_of_sorted(s.values.data(), s.values.size(), spec.percent);
    }
    return none;
}

}  // namespace qor::procs
