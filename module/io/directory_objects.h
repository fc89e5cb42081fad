// Directory objects: an open host directory reached through a logical name.
#pragma once

#include <lua.hpp>

namespace qor::io {

int logical_opendir(lua_State *L);  // logical:opendir()

// Fills the metatable at the top with the methods of directory objects.
void register_directory_methods(lua_State *L);

}  // namespace qor::io
