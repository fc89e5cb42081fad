/*
 * System services: the environment, and later dates, identities and IEEE
 * conversion.
 */
#ifndef QORHOST_SYSTEM_H
#define QORHOST_SYSTEM_H

#include <stddef.h>

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qor_system_routines {
    /*
     * Copies an environment variable's value into `buffer` (at most `size`
     * bytes, no zero byte added) and sets *length to the value's full
     * length, which may exceed `size`. 0 when set, QOR_ERR_NOT_FOUND when not.
     */
    qor_status (*getenv)(const char *name, size_t name_length, char *buffer, size_t size,
                         size_t *length);
} qor_system_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_SYSTEM_H */
