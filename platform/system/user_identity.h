// The identity of the user running the session: 16 bytes that name the
// user on this machine, the same in every session of that user.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qorhost/kernel.h"

namespace qor::system {

// Bytes 0-3 the user id and 4-7 the primary group id (most significant
// first), 8-15 the machine's identity (the start of /etc/machine-id, else
// the host id).
void user_identity(uint8_t *identity);

// 32 upper-case hexadecimal digits; QOR_ERR_BAD_ARGUMENT when `size` < 32.
qor_status identity_to_text(const uint8_t *identity, char *text, size_t size);

}  // namespace qor::system
