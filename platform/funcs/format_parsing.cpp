/*
 * Scans a format text once from left to right with a single index, which each step leaves on the
 * first character it did not take. The text is accepted only when that index reaches its end.
 */
#include "funcs/format_parsing.h"

#include "funcs/arguments.h"
#include "qorhost/func.h"

namespace qor::funcs {

namespace {

bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads digits at `at`; false when there are more than five.
bool read_number(std::string_view text, size_t &at, bool &present, int32_t &value) {
    size_t start = at;
    value = 0;
    while (at < text.size() && is_digit(text[at])) {
        // Refusing the sixth digit keeps the value at or below 99999, well inside int32_t, until
        // the 32767 limit is checked.
        if (at - start == 5) return false;
        value = value * 10 + (text[at++] - '0');
    }
    present = at > start;
    return value <= 32767;
}

}  // namespace

bool parse_format_spec(std::string_view text, FormatSpec &spec) {
    spec = FormatSpec{};
    text = trim(text);
    size_t at = 0;
    if (at < text.size() && text[at] == '$') {
        spec.character = true;
        ++at;
    }
    while (at < text.size() && is_name_char(text[at])) ++at;
    // The "$" stays part of the name, and a digit ends it: "comma10.2" gives "comma", 10 and 2.
    spec.name = text.substr(0, at);
    if (spec.name.size() > QOR_FORMAT_NAME_SIZE) return false;
    if (!read_number(text, at, spec.has_width, spec.width)) return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!read_number(text, at, spec.has_decimals, spec.decimals)) return false;
    }
    return at == text.size() && !text.empty();
}

}  // namespace qor::funcs
