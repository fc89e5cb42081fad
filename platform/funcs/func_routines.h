// The kernel's function family: the C routine table over the catalogue.
#pragma once

#include "qorhost/func.h"

namespace qor::funcs {

// The table to hang on the kernel object; registers the family's status
// texts with the message catalogue on first use.
const qor_func_routines *func_routines();

}  // namespace qor::funcs
