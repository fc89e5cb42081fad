// System service wrappers: environment, clock, release, identities, IEEE
// conversion, the native stack and the abort of a session.
#pragma once

#include <string>
#include <string_view>

#include "host/kernel_access.h"
#include "qorhost/status.h"
#include "qorhost/system.h"

namespace qor::host {

// A status compared as the host compares conditions: after masking.
inline bool status_is(qor_status status, qor_status condition) {
    return (static_cast<uint32_t>(status) & QOR_STATUS_CONDITION_MASK) ==
           (static_cast<uint32_t>(condition) & QOR_STATUS_CONDITION_MASK);
}

inline const qor_system_routines *system_family() {
    return use(QOR_FAMILY_SYSTEM)->system;
}

inline qor_status host_getenv(const char *name, size_t name_length, char *buffer, size_t size,
                              size_t *length) {
    return system_family()->getenv(name, name_length, buffer, size, length);
}

// Reads a whole variable: first into 512 bytes, again at full size when longer.
inline bool host_getenv_text(std::string_view name, std::string &value) {
    char small[512];
    size_t length = 0;
    qor_status status = host_getenv(name.data(), name.size(), small, sizeof small, &length);
    if (status == QOR_OK && length <= sizeof small) {
        value.assign(small, length);
        return true;
    }
    if (!status_is(status, QOR_ERR_BUFFER_TOO_SMALL)) return false;
    value.resize(length);
    size_t again = 0;
    if (host_getenv(name.data(), name.size(), value.data(), length, &again) != 0) return false;
    value.resize(again < length ? again : length);
    return true;
}

inline void host_date_parts(int32_t *first, int32_t *second, int32_t *third) {
    system_family()->date_parts(first, second, third);
}

inline int64_t host_time_value() {
    return system_family()->time_value();
}

inline double host_today() {
    return system_family()->today();
}

inline void host_release_text(char *text) {
    system_family()->release_text(text);
}

inline void host_user_identity(uint8_t *identity) {
    system_family()->user_identity(identity);
}

inline qor_status host_identity_to_text(const uint8_t *identity, char *text, size_t size) {
    return system_family()->identity_to_text(identity, text, size);
}

inline qor_status host_uuid_create(uint8_t *uuid) {
    return system_family()->uuid_create(uuid);
}

inline qor_status host_uuid_to_text(const uint8_t *uuid, char *text) {
    return system_family()->uuid_to_text(uuid, text);
}

inline void host_to_ieee(double value, uint8_t *bytes, size_t size, int32_t flags) {
    system_family()->to_ieee(value, bytes, size, flags);
}

inline double host_from_ieee(const uint8_t *bytes, size_t length, int32_t flags) {
    return system_family()->from_ieee(bytes, length, flags);
}

inline void host_abort(int32_t code, int32_t flag) {
    system_family()->abort(code, flag);
}

// Always inlined, so that the frames a walk skips are the same in every build.
[[gnu::always_inline]] inline int32_t host_walk_native_stack(int32_t depth, int32_t skip,
                                                             qor_stack_frame_writer writer,
                                                             void *context) {
    return system_family()->walk_native_stack(depth, skip, writer, context);
}

}  // namespace qor::host
