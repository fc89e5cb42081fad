// The macro-variable library `qorxj`: get and set in the current task's
// macro environment.
#pragma once

#include <lua.hpp>

namespace qor::io {

int luaopen_qorxj(lua_State *L);

}  // namespace qor::io
