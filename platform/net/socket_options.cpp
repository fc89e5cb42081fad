/*
 * Maps the extension's option numbers to setsockopt and fcntl calls on a descriptor. The
 * dispatcher at the end picks the level and name, and the helpers turn the 32-bit value into the
 * form the system expects. Nothing is kept between calls. Values refused before a system call,
 * such as a negative timeout, return false without setting errno.
 */
#include "net/socket_options.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "qorhost/socket.h"

namespace qor::net {

namespace {

bool set_int(int descriptor, int level, int name, int value) {
    return setsockopt(descriptor, level, name, &value, sizeof value) == 0;
}

bool set_flag(int descriptor, int level, int name, int32_t value) {
    return set_int(descriptor, level, name, value != 0 ? 1 : 0);
}

bool set_timeout(int descriptor, int name, int32_t milliseconds) {
    if (milliseconds < 0) return false;
    timeval tv{};
    // The system wants whole seconds plus a remainder in microseconds: 1500 ms becomes 1 s and
    // 500000 us. Zero gives an all-zero timeval, which means no timeout.
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return setsockopt(descriptor, SOL_SOCKET, name, &tv, sizeof tv) == 0;
}

// A negative value turns lingering off. Zero keeps it on with no waiting time, which is a
// different setting from off.
bool set_linger(int descriptor, int32_t seconds) {
    linger value{};
    value.l_onoff = seconds >= 0 ? 1 : 0;
    value.l_linger = seconds >= 0 ? seconds : 0;
    return setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0;
}

// A buffer of at least `bytes`: a larger one the system already gives is
// kept, so that the system can go on sizing it to the connection (a fixed
// size would cap every transfer at one buffer per round trip).
bool set_buffer_at_least(int descriptor, int name, int32_t bytes) {
    if (bytes <= 0) return false;
    int current = 0;
    socklen_t size = sizeof current;
    // When the current size cannot be read, the requested size is set anyway.
    if (getsockopt(descriptor, SOL_SOCKET, name, &current, &size) == 0 && current >= bytes)
        return true;
    return set_int(descriptor, SOL_SOCKET, name, bytes);
}

bool set_non_blocking(int descriptor, int32_t on) {
    int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0) return false;
    // The other status flags are read first and written back, since F_SETFL replaces the whole
    // set.
    flags = on != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(descriptor, F_SETFL, flags) == 0;
}

}  // namespace

bool apply_socket_option(int descriptor, int32_t option, int32_t value) {
    switch (option) {
        case QOR_SOCKET_KEEPALIVE:
            return set_flag(descriptor, SOL_SOCKET, SO_KEEPALIVE, value);
        case QOR_SOCKET_LINGER:
            return set_linger(descriptor, value);
        case QOR_SOCKET_RECEIVE_TIMEOUT:
            return set_timeout(descriptor, SO_RCVTIMEO, value);
        case QOR_SOCKET_SEND_TIMEOUT:
            return set_timeout(descriptor, SO_SNDTIMEO, value);
        case QOR_SOCKET_NO_DELAY:
            return set_flag(descriptor, IPPROTO_TCP, TCP_NODELAY, value);
        case QOR_SOCKET_NON_BLOCKING:
            return set_non_blocking(descriptor, value);
        case QOR_SOCKET_RECEIVE_BUFFER:
            return set_buffer_at_least(descriptor, SO_RCVBUF, value);
        case QOR_SOCKET_REUSE_ADDRESS:
            return set_flag(descriptor, SOL_SOCKET, SO_REUSEADDR, value);
        case QOR_SOCKET_SEND_BUFFER:
            return set_buffer_at_least(descriptor, SO_SNDBUF, value);
        default:
            return false;
    }
}

}  // namespace qor::net
