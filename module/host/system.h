// System service wrappers.
#pragma once

#include <string>
#include <string_view>

#include "host/kernel_access.h"
#include "qorhost/system.h"

namespace qor::host {

inline qor_status host_getenv(const char *name, size_t name_length, char *buffer, size_t size,
                              size_t *length) {
    return use(QOR_FAMILY_SYSTEM)->system->getenv(name, name_length, buffer, size, length);
}

// Reads a whole variable: first into 512 bytes, again at full size when longer.
inline bool host_getenv_text(std::string_view name, std::string &value) {
    char small[512];
    size_t length = 0;
    if (host_getenv(name.data(), name.size(), small, sizeof small, &length) != 0) return false;
    if (length <= sizeof small) {
        value.assign(small, length);
        return true;
    }
    value.resize(length);
    size_t again = 0;
    if (host_getenv(name.data(), name.size(), value.data(), length, &again) != 0) return false;
    value.resize(again < length ? again : length);
    return true;
}

}  // namespace qor::host
