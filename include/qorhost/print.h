/*
 * Print targets. A host session object is a print target: text written to it
 * is built into its current line and goes to the log line by line (mode -1
 * while a procedure writes a log record, 0 after), or is captured into the
 * target's buffer (mode -3) for the caller to read back.
 */
#ifndef QORHOST_PRINT_H
#define QORHOST_PRINT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QOR_PRINT_MODE_NORMAL 0
#define QOR_PRINT_MODE_LOG_RECORD (-1)
#define QOR_PRINT_MODE_CAPTURE (-3)

/* The capture buffer: one control byte, then `length` bytes of text. */
typedef struct qor_print_buffer {
    const char *data; /* data[0] is the control byte */
    size_t length;    /* bytes of text after the control byte */
} qor_print_buffer;

typedef struct qor_print_routines {
    int32_t (*mode)(qor_session *target, int32_t mode); /* returns the previous mode */
    /* Appends `length` bytes of text; `first` marks the first piece of a record. */
    void (*text)(qor_session *target, const char *text, size_t length, size_t field_length,
                 int32_t first);
    /* Appends a number in the host's rendering; width -32 means up to 32
     * characters, left-aligned, trimmed; 99 asks for the best decimals. */
    void (*number)(qor_session *target, double value, int32_t width, int32_t decimals,
                   int32_t first);
    void (*end_line)(qor_session *target);
    const qor_print_buffer *(*buffer)(qor_session *target);
    void (*reset)(qor_session *target);
    void (*vformat)(qor_session *target, const char *format, size_t format_length,
                    va_list args);
} qor_print_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_PRINT_H */
