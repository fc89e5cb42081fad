// Host library and file reference wrappers.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/library.h"

namespace qor::host {

// The libref and engine have no length arguments and rely on their eight bytes, while the path is
// measured by path_length. is_list tells the routine how to take the path, so it has to agree with
// the text passed.
inline qor_status host_libref_assign(const void *environment, const char libref[8],
                                     const char engine[8], const char *path, size_t path_length,
                                     int32_t is_list, void *options) {
    return use(QOR_FAMILY_LIBRARY)
        ->library->libref_assign(environment, libref, engine, path, path_length, is_list, options);
}

inline qor_status host_libref_clear(const void *environment, const char libref[8]) {
    return use(QOR_FAMILY_LIBRARY)->library->libref_clear(environment, libref);
}

// The fileref is writable here but const in the wrappers below, so pass a buffer and use its
// contents after the call.
inline qor_status host_fileref_assign(char fileref[8], const void *environment, const char *device,
                                      const char *path, size_t path_length, int32_t reserved = 0) {
    return use(QOR_FAMILY_LIBRARY)
        ->library->fileref_assign(fileref, environment, device, path, path_length, reserved);
}

inline qor_status host_fileref_deassign(const char fileref[8], const void *environment) {
    return use(QOR_FAMILY_LIBRARY)->library->fileref_deassign(fileref, environment);
}

inline qor_status host_fileref_check(const char fileref[8], const void *environment) {
    return use(QOR_FAMILY_LIBRARY)->library->fileref_check(fileref, environment);
}

// No buffer is supplied, so *path points at storage the caller did not provide. Read it by
// path_length instead of counting on a terminator.
inline qor_status host_fileref_path(const char fileref[8], const void *environment,
                                    const char **path, size_t *path_length) {
    return use(QOR_FAMILY_LIBRARY)->library->fileref_path(fileref, environment, path, path_length);
}

}  // namespace qor::host
