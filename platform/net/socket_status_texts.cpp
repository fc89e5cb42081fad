/*
 * Gives the message catalogue an error text for each of the socket return codes listed here. The
 * texts go into the catalogue's single shared instance, so they can be looked up by code once this
 * function has run.
 */
#include "net/socket_status_texts.h"

#include "kernel/messages.h"
#include "qorhost/socket.h"

namespace qor::net {

void register_socket_status_texts() {
    using kernel::Severity;
    kernel::MessageCatalogue &m = kernel::MessageCatalogue::instance();
    m.add_status(QOR_ERR_SOCKET_NO_MEMORY, Severity::error, "Out of memory for the socket.");
    m.add_status(QOR_ERR_SOCKET, Severity::error,
                 "The socket operation failed; the system's error number tells why.");
    m.add_status(QOR_ERR_SOCKET_CLOSED_BY_PEER, Severity::error,
                 "The connection was closed by the other side.");
    m.add_status(QOR_ERR_HOST_NOT_RESOLVED, Severity::error,
                 "The host name could not be resolved.");
    m.add_status(QOR_ERR_SERVICE_NOT_RESOLVED, Severity::error,
                 "The service name could not be resolved.");
}

}  // namespace qor::net
