// Transcoding between the session encoding and wide characters, and the
// named pools of the extension loader.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/status.h"
#include "qorhost/transcode.h"

namespace qor::host {

inline qor_status host_transcode_to_wide(const char *text, size_t length, qor_wchar *out,
                                         size_t capacity_bytes, size_t *out_bytes,
                                         uint32_t flags = 0) {
    const qor_transcode_routines *t = use(QOR_FAMILY_STRING)->transcode;
    if (!t) return QOR_ERR_NOT_SUPPORTED;
    return t->to_wide(text, length, out, capacity_bytes, out_bytes, flags);
}

inline qor_status host_transcode_from_wide(const qor_wchar *text, size_t bytes, char *out,
                                           size_t capacity, size_t *out_length,
                                           uint32_t flags = 0) {
    const qor_transcode_routines *t = use(QOR_FAMILY_STRING)->transcode;
    if (!t) return QOR_ERR_NOT_SUPPORTED;
    return t->from_wide(text, bytes, out, capacity, out_length, flags);
}

// A pool of the extension loader's, closed with host_pool_close; null on failure.
inline qor_pool *host_create_named_pool(const uint32_t *parameters, const char *name) {
    const qor_extension_loader *loader = binding().loader;
    use(QOR_FAMILY_EXT);
    return loader->create_pool ? loader->create_pool(parameters, 0, name) : nullptr;
}

}  // namespace qor::host
