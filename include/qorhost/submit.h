/*
 * Code-submission handles. A handle is a host session object that queues
 * lines of Qor code and runs them through the host's runner.
 */
#ifndef QORHOST_SUBMIT_H
#define QORHOST_SUBMIT_H

#include <stddef.h>
#include <stdint.h>

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qor_submit_routines {
    qor_session *(*create_handle)(void *parent_owner, qor_session *parent, const char *name,
                                  size_t name_length, uint32_t size);
    void (*free_handle)(qor_session *handle);
    /* Makes `handle` the task's current session; returns the previous one. */
    qor_session *(*set_current)(int32_t kind, qor_session *handle, qor_status *error);
    void (*begin)(qor_session *handle, int32_t a, int32_t b, int32_t c);
    void (*end)(qor_session *handle);
} qor_submit_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_SUBMIT_H */
