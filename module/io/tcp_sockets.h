// qorcore._bind, _accept, _connect, _send, _receive, _settimeout, _close:
// plain TCP sockets for socket layers written in Lua, through the host's
// TCP extension "vnitcp".
//
// A socket is a bare light userdata; results are numbers and strings and
// nothing is raised as a Lua error (apart from _settimeout's argument
// checks). A failure while a socket is set up (_bind, _connect) writes its
// line to the log and ends the step with 1012: the code after the call
// does not run, even under pcall.
#pragma once

#include <lua.hpp>

namespace qor::io {

int qorcore_bind(lua_State *L);
int qorcore_accept(lua_State *L);
int qorcore_connect(lua_State *L);
int qorcore_send(lua_State *L);
int qorcore_receive(lua_State *L);
int qorcore_settimeout(lua_State *L);
int qorcore_close(lua_State *L);

}  // namespace qor::io
