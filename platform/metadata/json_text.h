// The little JSON the metadata server reads and writes: a request is one
// object whose members are strings (other values are read and refused by
// the caller), nested no deeper than kMaxDepth; responses are written with
// escape_json.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace qor::metadata {

constexpr int kMaxDepth = 16;

struct JsonObject {
    std::map<std::string, std::string> strings;  // members whose value is a string
    std::map<std::string, std::string> others;   // any other member: its kind ("number", ...)
};

// Parses `text` as one JSON object; false with `error` saying what is
// wrong (and at which byte) otherwise. A member given twice is an error.
bool parse_json_object(std::string_view text, JsonObject &out, std::string &error);

// Appends `text` as a JSON string (quotes included). Bytes that do not form
// valid UTF-8 are written as \u00XX escapes of their Latin-1 reading.
void append_json_string(std::string &out, std::string_view text);

}  // namespace qor::metadata
