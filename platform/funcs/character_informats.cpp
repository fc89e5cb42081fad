// Character informats: $CHAR (keeps leading blanks), $ (drops them and
// reads a lone "." as a blank), $UPCASE, $HEX.

#include <algorithm>
#include <cstring>

#include "funcs/arguments.h"
#include "funcs/number_text.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

bool copy_text(std::string_view text, char *out, size_t capacity, size_t &length) {
    length = std::min(text.size(), capacity);
    if (length) std::memcpy(out, text.data(), length);
    return true;
}

bool read_char(std::string_view text, int, char *out, size_t capacity, size_t &length) {
    return copy_text(text, out, capacity, length);
}

bool read_plain(std::string_view text, int, char *out, size_t capacity, size_t &length) {
    text = trim_left(text);
    if (trim_right(text) == ".") text = {};
    return copy_text(text, out, capacity, length);
}

bool read_upcase(std::string_view text, int width, char *out, size_t capacity, size_t &length) {
    read_plain(text, width, out, capacity, length);
    for (size_t i = 0; i < length; ++i) out[i] = ascii_upper(out[i]);
    return true;
}

// Pairs of hexadecimal digits, one byte each; an odd last digit is the
// high half of a byte.
bool read_char_hex(std::string_view text, int, char *out, size_t capacity, size_t &length) {
    text = trim_right(text);
    length = 0;
    for (size_t i = 0; i < text.size() && length < capacity; i += 2) {
        unsigned long long byte = 0;
        std::string_view pair = text.substr(i, 2);
        if (!read_digits(pair, 16, byte)) {
            length = 0;
            return false;
        }
        if (pair.size() == 1) byte <<= 4;
        out[length++] = static_cast<char>(byte);
    }
    return true;
}

const InformatDef kCharacterInformats[] = {
    {"$", 1, 32767, 0, 0, 0, 0, nullptr, read_plain},
    {"$CHAR", 1, 32767, 0, 0, 0, 0, nullptr, read_char},
    {"$UPCASE", 1, 32767, 0, 0, 0, 0, nullptr, read_upcase},
    {"$HEX", 1, 32767, 0, 0, 0, 0, nullptr, read_char_hex},
};

}  // namespace

std::span<const InformatDef> character_informats() {
    return kCharacterInformats;
}

}  // namespace qor::funcs
