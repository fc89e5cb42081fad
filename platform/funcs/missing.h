// Missing numeric values: NaN doubles whose byte at bits 40 to 47 tells
// which missing value they are. The ordinary one is ".", the special ones
// "._" and ".A" to ".Z". A NaN of any other pattern reads as ".".
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "qorhost/func.h"

namespace qor::funcs {

inline constexpr uint64_t kMissingBits = QOR_MISSING_BITS;

inline double missing() {
    return std::bit_cast<double>(kMissingBits);
}

inline bool is_missing(double value) {
    return std::isnan(value);
}

// The missing value written ".x": x is 0 for ".", '_' or 'A' to 'Z'
// (either case); anything else gives the ordinary missing value.
inline double special_missing(char letter) {
    uint64_t code = QOR_MISSING_CODE_ORDINARY;
    if (letter == '_') code = QOR_MISSING_CODE_UNDERSCORE;
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter >= 'A' && letter <= 'Z') code = QOR_MISSING_CODE_A + (letter - 'A');
    uint64_t bits =
        (kMissingBits & ~(0xFFull << QOR_MISSING_CODE_SHIFT)) | (code << QOR_MISSING_CODE_SHIFT);
    return std::bit_cast<double>(bits);
}

// The character after the point in the missing value's written form:
// '.' for the ordinary one (and foreign NaNs), '_' or 'A' to 'Z'.
inline char missing_letter(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    if ((bits & ~(0xFFull << QOR_MISSING_CODE_SHIFT)) !=
        (kMissingBits & ~(0xFFull << QOR_MISSING_CODE_SHIFT)))
        return '.';
    unsigned code = static_cast<unsigned>(bits >> QOR_MISSING_CODE_SHIFT) & 0xFFu;
    if (code == QOR_MISSING_CODE_UNDERSCORE) return '_';
    if (code >= QOR_MISSING_CODE_A && code < QOR_MISSING_CODE_A + 26)
        return static_cast<char>('A' + (code - QOR_MISSING_CODE_A));
    return '.';
}

}  // namespace qor::funcs
