// Raw access to the registry and to the table of globals. The driver's own
// lookups must run no metamethod, whatever user code set on these tables.
#pragma once

#include <lua.hpp>

namespace qor::state {

// Pushes registry[key].
inline void raw_get_registry(lua_State *L, const char *key) {
    lua_pushstring(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// registry[key] = the value on top, which is popped.
inline void raw_set_registry(lua_State *L, const char *key) {
    lua_pushstring(L, key);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the table of globals.
inline void push_globals(lua_State *L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
}

}  // namespace qor::state
