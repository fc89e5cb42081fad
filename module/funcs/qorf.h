// qorf: host formats, informats and functions as Lua closures.
#pragma once

#include <lua.hpp>

namespace qor::funcs {

int luaopen_qorf(lua_State *L);

}  // namespace qor::funcs
