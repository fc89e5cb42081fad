/*
 * The function compiler: compiled functions a procedure can call by name.
 * A compiler context lives for one top-level step.
 */
#ifndef QORHOST_ZUNC_H
#define QORHOST_ZUNC_H

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qor_zunc_context qor_zunc_context;

typedef struct qor_zunc_routines {
    qor_zunc_context *(*context_open)(qor_session *session);
    void (*context_close)(qor_zunc_context *context);
} qor_zunc_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_ZUNC_H */
