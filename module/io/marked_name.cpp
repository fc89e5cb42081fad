/*
 * Splits a table key into direction, number type and parameter name by peeling markers off a
 * string view. Nothing is copied: name and rest point into the caller's key, which must outlive
 * them. marks_result does only the prefix test, for callers that need no name.
 */
#include "io/marked_name.h"

#include <cctype>

namespace qor::io {

namespace {

constexpr std::string_view kInOut = "<inout>";
constexpr std::string_view kOut = "<out>";
constexpr std::string_view kFloat = "<dbl>";
constexpr std::string_view kInteger = "<int>";

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

MarkedName parse_marked_name(std::string_view key) {
    MarkedName m;
    std::string_view text = trimmed(key);
    if (text.starts_with(kInOut)) {
        text.remove_prefix(kInOut.size());
        m.direction = Direction::in_out;
    } else if (text.starts_with(kOut)) {
        text.remove_prefix(kOut.size());
        m.direction = Direction::out;
    }
    std::string_view after_marker = text;
    if (text.size() >= kFloat.size() && text.ends_with(kFloat)) {
        text.remove_suffix(kFloat.size());
        m.float_numbers = true;
    } else if (text.size() >= kInteger.size() && text.ends_with(kInteger)) {
        text.remove_suffix(kInteger.size());
    }
    text = trimmed(text);
    // Text that is empty or starts with a non-letter leaves name and rest empty, though direction
    // and number type stay as found.
    if (!text.empty() && std::isalpha(static_cast<unsigned char>(text.front()))) {
        m.name = text;
        // rest begins where name does but keeps the suffix: "<out> x<dbl>" gives name "x" and rest
        // "x<dbl>".
        m.rest = after_marker.substr(static_cast<size_t>(text.data() - after_marker.data()));
    }
    return m;
}

bool marks_result(std::string_view key) {
    while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
    return key.starts_with(kOut) || key.starts_with(kInOut);
}

}  // namespace qor::io
