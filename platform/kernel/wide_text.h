// Conversion between UTF-8 and the host's wide characters (UTF-16 units).
#pragma once

#include <string>
#include <string_view>

#include "qorhost/kernel.h"

namespace qor::kernel {

// Writes at most `capacity` units; returns the count written, or 0 when the
// text is not valid UTF-8 or does not fit.
size_t utf8_to_wide(std::string_view text, qor_wchar *out, size_t capacity);

// Returns false when the units are not valid UTF-16.
bool wide_to_utf8(const qor_wchar *text, size_t length, std::string &out);

}  // namespace qor::kernel
