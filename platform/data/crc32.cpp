/*
 * Hands the running CRC to zlib's crc32_z, whose length is not limited to 32 bits.
 */
#include "data/crc32.h"

#include <zlib.h>

namespace qor::data {

uint32_t crc32(const void *data, size_t length, uint32_t crc) {
    return static_cast<uint32_t>(
        ::crc32_z(crc, static_cast<const Bytef *>(data), static_cast<z_size_t>(length)));
}

}  // namespace qor::data
