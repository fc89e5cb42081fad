/*
 * Transcoding between the session encoding and the host's wide characters
 * (UTF-16 code units). Modules mark QOR_FAMILY_STRING before using it.
 */
#ifndef QORHOST_TRANSCODE_H
#define QORHOST_TRANSCODE_H

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qor_transcode_routines {
    /* Session-encoded text of `length` bytes into `out` (room for
     * `capacity_bytes` bytes); *out_bytes gets the bytes written. 0 on
     * success; a failure status for text that is not valid in the session
     * encoding or does not fit. */
    qor_status (*to_wide)(const char *text, size_t length, qor_wchar *out,
                          size_t capacity_bytes, size_t *out_bytes, uint32_t flags);
    /* Wide text of `bytes` bytes into session-encoded `out` (room for
     * `capacity` bytes); *out_length gets the bytes written. A character the
     * session encoding cannot show becomes its substitution character. */
    qor_status (*from_wide)(const qor_wchar *text, size_t bytes, char *out, size_t capacity,
                            size_t *out_length, uint32_t flags);
} qor_transcode_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_TRANSCODE_H */
