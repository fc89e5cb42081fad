// The metadata family: the connection to the host's metadata server and
// the connection object's own operations.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/metadata.h"
#include "qorhost/status.h"

namespace qor::host {

// Connects for the session of `handle`; QOR_ERR_NOT_SUPPORTED when the host
// offers no metadata service.
inline qor_status host_metadata_connect(qor_session *handle, qor_metadata_connection **out,
                                        uint32_t flags = 0) {
    *out = nullptr;
    qor_kernel *k = use(QOR_FAMILY_METADATA);
    if (!k->metadata) return QOR_ERR_NOT_SUPPORTED;
    return k->metadata->connect(handle, out, flags);
}

inline qor_status host_metadata_send(qor_metadata_connection *c, qor_metadata_request *request) {
    use(QOR_FAMILY_METADATA);
    return c->ops->send(c, request);
}

inline void host_metadata_release(qor_metadata_connection *c, qor_metadata_request *request) {
    use(QOR_FAMILY_METADATA);
    c->ops->release_response(c, request);
}

inline void host_metadata_close(qor_metadata_connection *c) {
    use(QOR_FAMILY_METADATA);
    c->ops->close(c);
}

}  // namespace qor::host
