// The counts of one table request of PROC FREQ within one BY group: the
// weighted frequency of every combination of the table's variables, and
// of the observations left out for a missing value.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "procs/row_order.h"
#include "stats/compensated_sum.h"

namespace qor::procs {

struct FrequencyLevel {
    std::vector<unsigned char> row;  // the first observation of the level
    stats::CompensatedSum frequency;
};

class FrequencyCounts {
  public:
    // `keys`: the table's variables in a packed row of `row_size` bytes;
    // `missing_levels` counts missing values as levels.
    FrequencyCounts(size_t row_size, std::vector<RowKey> keys, bool missing_levels)
        : row_size_(row_size), keys_(std::move(keys)), missing_levels_(missing_levels) {}

    void add(const unsigned char *row, double weight);
    void clear();

    // The levels in the order of their values.
    std::vector<FrequencyLevel> levels() const;
    double missing() const { return missing_.value(); }
    const std::vector<RowKey> &keys() const { return keys_; }

  private:
    size_t row_size_;
    std::vector<RowKey> keys_;
    bool missing_levels_;
    std::vector<FrequencyLevel> levels_;
    std::unordered_map<std::string, size_t> index_;
    std::string key_;
    stats::CompensatedSum missing_;
};

}  // namespace qor::procs
