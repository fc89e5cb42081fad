// Writing fixed-width fields: the common end of every numeric and date
// format.
#pragma once

#include <cstring>
#include <string_view>

namespace qor::funcs {

// Fills the field with '*': the value does not fit.
inline void fill_stars(char *out, int width) {
    std::memset(out, '*', static_cast<size_t>(width));
}

// Right-justifies `text` in the field; false (and stars) when it does not fit.
inline bool right_justify(char *out, int width, std::string_view text) {
    if (text.size() > static_cast<size_t>(width)) {
        fill_stars(out, width);
        return false;
    }
    size_t pad = static_cast<size_t>(width) - text.size();
    std::memset(out, ' ', pad);
    if (!text.empty()) std::memcpy(out + pad, text.data(), text.size());
    return true;
}

// The field of a missing value: "." or the special missing value's letter.
void missing_field(double value, int width, char *out);

}  // namespace qor::funcs
