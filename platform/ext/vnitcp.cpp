// "vnitcp": the TCP extension. Its one entry point makes sockets; every
// other operation is in the socket object's own table (qorhost/socket.h).

#include "ext/builtin_extensions.h"
#include "net/socket_status_texts.h"
#include "net/tcp_socket.h"

namespace qor::ext {

namespace {

qor_socket *tcp_socket(qor_extension *, const qor_socket_description *description, int32_t *error,
                       uint32_t, uint32_t) {
    return net::make_tcp_socket(description, error);
}

// The catalogue knows the extension's codes from the start, so that every
// listing of the host's messages shows them.
[[maybe_unused]] const bool texts_registered = (net::register_socket_status_texts(), true);

}  // namespace

kernel::EntryTable vnitcp_entries() {
    return {{"tcp_socket", reinterpret_cast<void *>(&tcp_socket)}};
}

}  // namespace qor::ext
