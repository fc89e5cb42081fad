/*
 * Implements socket objects as a POSIX descriptor behind a table of operations. Creation and
 * accept both end in one wrapping step that ties a descriptor to the table, and callers then reach
 * the functions here through that table. Each operation recovers the descriptor from the base
 * pointer, makes its system call and reports a return code, with the system's error number going
 * to an optional place. Closing and releasing are separate: a closed object still exists, with
 * descriptor -1, until it is released.
 */
#include "net/tcp_socket.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "kernel/wide_text.h"
#include "net/host_resolution.h"
#include "net/socket_options.h"

namespace qor::net {

namespace {

struct TcpSocket {
    // Must stay the first member: the casts between qor_socket and TcpSocket rely on both having
    // the same address.
    qor_socket base;
    int descriptor;
};

TcpSocket *of(qor_socket *socket) {
    return reinterpret_cast<TcpSocket *>(socket);
}

void put_error(int32_t *place, int32_t value) {
    if (place) *place = value;
}

// Call this directly after the failed system call, because another library call in between could
// overwrite errno.
qor_status failed(int32_t *error_place) {
    put_error(error_place, errno);
    return QOR_ERR_SOCKET;
}

qor_socket *wrap(int descriptor, int32_t *error);

// The address of a host named in wide characters; null names every local address.
qor_status address_of(const qor_wchar *name, size_t length, uint16_t port, sockaddr_in &out,
                      int32_t *error) {
    // Zeroing the structure also clears its padding bytes. For a named host the resolver's result
    // later replaces the family and port set here.
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    if (!name) {
        out.sin_addr.s_addr = htonl(INADDR_ANY);
        return 0;
    }
    std::string text;
    if (!kernel::wide_to_utf8(name, length, text)) return QOR_ERR_HOST_NOT_RESOLVED;
    int32_t system_error = 0;
    qor_status status = resolve_ipv4(text, port, out, system_error);
    // The caller's error place is written only when the system gave a number; for a plain unknown
    // name it keeps its old content.
    if (status == QOR_ERR_SOCKET) put_error(error, system_error);
    return status;
}

void set_option(qor_socket *s, int32_t option, int32_t value) {
    apply_socket_option(of(s)->descriptor, option, value);
}

qor_status bind_socket(qor_socket *s, const qor_wchar *address, size_t length, uint32_t, uint32_t,
                       uint32_t, uint16_t port, uint32_t, int32_t *error) {
    sockaddr_in where;
    if (qor_status status = address_of(address, length, port, where, error)) return status;
    if (bind(of(s)->descriptor, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0)
        return failed(error);
    return 0;
}

// Useful after binding to port 0, where the system picks the port: getsockname reports the one
// really in use.
qor_status local_port(qor_socket *s, uint16_t *port, int32_t *error) {
    sockaddr_in where{};
    socklen_t size = sizeof where;
    if (getsockname(of(s)->descriptor, reinterpret_cast<sockaddr *>(&where), &size) != 0)
        return failed(error);
    if (port) *port = ntohs(where.sin_port);
    return 0;
}

qor_status listen_socket(qor_socket *s, int32_t backlog, int32_t *error) {
    if (listen(of(s)->descriptor, backlog) != 0) return failed(error);
    return 0;
}

qor_socket *accept_socket(qor_socket *s, uint32_t, int32_t *error, uint32_t) {
    int descriptor;
    // A signal that arrives while waiting is no failure, so the accept is repeated. SOCK_CLOEXEC
    // keeps the new descriptor from leaking into programs started with exec.
    do descriptor = accept4(of(s)->descriptor, nullptr, nullptr, SOCK_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        put_error(error, errno);
        return nullptr;
    }
    // A connection accepted from a non-blocking socket starts out blocking.
    return wrap(descriptor, error);
}

// A blocking connect that a signal interrupted goes on in the background:
// wait for its outcome.
int finish_interrupted_connect(int descriptor) {
    // The socket becomes writable when the connect has ended, whether it succeeded or failed; -1
    // waits without a time limit.
    pollfd waiting{descriptor, POLLOUT, 0};
    int ready;
    do ready = poll(&waiting, 1, -1);
    while (ready < 0 && errno == EINTR);
    if (ready < 0) return errno;
    int outcome = 0;
    socklen_t size = sizeof outcome;
    // Writability alone does not tell success. SO_ERROR holds the result of the connect, 0 when it
    // is established.
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &outcome, &size) != 0) return errno;
    return outcome;
}

qor_status connect_socket(qor_socket *s, const qor_wchar *host, size_t length, uint32_t, uint32_t,
                          uint32_t, uint16_t port, int32_t *error) {
    // A null name would mean every local address in address_of, which is right for bind but is no
    // destination.
    if (!host) return QOR_ERR_HOST_NOT_RESOLVED;
    sockaddr_in where;
    if (qor_status status = address_of(host, length, port, where, error)) return status;
    const int descriptor = of(s)->descriptor;
    if (connect(descriptor, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0) return 0;
    // After EINTR the connect must not simply be repeated, since the first attempt is still
    // running. Other errors are final, including EINPROGRESS from a non-blocking socket.
    if (errno != EINTR) return failed(error);
    if (int outcome = finish_interrupted_connect(descriptor)) {
        put_error(error, outcome);
        return QOR_ERR_SOCKET;
    }
    return 0;
}

// `*length` holds the bytes offered on entry and the bytes taken on return. The system may take
// fewer, say 3000 of 8000, and the caller then has to send the rest. A null `length` offers zero
// bytes.
qor_status send_bytes(qor_socket *s, const void *data, size_t *length, uint32_t, int32_t *error,
                      uint32_t) {
    const size_t offered = length ? *length : 0;
    ssize_t sent;
    // A peer that has gone away is an error of this call, not a signal.
    do sent = send(of(s)->descriptor, data, offered, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        if (length) *length = 0;
        return failed(error);
    }
    if (length) *length = static_cast<size_t>(sent);
    return 0;
}

qor_status receive_bytes(qor_socket *s, void *buffer, size_t *length, uint32_t, int32_t *error,
                         uint32_t) {
    const size_t room = length ? *length : 0;
    if (length) *length = 0;
    // With no room, recv could return 0 and look like a closed connection, so the call ends here.
    // This also covers a null `length`, which makes the later write through it valid.
    if (room == 0) return 0;
    ssize_t received;
    do received = recv(of(s)->descriptor, buffer, room, 0);
    while (received < 0 && errno == EINTR);
    if (received < 0) return failed(error);
    // Zero bytes with room in the buffer mean that the peer has ended its side of the stream.
    if (received == 0) return QOR_ERR_SOCKET_CLOSED_BY_PEER;
    *length = static_cast<size_t>(received);
    return 0;
}

void close_socket(qor_socket *s) {
    TcpSocket *socket = of(s);
    if (socket->descriptor >= 0) close(socket->descriptor);
    // The -1 makes a second close, or a release after a close, do nothing to a descriptor number
    // the system may have given to someone else.
    socket->descriptor = -1;
}

void release_socket(qor_socket *s) {
    close_socket(s);
    delete of(s);
}

// The entries are matched by position, so their order has to follow the fields of qor_socket_ops.
const qor_socket_ops kOps = {
    set_option,     bind_socket, local_port,    listen_socket, accept_socket,
    connect_socket, send_bytes,  receive_bytes, close_socket,  release_socket,
};

// Takes over the descriptor: if the object cannot be allocated, the descriptor is closed here and
// callers must not close it again.
qor_socket *wrap(int descriptor, int32_t *error) {
    auto *socket = new (std::nothrow) TcpSocket{{&kOps}, descriptor};
    if (!socket) {
        close(descriptor);
        put_error(error, ENOMEM);
        return nullptr;
    }
    return &socket->base;
}

}  // namespace

qor_socket *make_tcp_socket(const qor_socket_description *d, int32_t *error) {
    // Protocol 0 is accepted as the default, which for an IPv4 stream is TCP.
    if (!d || d->family != QOR_SOCKET_FAMILY_IPV4 || d->type != QOR_SOCKET_TYPE_STREAM ||
        (d->protocol != QOR_SOCKET_PROTOCOL_TCP && d->protocol != 0)) {
        put_error(error, EPROTONOSUPPORT);
        return nullptr;
    }
    int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (descriptor < 0) {
        put_error(error, errno);
        return nullptr;
    }
    return wrap(descriptor, error);
}

int socket_descriptor(const qor_socket *socket) {
    return reinterpret_cast<const TcpSocket *>(socket)->descriptor;
}

}  // namespace qor::net
