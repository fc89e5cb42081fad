// qor.streaminit: seeds the host's random-number stream through the host
// call routine STREAMINIT.
#pragma once

#include <lua.hpp>

namespace qor::funcs {

// qor.streaminit(seed): seed is a number, a numeric text, or nil for the
// missing value. Returns what the routine returns.
int qor_streaminit(lua_State *L);

}  // namespace qor::funcs
