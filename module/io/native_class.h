// How the I/O libraries register a native class: a metatable in the
// registry under its dotted name, whose __index is itself and which holds
// the class's methods and metamethods.
#pragma once

#include <lua.hpp>

namespace qor::io {

inline void register_native_class(lua_State *L, const char *name, const luaL_Reg *methods) {
    luaL_newmetatable(L, name);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    luaL_setfuncs(L, methods, 0);
    lua_pop(L, 1);
}

}  // namespace qor::io
