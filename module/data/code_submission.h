// qorcore.submit: Qor code handed back to the host from Lua.
#pragma once

#include <lua.hpp>

namespace qor::data {

// qorcore.submit (text, run): queues text on the current submission handle
// and, with run non-zero, has the host run everything queued.
int qorcore_submit(lua_State *L);

}  // namespace qor::data
