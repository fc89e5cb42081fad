// The sockets a Lua state has made and not yet closed. A socket reaches Lua
// as a bare light userdata, so every function that takes one looks it up
// here first: a closed socket, one from another session or any other value
// is refused instead of being used.
#pragma once

#include <lua.hpp>

#include <unordered_set>

#include "qorhost/socket.h"
#include "state/session_record.h"

namespace qor::io {

class LiveSockets {
  public:
    bool contains(const qor_socket *socket) const { return sockets_.count(socket) != 0; }
    // False when there is no memory to track it.
    bool add(qor_socket *socket) noexcept;
    void forget(qor_socket *socket) noexcept { sockets_.erase(socket); }
    // Closes and releases every socket still open.
    void close_all() noexcept;

  private:
    std::unordered_set<const qor_socket *> sockets_;
};

// The session's set, made on first use; null without memory.
LiveSockets *session_sockets(state::SessionRecord &session) noexcept;

// The live socket at stack index `index` of the running step's session, or
// null when the value is not one.
qor_socket *live_socket(lua_State *L, int index);

// At the end of a Lua session, before the TCP extension is released: every
// socket Lua code left open is closed.
void close_session_sockets(state::SessionRecord &session) noexcept;

}  // namespace qor::io
