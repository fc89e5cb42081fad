/*
 * Splits a format text into an upper-cased name, a width and decimals. `parse_format_spec` cuts
 * off the name, then has `read_number` take the digits before and after the dot, with one position
 * moving past each number. A failure comes back as a message, and null means success.
 */
#include "data/format_parsing.h"

#include <cstring>

#include "host/data.h"
#include "host/kernel_access.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The integer at `at`, if there is one; `at` moves past it.
const char *read_number(const char *text, size_t length, size_t &at, int16_t &out) {
    size_t used = 0;
    int64_t value = 0;
    // Finding no digit is not an error: `out` keeps its 0 and `at` stays, so "best." has width 0.
    if (at >= length || !is_digit(text[at])) return nullptr;
    if (host::host_parse_integer(text + at, length - at, 0, &used, &value) != QOR_OK)
        return nullptr;
    if (value > INT16_MAX) return "the width or decimals are too large";
    at += used;
    out = static_cast<int16_t>(value);
    return nullptr;
}

}  // namespace

const char *parse_format_spec(const char *text, size_t length, FormatSpec &out) {
    out = FormatSpec{};
    out.from_text = std::memchr(text, '.', length) != nullptr;
    size_t name_end = length;
    if (out.from_text) {
        // The name stops at the first digit or dot: "comma10.2" gives 5 characters, width 10,
        // decimals 2. Without a dot, "f8" is all name.
        name_end = 0;
        while (name_end < length && text[name_end] != '.' && !is_digit(text[name_end])) ++name_end;
    }
    if (name_end > QOR_FORMAT_NAME_WIDTH) return "the format name is longer than 32 characters";
    const unsigned char *upcase = host::kernel()->upcase_table;
    for (size_t i = 0; i < name_end; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        out.name[i] = static_cast<char>(upcase ? upcase[c] : c);
    }
    out.length = static_cast<int16_t>(name_end);
    if (!out.from_text) return nullptr;
    size_t at = name_end;
    if (const char *why = read_number(text, length, at, out.width)) return why;
    if (at < length && text[at] == '.') {
        ++at;
        if (const char *why = read_number(text, length, at, out.decimals)) return why;
    }
    return nullptr;
}

}  // namespace qor::data
