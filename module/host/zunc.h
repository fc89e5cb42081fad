// Function compiler wrappers. A host without a function compiler offers no
// contexts, and then none is held.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/zunc.h"

namespace qor::host {

// Moves on whenever this module opens or closes a compiler context: a
// caller that remembers the descriptor it found knows that it still holds
// while the epoch is the one it found it in.
inline uint64_t &zunc_context_epoch() {
    static uint64_t epoch = 1;
    return epoch;
}

inline qor_zunc_context *host_zunc_context_open(qor_session *session) {
    qor_kernel *k = kernel();
    if (!k->zunc) return nullptr;
    ++zunc_context_epoch();
    return use(QOR_FAMILY_ZUNC)->zunc->context_open(session);
}

inline void host_zunc_context_close(qor_zunc_context *context) {
    ++zunc_context_epoch();
    if (context) use(QOR_FAMILY_ZUNC)->zunc->context_close(context);
}

inline const qor_zunc_function *host_zunc_find(qor_zunc_context *context, const char *name,
                                               size_t length) {
    if (!context) return nullptr;
    return use(QOR_FAMILY_ZUNC)->zunc->find(context, name, length);
}

inline qor_status host_zunc_prepare(qor_zunc_context *context, int32_t reserved, qor_status *error) {
    return use(QOR_FAMILY_ZUNC)->zunc->prepare(context, reserved, error);
}

inline bool host_zunc_is_current(const qor_zunc_context *context) {
    return context && use(QOR_FAMILY_ZUNC)->zunc->is_current(context) != 0;
}

}  // namespace qor::host
