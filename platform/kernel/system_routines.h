// The kernel's system family: the environment, the clock, the release,
// identities, IEEE conversion, the native stack and the abort of a session.
// The services themselves live in platform/system/.
#pragma once

#include "qorhost/system.h"

namespace qor::kernel {

const qor_system_routines *system_routines();

}  // namespace qor::kernel
