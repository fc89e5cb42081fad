// The file information table of file, member and logical objects.
#pragma once

#include <lua.hpp>

#include "qorhost/file.h"

namespace qor::io {

// Asks the host for everything about an open file (file not null) or a
// logical name and pushes the table; nil, message on failure.
int push_file_info(lua_State *L, qor_file *file, const char *name);

}  // namespace qor::io
