// qorxaa: the host registry from Lua. Key objects, subkey and value
// iterators, reading, writing and deleting values, making and deleting keys.
#pragma once

#include <lua.hpp>

namespace qor::io {

int luaopen_qorxaa(lua_State *L);

}  // namespace qor::io
