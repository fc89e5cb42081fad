// ISO-2022-JP: escape sequences switch between ASCII, JIS-Roman (one byte
// each) and JIS X 0208 (two bytes each). The escapes belong to no
// character: a position always stands after them, and the set they chose
// is kept in the position record. Copies and reversed texts are complete
// texts of their own: they designate what their first character needs and
// end in ASCII.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/encoding.h"

namespace qor::text {

class Iso2022JpEncoding final : public Encoding {
  public:
    static std::unique_ptr<Iso2022JpEncoding> open(const std::string &icu_name);

    size_t width_at(const qor_string_position &pos) const override;
    int32_t code_point_at(const qor_string_position &pos) const override;
    void start(qor_string_position &pos, const char *text, size_t length) const override;
    void next(qor_string_position &pos) const override;
    size_t copy(qor_string_position &source, char *target, size_t n) const override;
    void reverse(qor_string_position &pos) const override;
    void convert_case(char *text, size_t length, bool upper) const override;
    ptrdiff_t find(const qor_string_position &text,
                   const qor_string_position &pattern) const override;

    // The designated sets, as kept in shift_set.
    enum Set : int32_t { kAscii = 'B', kRoman = 'J', kJis1978 = '@', kJis1983 = 'b' };

  protected:
    size_t encode(int32_t code_point, unsigned char *out) const override;

  private:
    Iso2022JpEncoding();
    // Consumes the escape sequences at the position and records their set.
    void settle(qor_string_position &pos) const;
    static bool two_bytes(int32_t set) { return set == kJis1978 || set == kJis1983; }
    static std::string_view escape(int32_t set);
    size_t write_escape(int32_t set, char *out) const;

    std::vector<int32_t> jis_;                    // 94 x 94 cells -> code point, or -1
    std::unordered_map<int32_t, uint16_t> back_;  // code point -> cell bytes
};

}  // namespace qor::text
