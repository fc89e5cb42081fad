// The host's pending message: a failure whose text waits for parameters
// (such as the offending token of a data set option) and is written to the
// log when the request it belongs to is released.
#pragma once

#include <string_view>

#include "qorhost/kernel.h"

namespace qor::data {

void set_pending_message(qor_status status, std::string_view token);
void set_pending_parameter(int32_t index, std::string_view text);
// Writes the pending message, if any, to the host log and clears it.
void flush_pending_message();
void clear_pending_message();
bool pending_message(qor_status &status, std::string &parameter2);

}  // namespace qor::data
