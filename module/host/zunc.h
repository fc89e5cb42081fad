// Function compiler wrappers. A host without a function compiler offers no
// contexts, and then none is held.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/zunc.h"

namespace qor::host {

inline qor_zunc_context *host_zunc_context_open(qor_session *session) {
    qor_kernel *k = kernel();
    if (!k->zunc) return nullptr;
    return use(QOR_FAMILY_ZUNC)->zunc->context_open(session);
}

inline void host_zunc_context_close(qor_zunc_context *context) {
    if (context) use(QOR_FAMILY_ZUNC)->zunc->context_close(context);
}

}  // namespace qor::host
