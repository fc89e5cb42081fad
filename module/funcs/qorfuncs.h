// qorfuncs: the qor table, whose unknown names resolve to host functions.
#pragma once

#include <lua.hpp>

namespace qor::funcs {

// Creates the global qor table with the qormeta metatable; returns it.
int luaopen_qorfuncs(lua_State *L);

}  // namespace qor::funcs
