// Host code-submission handle wrappers.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/submit.h"

namespace qor::host {

// Passes code submission on to the host's submit routine table. The handle is a qor_session,
// delivered through `out` here, given to the begin, line, run and end wrappers, and finally to
// host_free_submit_handle. Nothing is remembered between calls, so keeping the calls in order is
// up to the caller.
inline qor_status host_create_submit_handle(void *owner, const void *parent, const char *name,
                                            uint32_t name_length, uint32_t size,
                                            qor_session **out) {
    return use(QOR_FAMILY_SUBMIT)
        ->submit->create_handle(owner, parent, name, name_length, size, out);
}

inline qor_status host_submit_begin(qor_session *handle, int32_t a = 0, int32_t b = 0,
                                    int32_t c = 0) {
    return use(QOR_FAMILY_SUBMIT)->submit->begin(handle, a, b, c);
}

inline qor_status host_submit_buffer_line(qor_session *handle, const char *text, size_t length,
                                          qor_submit_buffered *out) {
    return use(QOR_FAMILY_SUBMIT)->submit->buffer_line(handle, text, length, out);
}

// Takes a line record the host may change, where host_submit_buffer_line takes plain text and
// fills a separate result.
inline qor_status host_submit_stage_line(qor_session *handle, qor_submit_line *line) {
    return use(QOR_FAMILY_SUBMIT)->submit->stage_line(handle, line);
}

inline qor_status host_submit_run(qor_session *handle, int32_t reserved = 0) {
    return use(QOR_FAMILY_SUBMIT)->submit->run(handle, reserved);
}

inline qor_status host_submit_end(qor_session *handle) {
    return use(QOR_FAMILY_SUBMIT)->submit->end(handle);
}

inline void host_free_submit_handle(qor_session *handle) {
    use(QOR_FAMILY_SUBMIT)->submit->free_handle(handle);
}

// The status travels through `error` because the return value is a session.
inline qor_session *host_set_current_handle(int32_t mode, qor_session *handle, qor_status *error) {
    return use(QOR_FAMILY_SUBMIT)->submit->set_current_handle(mode, handle, error);
}

// The target is untyped, so it needs a cast before the print wrappers accept it.
inline void *host_session_print_target(qor_session *session) {
    return use(QOR_FAMILY_SUBMIT)->submit->print_target(session);
}

}  // namespace qor::host
