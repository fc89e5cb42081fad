// Splitting a format text ("comma10.2", "$char12.", "best.",
// "8.2") into its name, width and decimals.
#pragma once

#include <cstdint>
#include <string_view>

namespace qor::funcs {

struct FormatSpec {
    std::string_view name;  // as written, within the format text
    bool has_width = false;
    int32_t width = 0;
    bool has_decimals = false;
    int32_t decimals = 0;
    bool character = false;  // the name starts with "$"
};

// False for anything but an optional "$", a name of letters and "_", an
// optional width, an optional "." and optional decimals (blanks around
// allowed); names longer than 32 bytes and widths above 32767 are refused.
bool parse_format_spec(std::string_view text, FormatSpec &spec);

}  // namespace qor::funcs
