// The host's built-in extension modules, known to the loader by name.
#pragma once

#include "kernel/extensions.h"

namespace qor::ext {

kernel::EntryTable vnlua_entries();
kernel::EntryTable vnefnc_entries();
kernel::EntryTable vnstring_entries();
kernel::EntryTable vnitcp_entries();

// Registers every built-in extension with the process's loader.
void register_builtin_extensions();

}  // namespace qor::ext
