// UTF-8, by the extension's own code. A byte that does not begin a valid,
// shortest-form sequence of a code point up to U+10FFFF (and no surrogate)
// is a character of one byte with no class and no case.
#pragma once

#include "text/encoding.h"

namespace qor::text {

class Utf8Encoding final : public Encoding {
  public:
    Utf8Encoding();

    size_t width_at(const qor_string_position &pos) const override;
    int32_t code_point_at(const qor_string_position &pos) const override;
    void next(qor_string_position &pos) const override;
    void advance(qor_string_position &pos, size_t n) const override;
    size_t count(const char *zero_terminated) const override;
    void convert_case(char *text, size_t length, bool upper) const override;
    ptrdiff_t find(const qor_string_position &text,
                   const qor_string_position &pattern) const override;

    // Length of the valid sequence at `s` (with `available` bytes), or 0.
    static size_t sequence_length(const unsigned char *s, size_t available);
    // Characters in the bytes [s, s + length).
    static size_t count_range(const unsigned char *s, size_t length);

  protected:
    size_t encode(int32_t code_point, unsigned char *out) const override;
};

}  // namespace qor::text
