/*
 * Gives modules a table with a routine that looks up an environment variable and copies its value
 * into the caller's buffer.
 */
#include "kernel/system_routines.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "qorhost/status.h"

namespace qor::kernel {

namespace {

qor_status getenv_routine(const char *name, size_t name_length, char *buffer, size_t size,
                          size_t *length) {
    if (!name || !length) return QOR_ERR_BAD_ARGUMENT;
    // The name comes with a length and need not end in a null character, which getenv requires,
    // hence the copy.
    std::string key(name, name_length);
    const char *value = std::getenv(key.c_str());
    if (!value) {
        *length = 0;
        return QOR_ERR_NOT_FOUND;
    }
    *length = std::strlen(value);
    // The copy is cut to the buffer and gets no terminating null, while *length holds the full
    // length: a value of 10 characters with size 4 copies 4 bytes and reports 10.
    if (buffer && size) std::memcpy(buffer, value, *length < size ? *length : size);
    return QOR_OK;
}

const qor_system_routines kSystem = {getenv_routine};

}  // namespace

const qor_system_routines *system_routines() { return &kSystem; }

}  // namespace qor::kernel
