// Bytes written as hexadecimal digits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::system {

// Two digits a byte, into text (2 * count characters, no zero byte).
inline void write_hex(const uint8_t *bytes, size_t count, char *text, bool upper) {
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
}

// The value of a hexadecimal digit, or -1.
inline int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace qor::system
