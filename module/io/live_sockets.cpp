/*
 * Keeps a set of open sockets for each session and checks pointers coming from Lua against it. The
 * set hangs on the session record, where session_sockets creates it on demand and live_socket only
 * reads it. close_session_sockets closes what is left, deletes the set and nulls the field, so
 * later lookups find nothing.
 */
#include "io/live_sockets.h"

#include <new>
#include <vector>

#include "driver/step_record.h"
#include "host/socket.h"

namespace qor::io {

bool LiveSockets::add(qor_socket *socket) noexcept {
    try {
        sockets_.insert(socket);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void LiveSockets::close_all() noexcept {
    for (const qor_socket *socket : sockets_) {
        auto *open = const_cast<qor_socket *>(socket);
        host::host_sock_close(open);
        host::host_sock_release(open);
    }
    sockets_.clear();
}

LiveSockets *session_sockets(state::SessionRecord &session) noexcept {
    if (!session.live_sockets) session.live_sockets = new (std::nothrow) LiveSockets;
    return session.live_sockets;
}

qor_socket *live_socket(lua_State *L, int index) {
    if (!lua_islightuserdata(L, index)) return nullptr;
    // The candidate is only compared by address, not followed, so even a pointer to a released
    // socket can be tested.
    auto *candidate = static_cast<qor_socket *>(lua_touserdata(L, index));
    state::SessionRecord *session = driver::current_session();
    if (!candidate || !session || !session->live_sockets) return nullptr;
    return session->live_sockets->contains(candidate) ? candidate : nullptr;
}

void close_session_sockets(state::SessionRecord &session) noexcept {
    if (!session.live_sockets) return;
    session.live_sockets->close_all();
    delete session.live_sockets;
    session.live_sockets = nullptr;
}

}  // namespace qor::io
