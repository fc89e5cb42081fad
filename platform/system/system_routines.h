// The kernel's system family: the environment, the clock, the release,
// identities, IEEE conversion, the native stack and the abort of a session.
// Filled from the services of this folder; the assembled host hangs it on
// the kernel object.
#pragma once

#include "qorhost/system.h"

namespace qor::system {

const qor_system_routines *system_routines();

}  // namespace qor::system
