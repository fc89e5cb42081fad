// The BY statement of the summary procedures: BY [DESCENDING] name ...;
// the input must already be in that order, and the groups are read as
// they come.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "procs/row_order.h"
#include "procs/rows.h"
#include "procs/step_statements.h"
#include "qorhost/status.h"

namespace qor::procs {

struct ByList {
    std::vector<std::string> names;
    std::vector<bool> descending;
    int line = 0;
};

// Reads the statement's names; false, with an error written, when it
// names none or a name is not valid.
bool read_by_statement(const StepStatement &s, ByList &out);

// The keys of the BY variables in a layout that holds them all.
std::vector<RowKey> by_keys(const ByList &by, const RowLayout &layout);

// Follows the rows of a BY-ordered input: tells where a group starts and
// stops at the first row out of order.
class ByGroups {
  public:
    ByGroups(std::vector<RowKey> keys, size_t row_size)
        : keys_(std::move(keys)), previous_(row_size) {}

    // True when `row` starts a new group (the first row does). False, with
    // `out_of_order` set, when it orders before the row before it.
    bool next(const unsigned char *row, bool &out_of_order);
    // The key the order broke on (after out_of_order).
    const RowKey &broken_key() const { return keys_[static_cast<size_t>(broken_)]; }
    int64_t rows() const { return rows_; }

  private:
    std::vector<RowKey> keys_;
    std::vector<unsigned char> previous_;
    int64_t rows_ = 0;
    int broken_ = 0;
};

// "Line N: The data set D is not sorted by the BY variables: observation K
// has a lower value of V than the one before it." (or "a higher value" for
// a descending key).
void report_unsorted(int line, const std::string &data_set, int64_t observation, const RowKey &key);

// Reads every observation of an open input, packed by `layout`, in the
// groups of `by`: `group_row` holds the first row of the group being read,
// `group_ends()` runs before each group after the first, `take(row)` for
// every row. False after a row out of order (reported, naming `data_set`)
// or when group_ends() fails; otherwise `status` is the read's last status
// (QOR_END_OF_DATA once all was read) and `any` whether a row came.
template <class GroupEnds, class Take>
bool read_by_groups(qor_member *m, qor_observation_request &rq, const RowLayout &layout,
                    const ByList &by, const std::string &data_set,
                    std::vector<unsigned char> &group_row, qor_status &status, bool &any,
                    GroupEnds group_ends, Take take) {
    ByGroups groups(by_keys(by, layout), layout.row_size());
    std::vector<unsigned char> row(layout.row_size());
    group_row.assign(layout.row_size(), 0);
    any = false;
    while ((status = m->ops->read(&rq)) == QOR_OK) {
        layout.pack(rq.record, row.data());
        bool out_of_order = false;
        const bool starts = groups.next(row.data(), out_of_order);
        if (out_of_order) {
            report_unsorted(by.line, data_set, groups.rows(), groups.broken_key());
            return false;
        }
        if (starts && any && !group_ends()) return false;
        if (starts) std::memcpy(group_row.data(), row.data(), row.size());
        any = true;
        take(static_cast<const unsigned char *>(row.data()));
    }
    return true;
}

// "x=1 name=abc", for the heading of a group's table.
std::string by_heading(const ByList &by, const RowLayout &layout, const unsigned char *row);

}  // namespace qor::procs
