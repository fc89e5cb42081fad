// A format or informat as a variable definition gives it: "comma10.2",
// "$char12.", "best." (name, width and decimals from the text), or a bare
// name such as "best" whose width and decimals come from separate fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qorhost/data.h"

namespace qor::data {

struct FormatSpec {
    char name[QOR_FORMAT_NAME_WIDTH + 1] = {};  // upper case, zero-terminated
    int16_t length = 0;
    int16_t width = 0;       // 0 when not given
    int16_t decimals = 0;    // 0 when not given
    bool from_text = false;  // the text carried a "." and so its own width
};

// Parses `text`; null on success, otherwise why it cannot be a format.
const char *parse_format_spec(const char *text, size_t length, FormatSpec &out);

}  // namespace qor::data
