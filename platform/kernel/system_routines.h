// The kernel's system family: the environment.
#pragma once

#include "qorhost/system.h"

namespace qor::kernel {

const qor_system_routines *system_routines();

}  // namespace qor::kernel
