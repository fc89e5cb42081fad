// Code-submission handle wrappers.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/submit.h"

namespace qor::host {

// A new handle under `parent` (a run level or another handle); null on failure.
inline qor_session *host_create_submit_handle(void *owner, const void *parent, const char *name,
                                              uint32_t length, uint32_t size) {
    qor_session *handle = nullptr;
    qor_status status = use(QOR_FAMILY_SUBMIT)->submit->create_handle(owner, parent, name, length,
                                                                      size, &handle);
    return status == 0 ? handle : nullptr;
}

inline void host_free_submit_handle(qor_session *handle) {
    use(QOR_FAMILY_SUBMIT)->submit->free_handle(handle);
}

inline qor_session *host_set_current_handle(int32_t mode, qor_session *handle, qor_status *error) {
    return use(QOR_FAMILY_SUBMIT)->submit->set_current_handle(mode, handle, error);
}

inline qor_status host_submit_begin(qor_session *handle) {
    return use(QOR_FAMILY_SUBMIT)->submit->begin(handle, 0, 0, 0);
}

inline qor_status host_submit_buffer_line(qor_session *handle, const char *text, size_t length,
                                          qor_submit_buffered *out) {
    return use(QOR_FAMILY_SUBMIT)->submit->buffer_line(handle, text, length, out);
}

inline qor_status host_submit_stage_line(qor_session *handle, qor_submit_line *line) {
    return use(QOR_FAMILY_SUBMIT)->submit->stage_line(handle, line);
}

inline qor_status host_submit_run(qor_session *handle) {
    return use(QOR_FAMILY_SUBMIT)->submit->run(handle, 0);
}

inline void host_submit_end(qor_session *handle) { use(QOR_FAMILY_SUBMIT)->submit->end(handle); }

}  // namespace qor::host
