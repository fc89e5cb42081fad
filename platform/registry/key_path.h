// Registry key paths: key names separated by backslashes, compared without
// regard to ASCII letter case. A key is found by its folded path, the
// lower-case names joined by backslashes ("" for a root).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qorhost/kernel.h"

namespace qor::registry {

inline constexpr char kSeparator = '\\';

// A key or value name of 1 (0 for a value) to 255 bytes without separator or zero byte.
bool valid_key_name(std::string_view name);
bool valid_value_name(std::string_view name);

// Splits a path into key names. An empty path has none; an empty name
// (two separators in a row, or one at either end) makes the path invalid.
bool split_path(std::string_view path, std::vector<std::string_view> &names);

// Appends the folded form of a name to a folded path.
void append_folded(std::string &folded_path, std::string_view name);

// The folded form of one name.
std::string folded_name(std::string_view name);

}  // namespace qor::registry
