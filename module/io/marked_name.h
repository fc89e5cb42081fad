// The string keys of table arguments to object methods: a parameter name
// with an optional direction marker in front ("<out>", "<inout>") and an
// optional number type behind ("<dbl>", "<int>").
#pragma once

#include <string_view>

namespace qor::io {

enum class Direction { in, out, in_out };

struct MarkedName {
    Direction direction = Direction::in;
    bool float_numbers = false;
    std::string_view name;  // empty when the key names no parameter
    std::string_view rest;  // the name and what follows it in the key
};

MarkedName parse_marked_name(std::string_view key);

// Whether a key marks an out or in-out entry (after leading blanks).
bool marks_result(std::string_view key);

}  // namespace qor::io
