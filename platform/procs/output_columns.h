// The variables a procedure writes to a member opened for output, found by
// name once the member's stored variables are fixed: KEEP=, DROP= and
// RENAME= given with the output change which variables are stored and
// their numbers, and a dropped variable is simply not written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qorhost/data.h"

namespace qor::procs {

class OutputColumns {
  public:
    // Call after the variables `names` (in the order the procedure writes
    // them) were defined and committed: fixes the layout and finds them.
    qor_status bind(qor_member *out, const std::vector<std::string> &names);

    // Stores the value of column `index` into the observation buffer
    // (8 bytes for a number; text bytes, or null and 0 for blanks).
    qor_status put(size_t index, const void *value, size_t length) const;
    qor_status put_number(size_t index, double value) const { return put(index, &value, 8); }
    size_t size() const { return numbers_.size(); }

  private:
    qor_member *out_ = nullptr;
    std::vector<int32_t> numbers_;  // 0: not stored
};

}  // namespace qor::procs
