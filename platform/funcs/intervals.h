// Calendar and clock intervals: counting boundaries between two values
// (INTCK) and stepping a value by whole intervals (INTNX).
#pragma once

#include <cstdint>
#include <string_view>

namespace qor::funcs {

enum class IntervalUnit { day, week, month, qtr, semiyear, year, hour, minute, second };

struct Interval {
    IntervalUnit unit = IntervalUnit::day;
    int64_t multiple = 1;
    bool datetime = false;  // "DT" prefix: values are datetimes (seconds)
};

// Reads "MONTH", "qtr", "DTDAY", "MONTH3", "HOUR"; false for anything else.
bool parse_interval(std::string_view text, Interval &interval);

enum class Alignment { beginning, middle, end, same };
bool parse_alignment(std::string_view text, Alignment &alignment);

// Boundaries crossed from `from` to `to` (discrete), or whole intervals
// between them (continuous). False when a value is out of range.
bool interval_count(const Interval &interval, double from, double to, bool continuous,
                    double &count);

// `start` moved by `n` intervals, aligned in the interval it lands in.
bool interval_advance(const Interval &interval, double start, int64_t n, Alignment alignment,
                      double &result);

}  // namespace qor::funcs
