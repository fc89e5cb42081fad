// qorxp: printf-style log lines and numbered messages of the Lua message
// group, written to the log or returned as strings.
#pragma once

#include <lua.hpp>

namespace qor::logout {

int luaopen_qorxp(lua_State *L);

int qorxp_logf(lua_State *L);  // also qor.print
int qorxp_getf(lua_State *L);
int qorxp_logfmsg(lua_State *L);
int qorxp_getfmsg(lua_State *L);

}  // namespace qor::logout
