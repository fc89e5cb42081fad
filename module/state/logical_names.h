// Paths of the host's logical names (file references).
#pragma once

#include <string>

#include "qorhost/kernel.h"

namespace qor::state {

// The path assigned to an 8-character blank-padded logical name; false when
// the name is not assigned (or the host has no logical names).
bool logical_name_path(const char *name8, qor_session *handle, std::string &path);

}  // namespace qor::state
