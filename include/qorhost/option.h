/*
 * System options. Each option has a kind (boolean, 32-bit integer, 64-bit
 * integer or text), a default, a valid range or set of values, aliases, and
 * may be read-only. Names and aliases compare without regard to case; a
 * boolean option is also reached as NO<name> (false).
 */
#ifndef QORHOST_OPTION_H
#define QORHOST_OPTION_H

#include <stddef.h>
#include <stdint.h>

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kind flags of an option record; none of them: a text option. */
#define QOR_OPTION_INT32 0x2u
#define QOR_OPTION_BOOLEAN 0x4u
#define QOR_OPTION_INT64 0x8u

/* Modes of `get`. */
#define QOR_OPTION_GET_VALUE 3 /* fill the value; a text value is a copy for free_text */
#define QOR_OPTION_GET_KIND 1  /* before setting: kind and name only, no text is copied */

/* Flags of `set`. */
#define QOR_OPTION_SET_BY_PROGRAM 0x4000000u

typedef struct qor_option_record {
    uint32_t kind;      /* kind flags */
    uint32_t read_only; /* 1 when the option cannot be changed */
    char name[33];      /* the option's full name, upper case, zero-terminated */
    union {
        int32_t boolean; /* 1 or 0 */
        int32_t int32;
        int64_t int64;
        char *text; /* zero-terminated; null in mode QOR_OPTION_GET_KIND */
    } value;
    size_t text_length;
} qor_option_record;

typedef struct qor_option_routines {
    /* 0, QOR_ERR_NO_SUCH_OPTION, or QOR_ERR_BAD_ARGUMENT. */
    qor_status (*get)(const char *name, size_t name_length, int32_t reserved1, int32_t reserved2,
                      int32_t mode, qor_option_record *out, const void *environment);
    void (*free_text)(const void *environment, char *text);
    /*
     * Sets an option from text: "1" or "0" for booleans, decimal digits for
     * integers. A refusal is written to the log and returned:
     * QOR_ERR_NO_SUCH_OPTION, QOR_ERR_OPTION_VALUE or QOR_ERR_OPTION_READ_ONLY.
     */
    qor_status (*set)(const char *name, size_t name_length, int32_t reserved1, int32_t reserved2,
                      uint32_t flags, const char *value, size_t value_length,
                      const void *environment);
} qor_option_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_OPTION_H */
