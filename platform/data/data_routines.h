// The data family's routine table, installed on the kernel by the host.
#pragma once

#include "qorhost/data.h"

namespace qor::data {

// The table; the first call also registers the engine's status texts.
const qor_data_routines *data_routines();

}  // namespace qor::data
