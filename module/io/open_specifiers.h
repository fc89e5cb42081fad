// Mode and format specifiers of file opens: letters to flags and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qor::io {

inline constexpr uint32_t kFormatFixed = 0x008;
inline constexpr uint32_t kFormatCarriage = 0x010;
inline constexpr uint32_t kFormatZeroPadding = 0x400;
inline constexpr uint32_t kModeOutput = 0x002 | 0x004 | 0x008;

enum class SpecifierError { none, empty, unknown };

struct ParsedSpecifier {
    uint32_t flags = 0;
    SpecifierError error = SpecifierError::none;
    char bad = 0;  // the offending character as written
};

ParsedSpecifier parse_mode(std::string_view text);
ParsedSpecifier parse_format(std::string_view text);

// The letters rebuilt from the flags ("r-o", "d-", "fy", ...).
std::string mode_letters(uint32_t flags);
std::string format_letters(uint32_t flags);

}  // namespace qor::io
