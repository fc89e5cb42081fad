// The listing: the page writer every procedure writes through
// (listing_page.h), its tables (listing_table.h), and what the host's PRINT
// and CONTENTS procedures show of a member: a table of its observations,
// and its attributes and variables, rendered into text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "procs/listing_page.h"
#include "procs/listing_table.h"
#include "qorhost/kernel.h"

namespace qor::procs {

// The observations of a data set (name with options), the variables named
// in `variables` (all when empty), with an Obs column holding each
// observation's number. Values are shown with their formats. The table
// alone: no page headers, not centred.
qor_status print_data_set(std::string_view data_set, const std::vector<std::string> &variables,
                          std::string &out);

// The attributes of a data set and the list of its variables.
qor_status describe_data_set(std::string_view data_set, std::string &out);

}  // namespace qor::procs
