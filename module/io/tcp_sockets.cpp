/*
 * Gives Lua plain TCP calls on bare socket pointers while ownership stays on this side. A new
 * socket from _bind or _connect belongs to a PendingSocket until push_socket has entered it in the
 * session's live set; _close takes it out again. Calls that receive a socket from Lua pass it
 * through live_socket first and reach the host only with what that returns. Setup failures log a
 * line and end the step through fail_step, while _accept, _send and _receive report failure in
 * their results.
 */
#include "io/tcp_sockets.h"

#include <cerrno>

#include "driver/step_end.h"
#include "driver/step_record.h"
#include "host/log.h"
#include "host/pool.h"
#include "host/socket.h"
#include "io/live_sockets.h"

namespace qor::io {

namespace {

constexpr int32_t kStepFailed = 1012;
constexpr size_t kReceiveSize = 8192;
constexpr int32_t kBacklog = 64;
constexpr size_t kHostnamePoolSize = 1024;
// A send that the extension reports as done without taking a byte would
// repeat for ever; after this many such rounds in a row _send gives up.
constexpr int kIdleSendLimit = 64;

// IPv4, stream, TCP.
constexpr qor_socket_description kDescription = {
    QOR_SOCKET_FAMILY_IPV4, QOR_SOCKET_TYPE_STREAM, QOR_SOCKET_PROTOCOL_TCP, 0, {0, 0}};

// A socket this function made and has not handed to Lua yet: closed and
// released when the step ends before that.
class PendingSocket {
  public:
    explicit PendingSocket(qor_socket *socket) : socket_(socket) {}
    ~PendingSocket() {
        if (!socket_) return;
        host::host_sock_close(socket_);
        host::host_sock_release(socket_);
    }
    PendingSocket(const PendingSocket &) = delete;
    PendingSocket &operator=(const PendingSocket &) = delete;
    qor_socket *get() const { return socket_; }
    // Clears the pointer so that the destructor leaves the socket open for its new owner.
    qor_socket *hand_over() {
        qor_socket *s = socket_;
        socket_ = nullptr;
        return s;
    }

  private:
    qor_socket *socket_;
};

// The host-name pool of one _connect, closed however the call ends.
class HostnamePool {
  public:
    HostnamePool() {
        // A constructor has no result to report failure with, so a null pool stands for it and
        // _connect tests for that.
        if (host::host_pool_open(&pool_, kHostnamePoolSize, kHostnamePoolSize, 0, nullptr) != 0)
            pool_ = nullptr;
    }
    ~HostnamePool() {
        if (pool_) host::host_pool_close(pool_);
    }
    HostnamePool(const HostnamePool &) = delete;
    HostnamePool &operator=(const HostnamePool &) = delete;
    qor_pool *get() const { return pool_; }

