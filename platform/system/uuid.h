// Random (version 4) unique identifiers.
#pragma once

#include <cstdint>

#include "qorhost/kernel.h"

namespace qor::system {

// 16 bytes from the system's random source, marked as a version 4
// identifier of the standard variant; QOR_ERR_NO_RANDOM_SOURCE when the
// source cannot be read.
qor_status random_uuid(uint8_t *uuid);

// Sets the version (4) and variant (binary 10) bits of 16 random bytes.
void mark_version4(uint8_t *uuid);

// The 36-character text 8-4-4-4-12 in lower-case hexadecimal (no zero byte).
qor_status uuid_to_text(const uint8_t *uuid, char *text);

}  // namespace qor::system
