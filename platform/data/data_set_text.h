// Opening a data set named as a program writes it: "lib.member" followed by
// data set options in parentheses, such as "work.a(where=(x>1) obs=10)".
// The options go through the same scanner and option parser a module uses.
#pragma once

#include <string_view>

#include "qorhost/data.h"

namespace qor::data {

// Opens the data set for `mode`; on failure *out is null. A rejected
// option leaves its message pending until the request is released here, so
// it reaches the log when a host exists.
qor_status open_data_set(std::string_view text, uint32_t mode, qor_member *&out);

// Fills the request's names and parsed options from the text; the caller
// releases the request (release_open_request) whatever the result.
qor_status parse_data_set_text(std::string_view text, qor_open_request &request);

}  // namespace qor::data