  private:
    qor_pool *pool_ = nullptr;
};

[[noreturn]] void fail_step(lua_State *L) {
    driver::end_step_from_lua(L, kStepFailed);
}

// The session's TCP extension, loaded on first use.
qor_extension *tcp_extension(lua_State *L, state::SessionRecord *session) {
    // An extension that is already loaded is returned even while the session is closing; a first
    // load is refused then.
    if (session && session->tcp_extension) return session->tcp_extension;
    qor_extension *ext =
        session && !session->closing ? host::host_load_extension("vnitcp") : nullptr;
    // A missing session also ends here, so the store below has a session to write to.
    if (!ext) {
        host::host_log_message("%1zCouldn't load TCP extension");
        fail_step(L);
    }
    session->tcp_extension = ext;
    return ext;
}

// Where a new socket is tracked; the step ends without memory for it.
LiveSockets &tracking(lua_State *L, state::SessionRecord *session) {
    LiveSockets *live = session ? session_sockets(*session) : nullptr;
    if (!live) {
        host::host_log_message("%1zCouldn't allocate memory");
        fail_step(L);
    }
    return *live;
}

// A new socket of the session's TCP extension, and in `live` where it will
// be tracked; the step ends with `failure` in the log when there is none.
qor_socket *create_socket(lua_State *L, LiveSockets *&live, const char *failure) {
    state::SessionRecord *session = driver::current_session();
    // Extension and tracking are obtained before the socket exists, so a failure in either leaves
    // no socket to close.
    qor_extension *ext = tcp_extension(L, session);
    live = &tracking(L, session);
    int32_t error = 0;
    qor_socket *socket = host::host_tcp_socket(ext, &kDescription, &error);
    if (!socket) {
        host::host_log_message(failure);
        fail_step(L);
    }
    return socket;
}

// Hands a finished socket to Lua, tracked as live.
void push_socket(lua_State *L, LiveSockets &live, PendingSocket &socket) {
    // Tracked before it is handed over: if the live set cannot take it, the PendingSocket still
    // owns the socket and closes it.
    if (!live.add(socket.get())) {
        host::host_log_message("%1zCouldn't allocate memory");
        fail_step(L);
    }
    lua_pushlightuserdata(L, socket.hand_over());
}

uint16_t port_argument(lua_State *L, int index) {
    // A value that is no integer gives 0 without an error, and a larger one keeps its low 16 bits:
    // 65616 becomes 80.
    return static_cast<uint16_t>(lua_tointegerx(L, index, nullptr));
}

void warn_not_a_socket(const char *function) {
    host::host_log_message("%2zqorcore.%s: the argument is not an open socket.", function);
}

// The lines are complete log formats. Null for other codes makes _connect log the number instead.
const char *connect_failure_line(qor_status status) {
    switch (status) {
        case QOR_ERR_SOCKET_NO_MEMORY:
            return "%1zCouldn't allocate memory";
        case QOR_ERR_HOST_NOT_RESOLVED:
            return "%1zHostname resolution failed";
        case QOR_ERR_SERVICE_NOT_RESOLVED:
            return "%1zService name resolution failed";
        case QOR_ERR_SOCKET:
            return "%1zCould not connect to socket";
        default:
            return nullptr;
    }
}

}  // namespace

int qorcore_bind(lua_State *L) {
    const uint16_t port = port_argument(L, 1);
    LiveSockets *live = nullptr;
    PendingSocket socket(create_socket(L, live, "%1zCouldn't create server socket"));
    int32_t error = 0;
    host::host_sock_set_option(socket.get(), QOR_SOCKET_SEND_BUFFER, 8192);
    // Address reuse has an effect on the bind only when it is set before it. The results of the
    // three options are not looked at, so a refused option does not stop the setup.
    host::host_sock_set_option(socket.get(), QOR_SOCKET_REUSE_ADDRESS, 1);
    host::host_sock_set_option(socket.get(), QOR_SOCKET_RECEIVE_BUFFER, 8192);
    if (host::host_sock_bind(socket.get(), nullptr, 0, 0, 0, 0, port, 0, &error) != 0) {
        host::host_log_message("Could not bind to %d", static_cast<int>(port));
        fail_step(L);
    }
    // The port is read back because a request for port 0 leaves the choice to the system; Lua gets
    // the bound number, not the requested one.
    uint16_t bound = 0;
    if (host::host_sock_local_port(socket.get(), &bound, &error) != 0) {
        host::host_log_message("Could not get port %d", static_cast<int>(port));
        fail_step(L);
    }
    host::host_log_message("After bind : port is %d, calling listen now...",
                           static_cast<int>(bound));
    if (host::host_sock_listen(socket.get(), kBacklog, &error) != 0) {
        host::host_log_message("Failed to listen to port");
        fail_step(L);
    }
    lua_pushinteger(L, bound);
    // Pushed last, after the steps that can still fail, so the socket changes owner once it is
    // listening.
    push_socket(L, *live, socket);
    return 2;
}

int qorcore_accept(lua_State *L) {
    qor_socket *server = live_socket(L, 1);
    state::SessionRecord *session = driver::current_session();
    LiveSockets *live = session ? session_sockets(*session) : nullptr;
    qor_socket *accepted = nullptr;
    // Nothing here ends the step: no server socket, no live set, a failed accept and a failed add
    // lead to the same null result.
    if (server && live) {
        int32_t error = 0;
        accepted = host::host_sock_accept(server, 0, &error, 0);
        if (accepted && !live->add(accepted)) {
            host::host_sock_close(accepted);
            host::host_sock_release(accepted);
            accepted = nullptr;
        }
    }
    // Failure is a null light userdata, not nil, and Lua counts it as true; a script has to
    // compare the pointer.
    lua_pushlightuserdata(L, accepted);
    return 1;
}

int qorcore_connect(lua_State *L) {
    // Declared first so that the wide name allocated from it lives until the connect below is
    // over.
    HostnamePool pool;
    size_t length = 0;
    const char *name = lua_tolstring(L, 1, &length);
    if (!name) name = "";
    const uint16_t port = port_argument(L, 2);
    auto *wide = pool.get()
                     ? static_cast<qor_wchar *>(host::host_pool_alloc(pool.get(), 2 * length + 1))
                     : nullptr;
    // The limit is one unit per byte of the name: "localhost" has 9 bytes, so at most 9 units. The
    // -1 lets a failed pool, a failed allocation and a failed conversion share one exit, before a
    // socket has been made.
    const ptrdiff_t units = wide ? host::host_to_wide(name, length, wide, length) : -1;
    if (units < 0) {
        host::host_log_message("%1zTough luck getting a regular string into VN");
        fail_step(L);
    }
    host::host_log_message("Connecting to %s:%d", name, static_cast<int>(port));
    LiveSockets *live = nullptr;
    PendingSocket socket(create_socket(L, live, "%1zCouldn't create client socket"));
    int32_t error = 0;
    host::host_sock_set_option(socket.get(), QOR_SOCKET_NO_DELAY, 1);
    const qor_status status = host::host_sock_connect(
        socket.get(), wide, static_cast<size_t>(units), 0, 0, 0, port, &error);
    // The PendingSocket still owns the socket on this path, so no explicit close is needed.
    if (status != 0) {
        if (const char *line = connect_failure_line(status))
            host::host_log_message(line);
        else
            host::host_log_message("%1zBad return code %d", static_cast<int>(status));
        fail_step(L);
    }
    push_socket(L, *live, socket);
    return 1;
}

int qorcore_send(lua_State *L) {
    size_t length = 0;
    const char *data = lua_tolstring(L, 2, &length);
    if (!data) data = "";
    qor_socket *socket = live_socket(L, 1);
    if (!socket) {
        lua_pushinteger(L, QOR_ERR_SOCKET);
        return 1;
    }
    size_t sent = 0;
    qor_status status = 0;
    int idle_rounds = 0;
    // The test comes last, so an empty string still makes one host call and returns its status. A
    // text of 10000 bytes of which the host first takes 8192 goes round again with the remaining
    // 1808.
    do {
        const size_t remaining = length - sent;
        size_t taken = remaining;
        int32_t error = 0;
        status = host::host_sock_send(socket, data + sent, &taken, 0, &error, 0);
        if (status != 0) break;
        // taken goes in as the bytes offered and comes back as the bytes accepted; the cap keeps
        // sent from passing length, which would make the next unsigned remaining wrap around.
        if (taken > remaining) taken = remaining;
        if (taken == 0 && remaining > 0 && ++idle_rounds >= kIdleSendLimit) {
            status = QOR_ERR_SOCKET;
            break;
        }
        // One accepted byte restarts the count, so a slow connection that still moves is not given
        // up.
        if (taken > 0) idle_rounds = 0;
        sent += taken;
    } while (sent < length);
    lua_pushinteger(L, status);
    return 1;
}

int qorcore_receive(lua_State *L) {
    char buffer[kReceiveSize];
    size_t length = kReceiveSize;
    int32_t error = 0;
    qor_status status;
    if (qor_socket *socket = live_socket(L, 1)) {
        status = host::host_sock_receive(socket, buffer, &length, 0, &error, 0);
        // One call delivers at most 8192 bytes; the cap keeps the push below inside the buffer.
        if (length > kReceiveSize) length = kReceiveSize;
    } else {
        status = QOR_ERR_SOCKET;
        error = EBADF;
        // The buffer has not been filled on this path, so a length of 0 keeps its contents from
        // being read.
        length = 0;
    }
    lua_pushlstring(L, buffer, length);
    lua_pushinteger(L, static_cast<lua_Integer>(length));
    lua_pushinteger(L, status);
    // The error number accompanies QOR_ERR_SOCKET alone; with other statuses the fourth result is
    // 0.
    lua_pushinteger(L, status == QOR_ERR_SOCKET ? error : 0);
    return 4;
}

int qorcore_settimeout(lua_State *L) {
    // Only the sign counts: a negative number, also the default, makes the socket blocking, while
    // 0 and 5 both make it non-blocking. No duration is stored.
    const lua_Number t = luaL_optnumber(L, 2, -1);
    luaL_optlstring(L, 3, "b", nullptr);  // the mode is accepted and not used
    if (qor_socket *socket = live_socket(L, 1))
        host::host_sock_set_option(socket, QOR_SOCKET_NON_BLOCKING, t < 0 ? 0 : 1);
    else
        warn_not_a_socket("_settimeout");
    lua_pushinteger(L, 1);
    return 1;
}

int qorcore_close(lua_State *L) {
    qor_socket *socket = live_socket(L, 1);
    if (!socket) {
        warn_not_a_socket("_close");
        return 0;
    }
    // Forgotten before it is released, so the live set does not keep a pointer to a released
    // socket.
    driver::current_session()->live_sockets->forget(socket);
    host::host_sock_close(socket);
    host::host_sock_release(socket);
    return 0;
}

}  // namespace qor::io
