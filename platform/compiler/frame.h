// Reading and writing the values of a routine's frame: numbers are doubles
// at any byte offset, texts blank-padded fields of a fixed length.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "expr/functions.h"

namespace qor::compiler {

inline double read_number(const unsigned char *at) {
    double value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void write_number(unsigned char *at, double value) { std::memcpy(at, &value, sizeof value); }

inline void write_text(unsigned char *at, int32_t length, std::string_view value) {
    size_t n = value.size() < static_cast<size_t>(length) ? value.size() : static_cast<size_t>(length);
    if (n) std::memcpy(at, value.data(), n);
    if (n < static_cast<size_t>(length)) std::memset(at + n, ' ', static_cast<size_t>(length) - n);
}

inline expr::ArrayRef read_array(const unsigned char *at) {
    expr::ArrayRef array;
    std::memcpy(&array, at, sizeof array);
    return array;
}

inline void write_array(unsigned char *at, const expr::ArrayRef &array) {
    std::memcpy(at, &array, sizeof array);
}

}  // namespace qor::compiler
