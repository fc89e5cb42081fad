/*
 * Converts by shifting the 64-bit pattern of the double, so the byte order of the host does not
 * matter.
 */
#include "system/ieee.h"

#include <bit>

#include "funcs/missing.h"
#include "qorhost/system.h"

namespace qor::system {

void to_ieee(double value, uint8_t *bytes, size_t size) {
    if (!bytes || size < 1 || size > QOR_IEEE_SIZE) return;
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    // Byte 0 takes the top eight bits: 1.0 is 0x3FF0000000000000, so a size of 2 gives 3F F0.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
}

double from_ieee(const uint8_t *bytes, size_t length) {
    if (!bytes || length < 1 || length > QOR_IEEE_SIZE) return funcs::missing();
    uint64_t bits = 0;
    for (size_t i = 0; i < length; ++i) bits |= static_cast<uint64_t>(bytes[i]) << (56 - 8 * i);
    return std::bit_cast<double>(bits);
}

}  // namespace qor::system
