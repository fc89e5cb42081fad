// `vupacore`: text requests to the host's metadata server over the one
// connection of the Lua state, made by `init` and kept in the session
// record until the state is terminated.
#pragma once

#include <lua.hpp>

namespace qor::data {

int vupacore_init(lua_State *L);       // 0, or the host's status of a failed connection
int vupacore_dorequest(lua_State *L);  // the response text, or nil

}  // namespace qor::data
