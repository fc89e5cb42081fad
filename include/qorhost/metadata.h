/*
 * The metadata family: a connection to the host's metadata server.
 *
 * The server answers text requests about the libraries a host session has
 * published (see docs/lua/metadata.md for the request language). The host
 * reaches it over HTTP/1.1: each request is one POST of the request text,
 * the response body comes back. One connection object keeps one TCP
 * connection open between requests (keep-alive) and opens a new one when
 * the server has closed it.
 *
 * The server is named by the host options METADATAHOST and METADATAPORT,
 * read when the connection is made; METADATATIMEOUT bounds the wait for a
 * response.
 */
#ifndef QORHOST_METADATA_H
#define QORHOST_METADATA_H

#include <stddef.h>
#include <stdint.h>

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Zero-fill it and set the request text; `send` fills the response, which
 * stays valid (and owned by the connection) until `release_response`. */
typedef struct qor_metadata_request {
    const char *text;
    size_t length;
    const char *response; /* not zero-terminated */
    size_t response_length;
    void *reserved[4];
} qor_metadata_request;

typedef struct qor_metadata_connection qor_metadata_connection;

typedef struct qor_metadata_connection_ops {
    /* Sends one request and waits for its response: 0, or a failure status
     * (a response other than success has its reason written to the log). */
    qor_status (*send)(qor_metadata_connection *connection, qor_metadata_request *request);
    /* Frees the response of a request (harmless when there is none). */
    void (*release_response)(qor_metadata_connection *connection, qor_metadata_request *request);
    /* Closes the connection and frees the object. */
    void (*close)(qor_metadata_connection *connection);
} qor_metadata_connection_ops;

struct qor_metadata_connection {
    const qor_metadata_connection_ops *ops;
};

typedef struct qor_metadata_routines {
    /* Connects to the server the options name, for the session of
     * `handle`: 0 and *out set, or a failure status and *out null. */
    qor_status (*connect)(qor_session *handle, qor_metadata_connection **out, uint32_t flags);
} qor_metadata_routines;

/* Failures of the family. */
#define QOR_ERR_METADATA_NO_SERVER ((int32_t)0x8000A001u)   /* no host or port is set */
#define QOR_ERR_METADATA_UNREACHABLE ((int32_t)0x8000A002u) /* the server cannot be reached */
#define QOR_ERR_METADATA_LOST ((int32_t)0x8000A003u)        /* the connection broke */
#define QOR_ERR_METADATA_BAD_RESPONSE ((int32_t)0x8000A004u)
#define QOR_ERR_METADATA_REFUSED ((int32_t)0x8000A005u) /* an answer other than success */
#define QOR_ERR_METADATA_TIMEOUT ((int32_t)0x8000A006u)
#define QOR_ERR_METADATA_NO_CONNECTION ((int32_t)0x8000A007u)

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_METADATA_H */
