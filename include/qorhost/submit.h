/*
 * Code-submission handles. A handle is a host session object: a child of a
 * run level or of another handle, with its own queue of lines and its own
 * macro environment (which sees the same global macro variables).
 *
 * Lines are queued in two stages: `buffer_line` copies a line into the
 * handle and describes the copy; `stage_line` puts the buffered line on the
 * queue. `run` runs everything queued, in order, as one program through the
 * host's runner, on the calling thread: a step among the lines runs while
 * the caller waits, under a new run level (parent: the current level, no
 * session slot), and the task's run level and session are restored before
 * `run` returns.
 */
#ifndef QORHOST_SUBMIT_H
#define QORHOST_SUBMIT_H

#include <stddef.h>
#include <stdint.h>

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What `buffer_line` fills in: the host's copy of one line. */
typedef struct qor_submit_buffered {
    char *text; /* the copy, owned by the handle */
    size_t length;
    uint32_t *cell; /* line attributes; the caller may store into it before staging */
    uint32_t reserved[3];
} qor_submit_buffered;

/* The line descriptor handed to `stage_line`; zero it before each line. */
typedef struct qor_submit_line {
    uint32_t kind; /* 0 */
    qor_submit_buffered buffered;
} qor_submit_line;

typedef struct qor_submit_routines {
    /*
     * Makes a handle. `parent` is a run level of the current task (or the
     * session's outermost level) or another handle; `owner` is recorded.
     * The name is kept for messages; `size` is a hint and may be 0.
     */
    qor_status (*create_handle)(void *owner, const void *parent, const char *name,
                                uint32_t name_length, uint32_t size, qor_session **out);
    /* Opens the submission stream of a handle (once per step that submits). */
    qor_status (*begin)(qor_session *handle, int32_t reserved1, int32_t reserved2,
                        int32_t reserved3);
    qor_status (*buffer_line)(qor_session *handle, const char *text, size_t length,
                              qor_submit_buffered *out);
    qor_status (*stage_line)(qor_session *handle, qor_submit_line *line);
    /* Runs every queued line; 0, or a failure of the handle itself. */
    qor_status (*run)(qor_session *handle, int32_t reserved);
    /* Closes the submission stream; queued lines that were never run are dropped
     * with a warning. */
    qor_status (*end)(qor_session *handle);
    /* Frees a handle and every handle made under it. */
    void (*free_handle)(qor_session *handle);
    /*
     * Makes a session object the task's current session and returns the
     * previous one; on a bad handle *error is set, nothing changes and null
     * is returned.
     */
    qor_session *(*set_current_handle)(int32_t mode, qor_session *handle, qor_status *error);
    /* The print target (the listing) of a session object; null for anything else. */
    void *(*print_target)(qor_session *session);
} qor_submit_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_SUBMIT_H */
