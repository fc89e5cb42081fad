// The host's text for a return code, as a Lua string or a Lua error.
#pragma once

#include <lua.hpp>

#include "qorhost/kernel.h"

namespace qor::logout {

// Pushes the text of a host return code (one result).
void push_status_message(lua_State *L, qor_status status);

// Raises the text as a Lua error positioned like luaL_error. `handle` may
// be null for the top-level submission handle.
[[noreturn]] void raise_status_message(lua_State *L, qor_session *handle, qor_status status);

// The top-level submission handle: the global qor.lua.reb.
qor_session *top_level_handle(lua_State *L);

}  // namespace qor::logout
