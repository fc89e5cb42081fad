// Environment variables of the host process.
#pragma once

#include <cstddef>

#include "qorhost/kernel.h"

namespace qor::system {

// Copies the value of `name` into `buffer` when it fits in `size` bytes and
// sets `length` to its full length; QOR_ERR_BUFFER_TOO_SMALL when it does
// not fit (nothing copied), QOR_ERR_ENV_NOT_SET when the variable is not set.
qor_status read_environment(const char *name, size_t name_length, char *buffer, size_t size,
                            size_t *length);

}  // namespace qor::system
