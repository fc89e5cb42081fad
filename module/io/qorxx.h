// qorxx: external files and directories through the host's logical names.
#pragma once

#include <lua.hpp>

namespace qor::io {

int luaopen_qorxx(lua_State *L);

}  // namespace qor::io
