/*
 * Collects frequencies and summaries per combination of class values, then derives coarser
 * groupings from them without reading the input again. add() builds a byte key from the class
 * values, finds or creates the group through index_, and updates its analysis variables.
 * groups_of() works on copies, so it can be called for several types in turn and leaves the
 * collected groups as they are until clear().
 */
#include "procs/class_groups.h"

#include <algorithm>

#include "expr/missing.h"
#include "procs/value_keys.h"

namespace qor::procs {

ClassGroups::ClassGroups(size_t row_size, std::vector<RowKey> classes, std::vector<size_t> analysis,
                         bool keep_values, bool missing_levels)
    : row_size_(row_size),
      classes_(std::move(classes)),
      analysis_(std::move(analysis)),
      keep_values_(keep_values),
      missing_levels_(missing_levels) {}

void ClassGroups::clear() {
    groups_.clear();
    index_.clear();
    last_key_.clear();
}

void ClassGroups::key_of(const unsigned char *row, uint32_t type, std::string &out) const {
    out.clear();
    const size_t count = classes_.size();
    // The first class variable has the highest bit: with three of them, type 5 (binary 101) takes
    // the first and the third.
    for (size_t i = 0; i < count; ++i)
        if (type & (1u << (count - 1 - i))) append_value_key(classes_[i], row, out);
}

bool ClassGroups::add(const unsigned char *row) {
    if (!missing_levels_) {
        for (const RowKey &k : classes_)
            if (is_missing_value(k, row)) return false;
    }
    const uint32_t all = classes_.empty() ? 0 : (1u << classes_.size()) - 1;
    key_of(row, all, key_);
    size_t at;
    // Runs of the same combination skip the hash lookup. The test on groups_ matters when there
    // are no class variables: the key is then empty and equals a cleared last_key_, yet no group
    // exists to point at.
    if (!groups_.empty() && key_ == last_key_) {
        at = last_group_;
    } else {
        auto found = index_.find(key_);
        if (found == index_.end()) {
            at = groups_.size();
            index_.emplace(key_, at);
            ClassGroup g;
            g.row.assign(row, row + row_size_);
            g.variables.resize(analysis_.size());
            groups_.push_back(std::move(g));
        } else {
            at = found->second;
        }
        last_key_ = key_;
        last_group_ = at;
    }
    ClassGroup &g = groups_[at];
    ++g.frequency;
    for (size_t v = 0; v < analysis_.size(); ++v) {
        const double x = row_number(row, analysis_[v]);
        VariableSummary &s = g.variables[v];
        // A missing analysis value still counts in the group's frequency but stays out of the
        // moments and the kept values.
        if (expr::is_missing(x)) {
            ++s.missing;
            continue;
        }
        s.moments.add(x);
        if (keep_values_) s.values.push_back(x);
    }
    return true;
}

std::vector<ClassGroup> ClassGroups::groups_of(uint32_t type) const {
    const size_t count = classes_.size();
    const uint32_t all = count ? (1u << count) - 1 : 0;
    std::vector<ClassGroup> out;
    if (type == all) {
        out = groups_;
    } else {
        std::unordered_map<std::string, size_t> merged;
        std::string key;
        // Groups are visited in the order they were first seen, so a merged group keeps the row of
        // its earliest observation. Finest groups (1,a) with 3 observations and (1,b) with 2
        // become, for type 2, one group of 5.
        for (const ClassGroup &g : groups_) {
            key_of(g.row.data(), type, key);
            auto [it, added] = merged.emplace(key, out.size());
            if (added) {
                out.push_back(g);
                continue;
            }
            ClassGroup &into = out[it->second];
            into.frequency += g.frequency;
            for (size_t v = 0; v < g.variables.size(); ++v)
                into.variables[v].merge(g.variables[v], keep_values_);
        }
    }
    std::vector<RowKey> keys;
    for (size_t i = 0; i < count; ++i)
        if (type & (1u << (count - 1 - i))) keys.push_back(classes_[i]);
    std::stable_sort(out.begin(), out.end(), [&](const ClassGroup &a, const ClassGroup &b) {
        return compare_rows(keys, a.row.data(), b.row.data()) < 0;
    });
    return out;
}

}  // namespace qor::procs
