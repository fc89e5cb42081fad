// One encoding's character model: how wide the character at a position is,
// which code point it stands for, and the text operations built on that.
// Stateless encodings share the defaults here; a stateful one overrides the
// stepping, copying, reversing and case conversion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "qorhost/string.h"

namespace qor::text {

class Encoding {
  public:
    virtual ~Encoding() = default;

    qor_string_kind kind() const { return kind_; }
    // Bytes below this limit at a character start are one-byte characters
    // whose classes are byte_classes()[byte].
    uint32_t single_byte_limit() const { return single_byte_limit_; }
    const std::array<uint16_t, 256> &byte_classes() const { return byte_classes_; }

    // Bytes of the character at a position (not at the end): at least 1.
    virtual size_t width_at(const qor_string_position &pos) const = 0;
    // Its code point, or kNoCharacter for an invalid sequence.
    virtual int32_t code_point_at(const qor_string_position &pos) const = 0;

    virtual void start(qor_string_position &pos, const char *text, size_t length) const;
    virtual void next(qor_string_position &pos) const;
    virtual void advance(qor_string_position &pos, size_t n) const;
    virtual size_t count(const char *zero_terminated) const;
    virtual size_t copy(qor_string_position &source, char *target, size_t n) const;
    virtual void reverse(qor_string_position &pos) const;
    virtual void convert_case(char *text, size_t length, bool upper) const;
    virtual ptrdiff_t find(const qor_string_position &text,
                           const qor_string_position &pattern) const;
    uint16_t classes_at(const qor_string_position &pos) const;

  protected:
    Encoding(qor_string_kind kind, uint32_t single_byte_limit);

    // Moves past a character of `width` bytes.
    static void step(qor_string_position &pos, size_t width) {
        pos.offset += static_cast<ptrdiff_t>(width);
        pos.remaining -= width;
        ++pos.index;
        if (pos.remaining == 0) pos.offset = QOR_STRING_AT_END;
    }
    static const unsigned char *at(const qor_string_position &pos) {
        return reinterpret_cast<const unsigned char *>(pos.text) + pos.offset;
    }
    // Writes the bytes of a code point in this encoding into `out` (room
    // for 4); returns their count, 0 when the encoding has no such character.
    virtual size_t encode(int32_t code_point, unsigned char *out) const = 0;

    std::array<uint16_t, 256> byte_classes_{};

  private:
    qor_string_kind kind_;
    uint32_t single_byte_limit_;
};

}  // namespace qor::text

namespace qor::text {

// The first occurrence of a needle in a haystack, or null; short needles in
// short texts are the common case, so a first-byte scan beats a general search.
inline const void *find_bytes(const void *haystack, size_t length, const void *needle,
                              size_t needle_length) {
    if (needle_length == 0) return haystack;
    if (needle_length > length) return nullptr;
    const auto *h = static_cast<const unsigned char *>(haystack);
    const auto *n = static_cast<const unsigned char *>(needle);
    const unsigned char *last = h + (length - needle_length);
    while (h <= last) {
        const void *hit = std::memchr(h, n[0], static_cast<size_t>(last - h) + 1);
        if (!hit) return nullptr;
        h = static_cast<const unsigned char *>(hit);
        if (std::memcmp(h + 1, n + 1, needle_length - 1) == 0) return h;
        ++h;
    }
    return nullptr;
}

}  // namespace qor::text
