// Code-submission handle wrappers.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/submit.h"

namespace qor::host {

inline qor_session *host_create_submit_handle(void *parent_owner, qor_session *parent,
                                              const char *name, size_t length, uint32_t size) {
    return use(QOR_FAMILY_SUBMIT)->submit->create_handle(parent_owner, parent, name, length, size);
}

inline void host_free_submit_handle(qor_session *handle) {
    use(QOR_FAMILY_SUBMIT)->submit->free_handle(handle);
}

inline qor_session *host_set_current_handle(int32_t kind, qor_session *handle, qor_status *error) {
    return use(QOR_FAMILY_SUBMIT)->submit->set_current(kind, handle, error);
}

inline void host_submit_end(qor_session *handle) { use(QOR_FAMILY_SUBMIT)->submit->end(handle); }

}  // namespace qor::host
