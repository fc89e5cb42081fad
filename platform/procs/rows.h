// Observations as packed rows: the variables a procedure reads, their
// values copied out of the member's observation buffer into one block of
// bytes (numbers as 8-byte doubles, texts blank-padded to their length),
// so that rows can be kept, sorted and written to files and back without
// a call per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "procs/output_columns.h"
#include "qorhost/data.h"

namespace qor::procs {

struct RowVariable {
    int32_t number = 0;  // in the member read
    std::string name;
    bool numeric = true;
    int32_t length = 8;
    size_t offset = 0;  // in the packed row
    std::string label, format, informat;
    int16_t format_width = 0, format_decimals = 0;
    int16_t informat_width = 0, informat_decimals = 0;
};

class RowLayout {
  public:
    // Every variable of the member, in its order.
    qor_status describe(qor_member *member);
    // Only the variables named, in that order; QOR_ERR_VARIABLE_NOT_FOUND
    // for a name the member lacks (`missing` then names it).
    qor_status describe(qor_member *member, const std::vector<std::string> &names,
                        std::string &missing);

    const std::vector<RowVariable> &variables() const { return variables_; }
    size_t row_size() const { return row_size_; }
    // The index of a variable by name (ignoring case), or -1.
    int find(std::string_view name) const;

    // Copies the values of the observation buffer just read into `row`.
    void pack(const unsigned char *record, unsigned char *row) const;

    // Defines the layout's variables, with their attributes, on a member
    // opened for output, and binds `columns` to them.
    qor_status define_on(qor_member *out, OutputColumns &columns) const;
    // Appends `row` as a new observation of the member `columns` is bound to.
    qor_status append(const OutputColumns &columns, qor_observation_request &request,
                      const unsigned char *row) const;

  private:
    qor_status add(qor_member *member, int32_t number);
    void plan_copies();

    struct Copy {
        size_t from, to, length;
    };
    std::vector<RowVariable> variables_;
    std::vector<int32_t> record_offsets_;
    std::vector<Copy> copies_;
    size_t row_size_ = 0;
};

double row_number(const unsigned char *row, size_t offset);

}  // namespace qor::procs
