// Finds the character model of an encoding by name: UTF-8 and ISO-2022-JP
// by their own code, every single-byte and double-byte encoding ICU knows
// through its tables. The host's own short names (wlatin1, latin9, ...) are
// understood too.
#pragma once

#include <memory>
#include <string_view>

#include "text/encoding.h"

namespace qor::text {

// Null when the encoding is unknown or of a kind not supported.
std::unique_ptr<Encoding> open_encoding(std::string_view name);

}  // namespace qor::text
