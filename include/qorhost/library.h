/*
 * Library references and file references. Names are 8-byte blank-padded
 * fields (upper or lower case alike). A library reference names a directory
 * or a list of directories; WORK always exists and cannot be changed. A
 * file reference names a path and a device type ("DISK" by default).
 *
 * The environment arguments name the session the call is made for; the
 * tables are shared by every session of the process.
 */
#ifndef QORHOST_LIBRARY_H
#define QORHOST_LIBRARY_H

#include <stddef.h>
#include <stdint.h>

#include "qorhost/kernel.h"
#include "qorhost/status.h" /* QOR_FILEREF_NOT_ASSIGNED */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qor_library_routines {
    /*
     * Assigns a library reference. With `is_list` 1 the path is a
     * parenthesised list of quoted directories. Every directory must exist.
     * `options` is an option scanner, or null.
     */
    qor_status (*libref_assign)(const void *environment, const char libref[8], const char engine[8],
                                const char *path, size_t path_length, int32_t is_list,
                                void *options);
    qor_status (*libref_clear)(const void *environment, const char libref[8]);
    /* A blank name in: the host chooses a free name and writes it back. `device` may be null. */
    qor_status (*fileref_assign)(char fileref[8], const void *environment, const char *device,
                                 const char *path, size_t path_length, int32_t reserved);
    qor_status (*fileref_deassign)(const char fileref[8], const void *environment);
    /* 0 assigned, QOR_FILEREF_NOT_ASSIGNED, or a failure. */
    qor_status (*fileref_check)(const char fileref[8], const void *environment);
    /* The path of an assigned name: host-owned text, valid until the name changes. */
    qor_status (*fileref_path)(const char fileref[8], const void *environment, const char **path,
                               size_t *path_length);
} qor_library_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_LIBRARY_H */
