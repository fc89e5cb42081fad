// Values as keys of a hash table: the bytes of a value in a packed row,
// numbers made canonical (every NaN of one kind of missing value the same
// pattern, -0 the same as 0), so that values the row order calls equal
// have equal keys.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "expr/missing.h"
#include "procs/row_order.h"
#include "procs/rows.h"

namespace qor::procs {

inline void append_value_key(const RowKey &k, const unsigned char *row, std::string &out) {
    if (!k.numeric) {
        out.append(reinterpret_cast<const char *>(row + k.offset), k.length);
        return;
    }
    double x = row_number(row, k.offset);
    uint64_t bits;
    if (std::isnan(x)) {
        const int rank = expr::missing_rank(x);
        bits = rank == 0   ? QOR_MISSING_UNDERSCORE_BITS
               : rank == 1 ? QOR_MISSING_ORDINARY_BITS
                           : QOR_MISSING_LETTER_BITS(rank - 2);
    } else {
        if (x == 0) x = 0;
        bits = std::bit_cast<uint64_t>(x);
    }
    out.append(reinterpret_cast<const char *>(&bits), 8);
}

// A missing number, or a text of blanks.
inline bool is_missing_value(const RowKey &k, const unsigned char *row) {
    if (k.numeric) return expr::is_missing(row_number(row, k.offset));
    return std::all_of(row + k.offset, row + k.offset + k.length,
                       [](unsigned char c) { return c == ' '; });
}

}  // namespace qor::procs
