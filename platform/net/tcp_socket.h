// Socket objects of the TCP extension: IPv4 stream sockets on POSIX
// descriptors, behind the extension's table of operations.
#pragma once

#include "qorhost/socket.h"

namespace qor::net {

// A new socket for `description`, or null with the system's error number
// in *error (EPROTONOSUPPORT for anything but an IPv4 TCP stream).
qor_socket *make_tcp_socket(const qor_socket_description *description, int32_t *error);

// The descriptor under a socket of this extension (-1 once closed).
int socket_descriptor(const qor_socket *socket);

}  // namespace qor::net
