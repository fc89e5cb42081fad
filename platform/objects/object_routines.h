// The kernel's object family, and the host extension through which Lua
// code obtains the host's objects. The assembled host hangs the family on
// the kernel object and registers the extension with the loader.
#pragma once

#include "qorhost/object.h"

namespace qor::objects {

// The family's table; the first call registers the classes, their symbols
// and the status texts of the object system.
const qor_object_routines *object_routines();

// Makes "hostobjects" known to `require` (entry point luaopen_hostobjects).
void register_object_extension();

}  // namespace qor::objects
