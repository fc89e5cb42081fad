/*
 * Holds the text rules for macro values: adding and removing quoting marks, trimming, checking
 * names, and converting between numbers and text. A quoted character is a pair, the mark and the
 * character after it, so the quoting routines must step over both together. The number routines
 * are counterparts: "." reads as a NaN, and a NaN is rendered as ".".
 */
#include "lang/macro_text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qor::lang {

// A pair that is already marked is copied whole, so quoting a text twice does not double its
// marks. The reserve covers the worst case, a mark for each character.
std::string quote_specials(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == kQuoteMark && i + 1 < text.size()) {  // already quoted
            out += c;
            out += text[++i];
            continue;
        }
        // strchr() also finds the terminating zero of its list, so a zero byte has to be excluded
        // explicitly.
        if (std::strchr(";'\"&%(),=", c) && c != '\0') out += kQuoteMark;
        out += c;
    }
    return out;
}

namespace {

bool is_blank_char(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::string quote_edges(std::string_view text) {
    // In a text of blanks alone the first scan reaches the end and the second stops at once, so
    // every blank is marked.
    size_t first = 0, last = text.size();
    while (first < text.size() && is_blank_char(text[first])) ++first;
    while (last > first && is_blank_char(text[last - 1])) --last;
    if (first == 0 && last == text.size()) return std::string(text);
    std::string out;
    out.reserve(text.size() + first + (text.size() - last));
    for (size_t i = 0; i < text.size(); ++i) {
        if (i < first || i >= last) out += kQuoteMark;
        out += text[i];
    }
    return out;
}

std::string_view trim_quoted(std::string_view text) {
    while (!text.empty() && is_blank_char(text.front())) text.remove_prefix(1);
    // A quoted blank at the front is shielded by its mark, which is not a blank. At the back the
    // blank itself comes last, so the character before it has to be looked at.
    while (!text.empty() && is_blank_char(text.back()) &&
           !(text.size() >= 2 && text[text.size() - 2] == kQuoteMark))
        text.remove_suffix(1);
    return text;
}

std::string unquote(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The character after a mark is kept whatever it is, even another mark. A lone mark at the
        // very end is dropped.
        if (text[i] == kQuoteMark && i + 1 < text.size())
            ++i;
        else if (text[i] == kQuoteMark)
            continue;
        out += text[i];
    }
    return out;
}

namespace {

// The bytes a name may hold, by byte value.
constexpr std::array<bool, 256> kNameBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = is_name_char(c);
    return table;
}();

}  // namespace

bool valid_macro_name(std::string_view name) {
    // The cast matters because a plain char may be negative: bytes above 127 would otherwise give
    // a wrong index into the table below.
    if (name.empty() || name.size() > 32 || !is_name_start(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!kNameBytes[static_cast<unsigned char>(c)]) return false;
    return true;
}

std::string render_number(double value) {
    if (std::isnan(value)) return ".";
    char buffer[64];
    // The limit keeps the cast to long long in range. 3.0 gives "3", while 1e15 and above take the
    // general path.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        // Whole numbers as integers ("-0" too becomes "0").
        char *end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value)).ptr;
        return std::string(buffer, end);
    }
    // The fewest digits that read back as the same number.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return ".";
    return std::string(buffer, end);
}

// Returns a view into the same characters, so the caller's string must outlive it. Quoting marks
// are not blanks and stop the trimming.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number: [+-] digits [. digits] [e [+-] digits], with at least one digit.
bool decimal_syntax(std::string_view s) {
    size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == s.size();
}

}  // namespace

// Tries the missing values first, then a fast path for whole numbers, then the full syntax.
// `value` is left untouched when the result is false.
bool read_number(std::string_view text, double &value) {
    std::string_view s = trim(text);
    if (s == "." || s == "._" ||
        (s.size() == 2 && s[0] == '.' &&
         ((s[1] >= 'A' && s[1] <= 'Z') || (s[1] >= 'a' && s[1] <= 'z')))) {
        value = std::bit_cast<double>(uint64_t{0xFFFFD10000000000u});
        return true;
    }
    // Texts above 64 characters are refused even if they are all digits.
    if (s.empty() || s.size() > 64) return false;
    // Whole numbers of up to 15 digits, the most common values, are exact as
    // they are summed up.
    if (s.size() <= 16) {
        bool negative = s.front() == '-';
        size_t i = negative || s.front() == '+' ? 1 : 0;
        // A sign on its own leaves no characters to sum, so it falls through and decimal_syntax()
        // refuses it.
        if (i < s.size()) {
            int64_t whole = 0;
            size_t start = i;
            while (i < s.size() && is_digit(s[i])) whole = whole * 10 + (s[i++] - '0');
            // The 16 characters admitted above leave room for a sign and 15 digits.
            // "-123456789012345" is finished here, while 16 digits without a sign go on to
            // from_chars().
            if (i == s.size() && i - start <= 15) {
                value = negative ? -static_cast<double>(whole) : static_cast<double>(whole);
                return true;
            }
        }
    }
    if (!decimal_syntax(s)) return false;
    // from_chars() does not accept a leading "+", so it is cut off; a "-" may stay.
    std::string_view digits = s.front() == '+' ? s.substr(1) : s;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc() && end == digits.data() + digits.size()) return true;
    // Out of range: the C library's overflow and underflow values.
    std::string copy(s);
    // strtod() needs a terminated string, hence the copy. "1e999" becomes infinity here and still
    // counts as a number.
    value = std::strtod(copy.c_str(), nullptr);
    return true;
}

}  // namespace qor::lang
