// The TCP extension's operations: making a socket through the extension's
// entry point, and the socket object's own table of operations.
#pragma once

#include "host/extension.h"
#include "qorhost/socket.h"

namespace qor::host {

// Makes a socket with `description`; null when the extension has no entry
// point or makes none.
inline qor_socket *host_tcp_socket(qor_extension *ext, const qor_socket_description *description,
                                   int32_t *error, uint32_t reserved1 = 0, uint32_t reserved2 = 0) {
    // The entry point is looked up by name on every call and comes back untyped; the cast must
    // match the real signature, as the compiler cannot check it.
    auto make = reinterpret_cast<qor_tcp_socket_entry>(host_extension_entry(ext, "tcp_socket"));
    use(QOR_FAMILY_SOCKET);
    return make ? make(ext, description, error, reserved1, reserved2) : nullptr;
}

// This wrapper and the ones below call through the table held in the socket itself, so `s` must
// not be null. Test the result of host_tcp_socket before using it here.
inline void host_sock_set_option(qor_socket *s, int32_t option, int32_t value) {
    use(QOR_FAMILY_SOCKET);
    s->ops->set_option(s, option, value);
}

// The address is wide text, such as host_to_wide produces. Check that function's result for -1
// before passing it as `length`: turned into size_t, -1 becomes the largest value.
inline qor_status host_sock_bind(qor_socket *s, const qor_wchar *address, size_t length,
                                 uint32_t r1, uint32_t r2, uint32_t r3, uint16_t port,
                                 uint32_t flags, int32_t *error) {
    use(QOR_FAMILY_SOCKET);
    return s->ops->bind(s, address, length, r1, r2, r3, port, flags, error);
}

inline qor_status host_sock_local_port(qor_socket *s, uint16_t *port, int32_t *error) {
    use(QOR_FAMILY_SOCKET);
    return s->ops->local_port(s, port, error);
}

inline qor_status host_sock_listen(qor_socket *s, int32_t backlog, int32_t *error) {
    use(QOR_FAMILY_SOCKET);
    return s->ops->listen(s, backlog, error);
}

inline qor_socket *host_sock_accept(qor_socket *s, uint32_t flags, int32_t *error,
                                    uint32_t reserved) {
    use(QOR_FAMILY_SOCKET);
    return s->ops->accept(s, flags, error, reserved);
}

inline qor_status host_sock_connect(qor_socket *s, const qor_wchar *host, size_t length,
                                    uint32_t r1, uint32_t r2, uint32_t r3, uint16_t port,
                                    int32_t *error) {
    use(QOR_FAMILY_SOCKET);
    return s->ops->connect(s, host, length, r1, r2, r3, port, error);
}

// The length goes by pointer when sending as well as when receiving, so it must be a variable the
// host can write to.
inline qor_status host_sock_send(qor_socket *s, const void *data, size_t *length, uint32_t flags,
                                 int32_t *error, uint32_t reserved) {
    use(QOR_FAMILY_SOCKET);
    return s->ops->send(s, data, length, flags, error, reserved);
}

inline qor_status host_sock_receive(qor_socket *s, void *buffer, size_t *length, uint32_t flags,
                                    int32_t *error, uint32_t reserved) {
    use(QOR_FAMILY_SOCKET);
    return s->ops->receive(s, buffer, length, flags, error, reserved);
}

inline void host_sock_close(qor_socket *s) {
    use(QOR_FAMILY_SOCKET);
    s->ops->close(s);
}

inline void host_sock_release(qor_socket *s) {
    use(QOR_FAMILY_SOCKET);
    s->ops->release(s);
}

// host_to_wide into a caller's buffer of `capacity` units: the count
// written, 0 for an empty text; -1 when it does not convert.
inline ptrdiff_t host_to_wide(const char *text, size_t length, qor_wchar *out, size_t capacity) {
    use(QOR_FAMILY_EXT);
    // An empty text has to return here, because a count of 0 from the loader is read below as a
    // failure and would give -1.
    if (length == 0) return 0;
    size_t written = binding().loader->to_wide(text, length, out, capacity);
    // Five units written gives 5; none written for a non-empty text gives -1.
    return written == 0 ? -1 : static_cast<ptrdiff_t>(written);
}

}  // namespace qor::host
