/*
 * Macro variables: the kernel face of the host's macro processor.
 *
 * Every access goes through a macro environment, which `env` gives for a
 * host session object (a submission handle included) or for a session's
 * print target. All environments see the same global variables; a name is
 * looked up in the scopes of the macros running at the time of the call,
 * innermost first, then among the global variables.
 *
 * Values are texts. A number stored with `set_number` reads back as text in
 * the host's numeric rendering (integers without a decimal point, the
 * ordinary missing value as "."); `get_number` reads a text that is a
 * number, and gives a NaN for any other text.
 */
#ifndef QORHOST_MACRO_H
#define QORHOST_MACRO_H

#include <stddef.h>
#include <stdint.h>

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qor_macro_env qor_macro_env; /* opaque, host-owned */

/* Phases of `access`: bracket every read or write. */
#define QOR_MACRO_ACCESS_BEGIN 0
#define QOR_MACRO_ACCESS_END 1

/* Mode of the reading routines. */
#define QOR_MACRO_READ 78

/* Scopes of the setting routines. */
#define QOR_MACRO_SCOPE_NEAREST 70 /* as an assignment in the running macro */
#define QOR_MACRO_SCOPE_GLOBAL 71  /* always the global variable */

/* Results of reading. */
#define QOR_MACRO_NO_SUCH_VARIABLE (-1)
#define QOR_MACRO_BAD_NAME_READ (-2)
/* Results of setting. */
#define QOR_MACRO_BAD_NAME_SET (-1)
#define QOR_MACRO_GLOBAL_IS_LOCAL (-2)
#define QOR_MACRO_READ_ONLY (-4)
/* Results of both. */
#define QOR_MACRO_NO_ENVIRONMENT (-3)
#define QOR_MACRO_INTERNAL_FAILURE (-5)

/* Size of the work buffer the reading routines are given. */
#define QOR_MACRO_WORK_SIZE 256

typedef struct qor_macro_routines {
    /* The environment of a session object or print target; null for anything else. */
    qor_macro_env *(*env)(const void *handle);
    void (*access)(qor_macro_env *env, int32_t phase);
    /* The value as a number: 0 and *out set (a NaN when the text is no number), or a
     * negative result above. */
    int32_t (*get_number)(qor_macro_env *env, const char *name, size_t name_length, double *out,
                          int32_t mode, char *work);
    /* The value as text: a zero-terminated copy that free_text releases. */
    int32_t (*get_text)(qor_macro_env *env, const char *name, size_t name_length, char **text,
                        size_t *length, int32_t mode, char *work);
    void (*free_text)(qor_macro_env *env, char *text);
    int32_t (*set_number)(qor_macro_env *env, const char *name, size_t name_length, double value,
                          int32_t scope, int32_t reserved);
    int32_t (*set_text)(qor_macro_env *env, const char *name, size_t name_length, const char *text,
                        size_t text_length, int32_t scope, int32_t reserved);
    /* The environment of the current task's session. */
    qor_macro_env *(*current_env)(void);
} qor_macro_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_MACRO_H */
