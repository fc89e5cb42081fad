// What a writer that produced a member itself may say of it before the
// member is closed: that its observations are in the order of some of its
// variables (the sort information, marked strong: the writer put them in
// that order), or that the new member is not wanted after all.
#pragma once

#include <string>
#include <vector>

#include "qorhost/data.h"

namespace qor::data {

// `keys` are variable names of a member open for output, a leading "-"
// for a descending key; `flags` is QOR_SORT_STRONG or QOR_SORT_WEAK. The
// keys up to the first one the member does not store are recorded (none:
// no sort information). A SORTEDBY= option given with the member still
// wins at close.
qor_status record_sort_order(qor_member *member, const std::vector<std::string> &keys,
                             uint16_t flags = QOR_SORT_STRONG);

// Fixes the stored variables of a member open for output now, as its first
// observation would: KEEP=, DROP= and RENAME= given with it take effect.
// The caller finds its variables by name afterwards (a dropped one is not
// found); numbers taken before may no longer hold.
qor_status fix_output_layout(qor_member *member);

// Marks a member open for output, update or V as failed: closing it then
// leaves any member of its name as it was and returns QOR_ERR_IO.
void abandon_output(qor_member *member);

}  // namespace qor::data
