// The order of packed rows by a list of keys. Numbers order as the data
// engine orders them (missing values lowest: ._ < . < .A < ... < .Z, then
// the numbers; -0 equals 0); texts by their bytes, unsigned, the blank
// padding included, so "a" sorts before "a!" and "ab". A descending key
// reverses its own order only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "expr/missing.h"

namespace qor::procs {

struct RowKey {
    size_t offset = 0;  // in the packed row
    size_t length = 8;
    bool numeric = true;
    bool descending = false;
    std::string name;
};

inline int compare_key(const RowKey &k, const unsigned char *a, const unsigned char *b) {
    int c;
    if (k.numeric) {
        double x, y;
        std::memcpy(&x, a + k.offset, 8);
        std::memcpy(&y, b + k.offset, 8);
        c = expr::compare_numbers(x, y);
    } else {
        c = std::memcmp(a + k.offset, b + k.offset, k.length);
    }
    return k.descending ? -c : c;
}

// Negative, zero or positive as row a orders before, with or after row b.
inline int compare_rows(const std::vector<RowKey> &keys, const unsigned char *a,
                        const unsigned char *b) {
    for (const RowKey &k : keys)
        if (int c = compare_key(k, a, b)) return c;
    return 0;
}

// The first key on which the rows differ, or -1.
inline int first_difference(const std::vector<RowKey> &keys, const unsigned char *a,
                            const unsigned char *b) {
    for (size_t i = 0; i < keys.size(); ++i)
        if (compare_key(keys[i], a, b) != 0) return static_cast<int>(i);
    return -1;
}

}  // namespace qor::procs
