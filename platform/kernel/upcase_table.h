// The kernel's 256-entry upper-casing table for the session encoding.
#pragma once

#include <array>
#include <string_view>

namespace qor::kernel {

// Single-byte Latin encodings also map their accented letters; in UTF-8 and
// other multibyte encodings only ASCII letters change, so no byte of a
// multibyte character is ever altered.
std::array<unsigned char, 256> make_upcase_table(std::string_view encoding);

}  // namespace qor::kernel
