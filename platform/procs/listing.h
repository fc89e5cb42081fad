// What the host's PRINT and CONTENTS procedures show of a member: a table
// of its observations, and its attributes and variables. Both render into
// text for the listing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qorhost/kernel.h"

namespace qor::procs {

// The observations of a data set (name with options), the variables named
// in `variables` (all when empty), with an Obs column. Values are shown
// with their formats.
qor_status print_data_set(std::string_view data_set, const std::vector<std::string> &variables,
                          std::string &out);

// The attributes of a data set and the list of its variables.
qor_status describe_data_set(std::string_view data_set, std::string &out);

}  // namespace qor::procs
