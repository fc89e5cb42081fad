// The function compiler's routine family. A compiler context lives for one
// top-level step and holds the functions compiled for it.
#pragma once

#include "qorhost/zunc.h"

namespace qor::zunc {

const qor_zunc_routines *zunc_routines();

}  // namespace qor::zunc
