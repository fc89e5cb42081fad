// The host registry's routine family.
#pragma once

#include "qorhost/registry.h"

namespace qor::registry {

const qor_registry_routines *registry_routines();

}  // namespace qor::registry
