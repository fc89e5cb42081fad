// Status codes of the file services, from the operating system's error numbers.
#pragma once

#include "qorhost/kernel.h"

namespace qor::files {

// The host status for an errno value of a failed file operation.
qor_status status_of_errno(int error);

// Registers the texts of the file services' statuses (once).
void register_file_status_texts();

}  // namespace qor::files
