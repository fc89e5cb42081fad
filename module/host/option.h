// Host system option wrappers.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/option.h"

namespace qor::host {

// mode follows two reserved integers of the same type, so count the positions when calling.
inline qor_status host_get_option(const char *name, size_t length, int32_t reserved1,
                                  int32_t reserved2, int32_t mode, qor_option_record *out,
                                  const void *environment) {
    return use(QOR_FAMILY_OPTION)
        ->option->get(name, length, reserved1, reserved2, mode, out, environment);
}

// Takes the text pointer and not the record, so the caller passes the same environment as for the
// fetch.
inline void host_free_option_text(const void *environment, char *text) {
    use(QOR_FAMILY_OPTION)->option->free_text(environment, text);
}

// The value is passed as text with a length, so a numeric setting has to be written out as digits
// first.
inline qor_status host_set_option(const char *name, size_t length, int32_t reserved1,
                                  int32_t reserved2, uint32_t flags, const char *value,
                                  size_t value_length, const void *environment) {
    return use(QOR_FAMILY_OPTION)
        ->option->set(name, length, reserved1, reserved2, flags, value, value_length, environment);
}

}  // namespace qor::host
