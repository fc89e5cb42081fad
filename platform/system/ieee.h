// Numbers to and from their IEEE 754 form, most significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::system {

// The leading `size` (1 to 8) bytes of the form; other sizes write nothing.
void to_ieee(double value, uint8_t *bytes, size_t size);

// The number of `length` (1 to 8) leading bytes, the rest taken as zero;
// the ordinary missing value for any other length.
double from_ieee(const uint8_t *bytes, size_t length);

}  // namespace qor::system
