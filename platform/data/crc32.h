// CRC-32 (the common reflected 0xEDB88320 polynomial), for the checksums of
// member headers and blocks of records: zlib's, chained as zlib chains it
// (crc32(b, crc32(a)) is the CRC-32 of a followed by b).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::data {

uint32_t crc32(const void *data, size_t length, uint32_t crc = 0);

}  // namespace qor::data
