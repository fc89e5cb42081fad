// CRC-32 (the common reflected 0xEDB88320 polynomial), for header checksums.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::data {

uint32_t crc32(const void *data, size_t length, uint32_t crc = 0);

}  // namespace qor::data
