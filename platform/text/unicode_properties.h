// Character classes and case partners of Unicode code points, from ICU for
// everything beyond ASCII and kept in a small cache.
#pragma once

#include <array>
#include <cstdint>

namespace qor::text {

// Code point of no character: an invalid byte sequence.
constexpr int32_t kNoCharacter = -1;

// QOR_CLASS_ bits of the 128 ASCII characters, as the C locale classifies them.
const std::array<uint16_t, 256> &ascii_classes();

// QOR_CLASS_ bits of a code point (0 for kNoCharacter).
uint16_t unicode_classes(int32_t code_point);

// Simple (one to one) case partners; the code point itself when it has none.
int32_t unicode_lower(int32_t code_point);
int32_t unicode_upper(int32_t code_point);

}  // namespace qor::text
