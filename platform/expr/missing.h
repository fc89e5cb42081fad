// Missing numeric values: NaNs with the payload byte that names them.
// 0xFFFFD1.. is the ordinary missing value "."; 0xFFFFD0.. is "._";
// 0xFFFFD2.. up to 0xFFFFEB.. are ".A" to ".Z". Any other NaN is read
// as the ordinary missing value. Missing values order below every number,
// in the order ._ < . < .A < ... < .Z.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "qorhost/data.h"

namespace qor::expr {

inline double missing_from_bits(uint64_t bits) { return std::bit_cast<double>(bits); }

inline double ordinary_missing() { return missing_from_bits(QOR_MISSING_ORDINARY_BITS); }

inline bool is_missing(double value) { return std::isnan(value); }

// The missing value written ".", "._" or ".A" to ".Z" (code 0, '_', 'A'..'Z').
inline double special_missing(char code) {
    if (code == '_') return missing_from_bits(QOR_MISSING_UNDERSCORE_BITS);
    if (code >= 'a' && code <= 'z') code = static_cast<char>(code - 32);
    if (code >= 'A' && code <= 'Z') return missing_from_bits(QOR_MISSING_LETTER_BITS(code - 'A'));
    return ordinary_missing();
}

// Rank of a missing value in the sort order: 0 for ._, 1 for ., 2 to 27
// for .A to .Z. NaNs of other payloads rank as ".".
inline int missing_rank(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    if ((bits & 0xFFFF00FFFFFFFFFFull) != 0xFFFF000000000000ull) return 1;
    unsigned code = static_cast<unsigned>((bits >> 40) & 0xFF);
    if (code == 0xD0) return 0;
    if (code == 0xD1) return 1;
    if (code >= 0xD2 && code <= 0xEB) return 2 + static_cast<int>(code - 0xD2);
    return 1;
}

// The letter that names a missing value: 0 for ".", '_' or 'A'..'Z'.
inline char missing_letter(double value) {
    int rank = missing_rank(value);
    if (rank == 0) return '_';
    if (rank == 1) return 0;
    return static_cast<char>('A' + rank - 2);
}

// Total order used by comparisons: negative, zero or positive.
inline int compare_numbers(double a, double b) {
    bool ma = is_missing(a), mb = is_missing(b);
    if (ma || mb) {
        if (ma && mb) return missing_rank(a) - missing_rank(b);
        return ma ? -1 : 1;
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace qor::expr
