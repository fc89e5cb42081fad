// The object library `xob`: host objects wrapped in Lua tables, methods
// called by name with positional and named arguments, attributes fetched
// into a table.
#pragma once

#include <lua.hpp>

namespace qor::io {

// Registry name of the xob table's metatable (its __index resolves methods).
inline constexpr const char kObjectMetatable[] = "qor.lua.xob.meta";

int luaopen_xob(lua_State *L);

}  // namespace qor::io
