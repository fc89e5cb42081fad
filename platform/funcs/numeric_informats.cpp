// Numeric informats: w.d (and F), BEST, E, COMMA, COMMAX, DOLLAR, PERCENT,
// HEX, OCTAL and BINARY. Each reads the first `width` bytes it is given.

#include <bit>
#include <cmath>
#include <cstring>

#include "funcs/arguments.h"
#include "funcs/number_text.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

// w.d: without a point in the text, the last d digits are decimals.
bool read_standard(std::string_view text, int, int decimals, double &out) {
    bool had_point = false;
    if (!read_plain_number(text, out, had_point)) return false;
    bool has_exponent = text.find_first_of("eE") != std::string_view::npos;
    if (!had_point && !has_exponent && decimals > 0 && !is_missing(out))
        out /= std::pow(10.0, decimals);
    return true;
}

// Numbers written with group separators, currency and percent signs,
// and parentheses for negative values: "(1,234.50)", "$12", "15%".
bool read_grouped(std::string_view text, int decimals, char group, char point, double &out) {
    text = trim(text);
    char clean[64];
    size_t n = 0;
    bool negative = false, percent = false;
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        negative = true;
        text = trim(text.substr(1, text.size() - 2));
    }
    for (char c : text) {
        if (c == group || c == '$') continue;
        if (c == '%') {
            percent = true;
            continue;
        }
        if (n == sizeof clean) return false;
        clean[n++] = c == point ? '.' : c;
    }
    if (!read_standard(std::string_view(clean, n), 0, decimals, out)) return false;
    if (is_missing(out)) return true;
    if (percent) out /= 100;
    if (negative) out = -out;
    return true;
}

bool read_comma(std::string_view text, int, int d, double &out) {
    return read_grouped(text, d, ',', '.', out);
}
bool read_commax(std::string_view text, int, int d, double &out) {
    return read_grouped(text, d, '.', ',', out);
}

// Sixteen digits read with width 16 (or no width) are an IEEE bit
// pattern, so HEX16. reads back what the HEX16. format wrote; anything
// else is an unsigned integer.
bool read_hex(std::string_view text, int width, int, double &out) {
    text = trim(text);
    unsigned long long bits = 0;
    if (!read_digits(text, 16, bits)) return false;
    if ((width == 16 || width == 0) && text.size() == 16) {
        out = std::bit_cast<double>(static_cast<uint64_t>(bits));
        return true;
    }
    out = static_cast<double>(bits);
    return true;
}

bool read_radix(std::string_view text, int base, double &out) {
    unsigned long long value = 0;
    if (!read_digits(trim(text), base, value)) return false;
    out = static_cast<double>(value);
    return true;
}
bool read_octal(std::string_view text, int, int, double &out) {
    return read_radix(text, 8, out);
}
bool read_binary(std::string_view text, int, int, double &out) {
    return read_radix(text, 2, out);
}

const InformatDef kNumericInformats[] = {
    {"", 1, 32, 0, 0, 31, 0, read_standard, nullptr},
    {"F", 1, 32, 0, 0, 31, 0, read_standard, nullptr},
    {"BEST", 1, 32, 0, 0, 31, 0, read_standard, nullptr},
    {"E", 1, 32, 0, 0, 31, 0, read_standard, nullptr},
    {"COMMA", 1, 32, 0, 0, 31, 0, read_comma, nullptr},
    {"COMMAX", 1, 32, 0, 0, 31, 0, read_commax, nullptr},
    {"DOLLAR", 1, 32, 0, 0, 31, 0, read_comma, nullptr},
    {"PERCENT", 1, 32, 0, 0, 31, 0, read_comma, nullptr},
    {"HEX", 1, 16, 0, 0, 0, 0, read_hex, nullptr},
    {"OCTAL", 1, 24, 0, 0, 0, 0, read_octal, nullptr},
    {"BINARY", 1, 64, 0, 0, 0, 0, read_binary, nullptr},
};

}  // namespace

std::span<const InformatDef> numeric_informats() {
    return kNumericInformats;
}

}  // namespace qor::funcs
