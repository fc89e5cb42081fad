// The debugger's log stream: the log lines of the current submission handle
// diverted to a host stream object.
#pragma once

#include <lua.hpp>

#include "state/session_record.h"

namespace qor::logout {

// qorcore.install_debug_log_handler(stream, other): no results.
int qorcore_install_debug_log_handler(lua_State *L);

// qorcore.close_debug_log(): ends the diversion that
// install_debug_log_handler began, as the end of the state would; no results.
int qorcore_close_debug_log(lua_State *L);

// At the end of a state: one blank to the stream, then it is closed and
// released and the log is no longer diverted.
void close_debug_log_stream(state::SessionRecord &session);

}  // namespace qor::logout
