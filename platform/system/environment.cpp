/*
 * Copies the value of a process environment variable into the caller's buffer, without a
 * terminating zero.
 */
#include "system/environment.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "qorhost/status.h"

namespace qor::system {

qor_status read_environment(const char *name, size_t name_length, char *buffer, size_t size,
                            size_t *length) {
    if (!name || !length) return QOR_ERR_BAD_ARGUMENT;
    *length = 0;
    std::string key(name, name_length);
    // A name holding '=' or a zero byte can never be set.
    if (key.empty() || key.find('=') != std::string::npos || key.find('\0') != std::string::npos)
        return QOR_ERR_ENV_NOT_SET;
    const char *value = std::getenv(key.c_str());
    if (!value) return QOR_ERR_ENV_NOT_SET;
    *length = std::strlen(value);
    // The full length is already set here, so a caller told the buffer is too small knows what
    // size to bring next time.
    if (*length > size || (*length > 0 && !buffer)) return QOR_ERR_BUFFER_TOO_SMALL;
    std::memcpy(buffer, value, *length);
    return QOR_OK;
}

}  // namespace qor::system
