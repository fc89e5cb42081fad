// Logical objects: Lua's hold on a host logical name (a file reference).
#pragma once

#include <lua.hpp>

namespace qor::io {

int qorxx_new(lua_State *L);
int qorxx_assign(lua_State *L);
int qorxx_assignl(lua_State *L);
int qorxx_assigned(lua_State *L);

// Fills the metatable at the top with the methods of logical objects.
void register_logical_methods(lua_State *L);

}  // namespace qor::io
