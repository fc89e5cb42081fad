/*
 * The host's TCP extension "vnitcp": stream sockets.
 *
 * The extension's entry point "tcp_socket" makes a socket object; every
 * further operation is in the object's own table. Calls block unless the
 * socket was made non-blocking (option 7). Failures return a status and,
 * for QOR_ERR_SOCKET, put the system's error number (errno) in the
 * operation's error place.
 */
#ifndef QORHOST_SOCKET_H
#define QORHOST_SOCKET_H

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What socket to make: 24 bytes. Only family 2 (IPv4), type 1 (stream)
 * and protocol 6 (TCP) are made; flags and the reserved words are 0. */
typedef struct qor_socket_description {
    int32_t family;
    int32_t type;
    int32_t protocol;
    int32_t flags;
    int32_t reserved[2];
} qor_socket_description;

#define QOR_SOCKET_FAMILY_IPV4 2
#define QOR_SOCKET_TYPE_STREAM 1
#define QOR_SOCKET_PROTOCOL_TCP 6

/* Option numbers of set_option and their values:
 *   1 keep-alive probes (0 or 1)          2 linger on close, seconds (< 0: off)
 *   3 receive timeout, milliseconds (0: none)
 *   4 send timeout, milliseconds (0: none)
 *   6 no delay: send small segments at once (0 or 1)
 *   7 non-blocking mode (0 or 1)
 *   8 receive buffer of at least this many bytes (a larger one is kept)
 *   9 reuse of a local address (0 or 1)
 *  10 send buffer of at least this many bytes (a larger one is kept) */
enum qor_socket_option {
    QOR_SOCKET_KEEPALIVE = 1,
    QOR_SOCKET_LINGER = 2,
    QOR_SOCKET_RECEIVE_TIMEOUT = 3,
    QOR_SOCKET_SEND_TIMEOUT = 4,
    QOR_SOCKET_NO_DELAY = 6,
    QOR_SOCKET_NON_BLOCKING = 7,
    QOR_SOCKET_RECEIVE_BUFFER = 8,
    QOR_SOCKET_REUSE_ADDRESS = 9,
    QOR_SOCKET_SEND_BUFFER = 10
};

/* Return codes of the extension (besides 0). */
#define QOR_ERR_SOCKET_NO_MEMORY ((int32_t)0x803FC002u)
#define QOR_ERR_SOCKET ((int32_t)0x803FD003u) /* error number in the error place */
#define QOR_ERR_SOCKET_CLOSED_BY_PEER ((int32_t)0x803FD004u)
#define QOR_ERR_HOST_NOT_RESOLVED ((int32_t)0x803FD007u)
#define QOR_ERR_SERVICE_NOT_RESOLVED ((int32_t)0x803FD008u)

typedef struct qor_socket qor_socket;

typedef struct qor_socket_ops {
    /* Sets an option by number; an unknown number or a refused value is ignored. */
    void (*set_option)(qor_socket *socket, int32_t option, int32_t value);
    /* Binds to `port` (0: one the system chooses) on the address named in
     * wide characters, or on every local address when `address` is null. */
    qor_status (*bind)(qor_socket *socket, const qor_wchar *address, size_t length,
                       uint32_t reserved1, uint32_t reserved2, uint32_t reserved3, uint16_t port,
                       uint32_t flags, int32_t *error);
    /* The local port the socket is bound to. */
    qor_status (*local_port)(qor_socket *socket, uint16_t *port, int32_t *error);
    qor_status (*listen)(qor_socket *socket, int32_t backlog, int32_t *error);
    /* The next connection as a new socket; null when there is none (a
     * non-blocking socket with no connection waiting) or on failure. */
    qor_socket *(*accept)(qor_socket *socket, uint32_t flags, int32_t *error, uint32_t reserved);
    /* Connects to a host named in wide characters (a name or a dotted address). */
    qor_status (*connect)(qor_socket *socket, const qor_wchar *host, size_t length,
                          uint32_t reserved1, uint32_t reserved2, uint32_t reserved3,
                          uint16_t port, int32_t *error);
    /* Offers *length bytes; on success *length is the count taken (maybe fewer). */
    qor_status (*send)(qor_socket *socket, const void *data, size_t *length, uint32_t flags,
                       int32_t *error, uint32_t reserved);
    /* Receives at most *length bytes; on success *length is the count
     * received (at least 1). QOR_ERR_SOCKET_CLOSED_BY_PEER at the end of
     * the stream; *length is 0 after any failure. */
    qor_status (*receive)(qor_socket *socket, void *buffer, size_t *length, uint32_t flags,
                          int32_t *error, uint32_t reserved);
    /* Closes the connection; the object stays until release. */
    void (*close)(qor_socket *socket);
    /* Frees the object (closing it first when still open). */
    void (*release)(qor_socket *socket);
} qor_socket_ops;

struct qor_socket {
    const qor_socket_ops *ops;
};

/* The entry point "tcp_socket": a new socket, or null with the system's
 * error number in *error (EPROTONOSUPPORT for a description other than an
 * IPv4 TCP stream, ENOMEM without memory). */
typedef qor_socket *(*qor_tcp_socket_entry)(qor_extension *extension,
                                            const qor_socket_description *description,
                                            int32_t *error, uint32_t reserved1,
                                            uint32_t reserved2);

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_SOCKET_H */
