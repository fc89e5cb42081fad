/*
 * Each observation goes through add, which builds a text key from its values and uses index_ to
 * find the matching entry of levels_. index_ stores positions, so levels_ must keep its order
 * between clears.
 */
#include "procs/frequency_tables.h"

#include <algorithm>

#include "procs/value_keys.h"

namespace qor::procs {

void FrequencyCounts::add(const unsigned char *row, double weight) {
    // An observation with any missing table variable adds only to missing_ and creates no level.
    if (!missing_levels_) {
        for (const RowKey &k : keys_) {
            if (is_missing_value(k, row)) {
                missing_.add(weight);
                return;
            }
        }
    }
    key_.clear();
    for (const RowKey &k : keys_) append_value_key(k, row, key_);
    auto [it, added] = index_.emplace(key_, levels_.size());
    if (added) {
        FrequencyLevel level;
        level.row.assign(row, row + row_size_);
        levels_.push_back(std::move(level));
    }
    levels_[it->second].frequency.add(weight);
}

void FrequencyCounts::clear() {
    levels_.clear();
    index_.clear();
    missing_ = stats::CompensatedSum();
}

std::vector<FrequencyLevel> FrequencyCounts::levels() const {
    // Sorts a copy, since sorting levels_ itself would invalidate index_.
    std::vector<FrequencyLevel> out = levels_;
    std::stable_sort(out.begin(), out.end(), [&](const FrequencyLevel &a, const FrequencyLevel &b) {
        return compare_rows(keys_, a.row.data(), b.row.data()) < 0;
    });
    return out;
}

}  // namespace qor::procs
