// Single-byte and double-byte encodings, driven by tables that ICU fills
// when the handle is made: the code point of every byte and byte pair, and
// the way back for case partners.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "text/encoding.h"

namespace qor::text {

class SingleByteEncoding final : public Encoding {
  public:
    // The encoding named, or null when ICU has no single-byte converter of that name.
    static std::unique_ptr<SingleByteEncoding> open(const std::string &icu_name);

    size_t width_at(const qor_string_position &) const override { return 1; }
    int32_t code_point_at(const qor_string_position &pos) const override {
        return code_points_[*at(pos)];
    }
    void next(qor_string_position &pos) const override {
        if (pos.offset >= 0) step(pos, 1);
    }
    void advance(qor_string_position &pos, size_t n) const override;
    size_t count(const char *zero_terminated) const override;
    size_t copy(qor_string_position &source, char *target, size_t n) const override;
    void convert_case(char *text, size_t length, bool upper) const override;
    ptrdiff_t find(const qor_string_position &text,
                   const qor_string_position &pattern) const override;

  protected:
    size_t encode(int32_t code_point, unsigned char *out) const override;

  private:
    SingleByteEncoding();
    std::array<int32_t, 256> code_points_{};
    std::array<unsigned char, 256> lower_{}, upper_{};
};

class DoubleByteEncoding final : public Encoding {
  public:
    static std::unique_ptr<DoubleByteEncoding> open(const std::string &icu_name);

    size_t width_at(const qor_string_position &pos) const override;
    int32_t code_point_at(const qor_string_position &pos) const override;

  protected:
    size_t encode(int32_t code_point, unsigned char *out) const override;

  private:
    DoubleByteEncoding();
    std::array<int32_t, 256> single_{};           // code point of a one-byte character, or -1
    std::array<bool, 256> lead_{};                // begins some valid pair
    std::vector<int32_t> pairs_;                  // lead * 256 + trail -> code point, or -1
    std::unordered_map<int32_t, uint16_t> back_;  // code point -> its bytes
};

}  // namespace qor::text
