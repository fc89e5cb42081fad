/*
 * The function compiler: compiled functions a procedure can call by name.
 * A compiler context lives for one top-level step and sees the functions
 * stored in the members the CMPLIB option names, as they were when it was
 * opened. Compiling a function or changing CMPLIB makes every open context
 * stale; a stale context still answers, but a caller should open a new one.
 *
 * Calling a compiled function: take its descriptor with find, then
 *   1. fill the slots of the function's own argument vector (*args): for
 *      each argument the kind (QOR_ARG_NUMERIC or QOR_ARG_CHARACTER) and the
 *      address of its value, a double, a qor_char_arg, or for an array
 *      argument (slot flag QOR_ZUNC_SLOT_ARRAY) a qor_zunc_array;
 *   2. call entry(*args, result) with a double or a qor_char_arg result
 *      (capacity set; the function sets the length);
 *   3. output arrays hold the values the function left in them.
 * A run-time error gives a missing (or empty) result, a note in the log
 * and a positive status.
 */
#ifndef QORHOST_ZUNC_H
#define QORHOST_ZUNC_H

#include <stdint.h>

#include "qorhost/func.h"
#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qor_zunc_context qor_zunc_context;

#define QOR_ZUNC_RESULT_NUMERIC 1
#define QOR_ZUNC_RESULT_CHARACTER 2

#define QOR_ZUNC_SLOT_ARRAY 0x2u  /* qor_arg_slot.flags: the value is a qor_zunc_array */
#define QOR_ZUNC_OUTPUT 0x8u      /* qor_zunc_argument.flags: an output argument */
#define QOR_ZUNC_VARIABLE 0x10u   /* qor_zunc_definition.flags: any number of arguments */

typedef struct qor_zunc_argument {
    char name[33];   /* zero-terminated */
    char kind;       /* 's' scalar, 'm' array */
    char element;    /* 'n' numeric, 'c' character */
    uint8_t flags;   /* QOR_ZUNC_OUTPUT */
} qor_zunc_argument;

typedef struct qor_zunc_definition {
    int32_t arg_count;
    const qor_zunc_argument *args;
    uint32_t flags; /* QOR_ZUNC_VARIABLE */
} qor_zunc_definition;

/* A numeric array argument: `count` doubles at `elements`. */
typedef struct qor_zunc_array {
    int32_t count;
    int16_t one; /* always 1 */
    char element; /* 'n' */
    double *elements;
} qor_zunc_array;

typedef struct qor_zunc_function {
    qor_arg_vector **args; /* the function's own argument vector */
    int32_t arg_count;
    int32_t result_kind; /* QOR_ZUNC_RESULT_*; 0 for a subroutine */
    const qor_zunc_definition *definition;
    qor_routine_entry entry;
} qor_zunc_function;

typedef struct qor_zunc_routines {
    qor_zunc_context *(*context_open)(qor_session *session);
    void (*context_close)(qor_zunc_context *context);
    /* The function of that name (any case), or null. */
    const qor_zunc_function *(*find)(qor_zunc_context *context, const char *name, size_t length);
    /* 0 when the context can run its functions; otherwise *error says why. */
    qor_status (*prepare)(qor_zunc_context *context, int32_t reserved, qor_status *error);
    /* 1 while no function was compiled and CMPLIB is unchanged since the open; else 0. */
    int32_t (*is_current)(const qor_zunc_context *context);
} qor_zunc_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_ZUNC_H */
