// Character formats: $CHAR, $ (the plain character format), $UPCASE,
// $HEX, $QUOTE. A width of 0 is the natural width of the text.

#include <algorithm>
#include <cstring>

#include "funcs/arguments.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

// Left-justified in the width, padded with blanks or cut.
size_t put_padded(std::string_view text, int width, char *out, size_t capacity) {
    size_t field = width > 0 ? static_cast<size_t>(width) : text.size();
    field = std::min(field, capacity);
    size_t n = std::min(field, text.size());
    if (n) std::memcpy(out, text.data(), n);
    std::memset(out + n, ' ', field - n);
    return field;
}

size_t format_char(std::string_view text, int width, int, char *out, size_t capacity) {
    return put_padded(text, width, out, capacity);
}

size_t format_upcase(std::string_view text, int width, int, char *out, size_t capacity) {
    size_t n = put_padded(text, width, out, capacity);
    for (size_t i = 0; i < n; ++i) out[i] = ascii_upper(out[i]);
    return n;
}

// Two hexadecimal digits per byte; the width counts digits.
size_t format_char_hex(std::string_view text, int width, int, char *out, size_t capacity) {
    static const char digits[] = "0123456789ABCDEF";
    size_t field = width > 0 ? static_cast<size_t>(width) : text.size() * 2;
    field = std::min(field, capacity);
    size_t i = 0;
    for (unsigned char c : text) {
        if (i + 2 > field) break;
        out[i++] = digits[c >> 4];
        out[i++] = digits[c & 15];
    }
    if (i < field) {
        // An odd width shows the high digit of the next byte; beyond the text, blanks.
        size_t byte = i / 2;
        out[i] = byte < text.size() ? digits[static_cast<unsigned char>(text[byte]) >> 4] : ' ';
        ++i;
    }
    std::memset(out + i, ' ', field - i);
    return field;
}

// Double quotes around the text (trailing blanks dropped), inner double
// quotes doubled; a text too long for the width loses its end, never its
// closing quote.
size_t format_quote(std::string_view text, int width, int, char *out, size_t capacity) {
    text = trim_right(text);
    size_t natural =
        2 + text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '"'));
    size_t field = width > 0 ? static_cast<size_t>(width) : natural;
    field = std::min(field, capacity);
    if (field < 2) {
        std::memset(out, '"', field);
        return field;
    }
    size_t n = 0;
    out[n++] = '"';
    for (char c : text) {
        size_t need = c == '"' ? 2 : 1;
        if (n + need + 1 > field) break;
        out[n++] = c;
        if (c == '"') out[n++] = '"';
    }
    out[n++] = '"';
    std::memset(out + n, ' ', field - n);
    return field;
}

const FormatDef kCharacterFormats[] = {
    {"$", 1, 32767, 0, 0, 0, 0, nullptr, format_char},
    {"$CHAR", 1, 32767, 0, 0, 0, 0, nullptr, format_char},
    {"$UPCASE", 1, 32767, 0, 0, 0, 0, nullptr, format_upcase},
    {"$HEX", 1, 32767, 0, 0, 0, 0, nullptr, format_char_hex},
    {"$QUOTE", 2, 32767, 0, 0, 0, 0, nullptr, format_quote},
};

}  // namespace

std::span<const FormatDef> character_formats() {
    return kCharacterFormats;
}

}  // namespace qor::funcs
