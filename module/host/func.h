// Host function, format and informat wrappers.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/func.h"

namespace qor::host {

// Comes before the other routine wrappers, which take the qor_routine_handle stored here by value.
// Check the status before using that handle.
inline qor_status host_find_routine(void *handle, const char *name, size_t length, int32_t kind,
                                    qor_routine_info *info, qor_routine_handle *routine) {
    return use(QOR_FAMILY_FUNC)->func->find_routine(handle, name, length, kind, info, routine);
}

// Takes the same kind of handle argument as the lookup, followed by the routine found there.
inline qor_status host_routine_entry(void *handle, qor_routine_handle routine,
                                     qor_routine_entry *entry) {
    return use(QOR_FAMILY_FUNC)->func->routine_entry(handle, routine, entry);
}

// The routine's blank-padded 32-byte name; null for an unknown handle.
inline const char *host_routine_name(void *handle, qor_routine_handle routine) {
    return use(QOR_FAMILY_FUNC)->func->routine_name(handle, routine);
}

// No capacity is passed for name, so the caller has to size it for the longest name the routine
// can store.
inline qor_status host_parse_format_spec(qor_format_spec_request *request, char *name,
                                         int32_t *width, int32_t *decimals) {
    return use(QOR_FAMILY_FUNC)->func->parse_format_spec(request, name, width, decimals);
}

// The request is writable, so set its fields again before reusing it for another value.
inline qor_status host_apply_format_number(qor_format_request *request,
                                           qor_routine_handle routine) {
    return use(QOR_FAMILY_FUNC)->func->apply_format_number(request, routine);
}

// Shares its request type with the number version, so the compiler cannot catch a call to the
// wrong one.
inline qor_status host_apply_format_text(qor_format_request *request, qor_routine_handle routine) {
    return use(QOR_FAMILY_FUNC)->func->apply_format_text(request, routine);
}

// Informats have their own request type, so a format request cannot be passed here by mistake.
inline qor_status host_apply_informat_number(qor_informat_request *request,
                                             qor_routine_handle routine) {
    return use(QOR_FAMILY_FUNC)->func->apply_informat_number(request, routine);
}

inline qor_status host_apply_informat_text(qor_informat_request *request,
                                           qor_routine_handle routine) {
    return use(QOR_FAMILY_FUNC)->func->apply_informat_text(request, routine);
}

}  // namespace qor::host
