// The groups that the CLASS variables of PROC MEANS and PROC SUMMARY make
// within one BY group: every observation is added to the group of its
// combination of class values (the finest crossing); the groups of a
// coarser type (a subset of the class variables) are merged from them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "procs/means_statistics.h"
#include "procs/row_order.h"

namespace qor::procs {

struct ClassGroup {
    std::vector<unsigned char> row;  // the first observation of the group
    int64_t frequency = 0;           // observations, missing values included
    std::vector<VariableSummary> variables;
};

class ClassGroups {
  public:
    // `classes`: the keys of the class variables in a packed row;
    // `analysis`: the offsets of the analysis variables; `keep_values`
    // when percentiles are wanted; `missing_levels` keeps observations
    // whose class values are missing as groups of their own.
    ClassGroups(size_t row_size, std::vector<RowKey> classes, std::vector<size_t> analysis,
                bool keep_values, bool missing_levels);

    // Adds an observation; false when it was left out for a missing class value.
    bool add(const unsigned char *row);
    bool empty() const { return groups_.empty(); }
    void clear();

    // The groups of a type, in the order of their class values. Bit
    // (count - 1 - i) of `type` selects class variable i; the type with
    // every bit set is the finest crossing, type 0 one group of everything.
    std::vector<ClassGroup> groups_of(uint32_t type) const;
    size_t class_count() const { return classes_.size(); }

  private:
    void key_of(const unsigned char *row, uint32_t type, std::string &out) const;

    size_t row_size_;
    std::vector<RowKey> classes_;
    std::vector<size_t> analysis_;
    bool keep_values_;
    bool missing_levels_;
    std::vector<ClassGroup> groups_;
    std::unordered_map<std::string, size_t> index_;
    std::string key_;       // reused for every observation
    std::string last_key_;  // the key of the observation before
    size_t last_group_ = 0;
};

}  // namespace qor::procs
