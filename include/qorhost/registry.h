/*
 * The host registry: a tree of keys holding named, typed values, with two
 * roots, the user root and the system root, each kept in a database file of
 * its own. Above both sits the top of the registry, whose subkeys are the
 * two roots ("USER" and "SYSTEM").
 *
 * Key names and paths: a path is key names separated by backslashes; names
 * compare without regard to ASCII letter case and keep the case they were
 * created with. A name is 1 to 255 bytes, without backslash or zero byte.
 * From the top, a path that starts with "USER" or "SYSTEM" goes into that
 * root; any other path opens the key the overlay view shows (the user
 * root's when the user root has it, else the system root's), and makes or
 * deletes keys and values in the user root.
 *
 * Views (the `view` arguments):
 *   0                               the key's own root only
 *   QOR_REG_VIEW_OVERLAY            the user root's key laid over the system
 *                                   root's key of the same path: values and
 *                                   subkeys of both, the user's winning
 *   QOR_REG_VIEW_USER_IF_AVAILABLE  the user root's key when the user root has
 *                                   the path, else the system root's
 * At the top, view 0 shows the two roots as its subkeys; the overlay shows
 * the two roots' first level merged, and QOR_REG_VIEW_USER_IF_AVAILABLE the
 * user root's. A view that takes in the other root of a key leaves that
 * root out when its file cannot be opened.
 *
 * Every routine takes the caller's submission handle first (this host does
 * not need it). Lengths handed in with a buffer are the buffer's size; when
 * a buffer is too small the routine returns QOR_REG_MORE_DATA and sets the
 * length fields to the sizes needed. Every change is one transaction: a
 * crash leaves a key or value as it was before or as it is after the change.
 */
#ifndef QORHOST_REGISTRY_H
#define QORHOST_REGISTRY_H

#include <stddef.h>
#include <stdint.h>

#include "qorhost/kernel.h"
#include "qorhost/status.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t qor_reg_key;

/* Handles that are always open. */
#define QOR_REG_TOP 0u
#define QOR_REG_ROOT_SYSTEM 1u
#define QOR_REG_ROOT_USER 0x3E81u

#define QOR_REG_VIEW_OVERLAY 0x20u
#define QOR_REG_VIEW_USER_IF_AVAILABLE 0x100u

/* Value types. */
#define QOR_REG_BINARY 1
#define QOR_REG_DOUBLE 2
#define QOR_REG_STRING 3
#define QOR_REG_ULONG 4
#define QOR_REG_LONG 5

/* Dispositions of create_key. */
#define QOR_REG_CREATED_NEW_KEY 1.0
#define QOR_REG_OPENED_EXISTING_KEY 2.0

/* Limits. */
#define QOR_REG_MAX_NAME 255u       /* bytes of a key or value name */
#define QOR_REG_MAX_DATA 0x4000000u /* bytes of one value (64 MiB) */

typedef struct qor_registry_routines {
    /* Counts and the largest lengths of a key's subkey names, value names
     * and value data in the view (each largest length at most 32767). */
    qor_status (*query_key)(qor_session *handle, qor_reg_key key, int32_t *subkeys,
                            int16_t *max_subkey_name, int32_t *values, int16_t *max_value_name,
                            int16_t *max_data, uint32_t view, uint32_t reserved);
    /* Opens a subkey by name or path (an empty path: the key itself). */
    qor_status (*open_key)(qor_session *handle, qor_reg_key key, const char *path, size_t length,
                           qor_reg_key *out);
    /* Opens a subkey, creating it and any missing key above it. */
    qor_status (*create_key)(qor_session *handle, qor_reg_key key, const char *path, size_t length,
                             qor_reg_key *out, double *disposition, uint32_t reserved);
    qor_status (*close_key)(qor_session *handle, qor_reg_key key);
    /* Subkey `index` in name order: QOR_REG_NO_MORE_KEYS after the last. */
    qor_status (*enum_key)(qor_session *handle, qor_reg_key key, uint32_t index, char *name,
                           uint32_t *name_length, uint32_t view, uint32_t reserved);
    /* Value `index` in name order: QOR_REG_NO_MORE_VALUES after the last. */
    qor_status (*enum_value)(qor_session *handle, qor_reg_key key, uint32_t index, char *name,
                             uint32_t *name_length, int32_t *type, void *data,
                             uint32_t *data_length, uint32_t view, uint32_t reserved);
    qor_status (*query_value)(qor_session *handle, qor_reg_key key, const char *name,
                              size_t name_length, int32_t *type, void *data, uint32_t *data_length,
                              uint32_t view, uint32_t reserved);
    /* Writes a value in the key's own root, replacing one of the same name. */
    qor_status (*set_value)(qor_session *handle, qor_reg_key key, const char *name,
                            size_t name_length, int32_t type, const void *data,
                            uint32_t data_length, uint32_t reserved);
    /* Deletes a subkey (named by name or path) with all its subkeys and values. */
    qor_status (*delete_key)(qor_session *handle, qor_reg_key key, const char *path, size_t length,
                             uint32_t reserved);
    /* Deletes a value; a path's last name is the value, the rest its key. */
    qor_status (*delete_value)(qor_session *handle, qor_reg_key key, const char *path,
                               size_t length, uint32_t reserved);
} qor_registry_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_REGISTRY_H */
