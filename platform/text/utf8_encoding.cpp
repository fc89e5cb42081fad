/*
 * Walks, counts, searches and case-converts UTF-8, taking runs of ASCII eight or more bytes at a
 * time. sequence_length judges what a valid character is, and its 0 for malformed bytes is turned
 * into a width of one by width_at and count_range, so a walk still moves forward. advance and
 * count_range alternate between skip_ascii and single characters. convert_case works in place and
 * leaves the length of the text unchanged.
 */
#include "text/utf8_encoding.h"

#include <cstring>
#include <string_view>

#include "text/unicode_properties.h"

namespace qor::text {

namespace {

// The top bit of each of eight bytes; if none of them is set in a word, all eight are ASCII.
constexpr uint64_t kHighBits = 0x8080808080808080ull;

bool continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

uint64_t load8(const unsigned char *s) {
    uint64_t w;
    // memcpy permits a load from any address, aligned or not.
    std::memcpy(&w, s, 8);
    return w;
}

// Steps over ASCII bytes, 32 and then 8 at a time, while that many remain
// (and no more than `limit`); returns how many were passed.
size_t skip_ascii(const unsigned char *s, size_t length, size_t limit) {
    size_t n = length < limit ? length : limit;
    size_t i = 0;
    while (i + 32 <= n &&
           ((load8(s + i) | load8(s + i + 8) | load8(s + i + 16) | load8(s + i + 24)) &
            kHighBits) == 0)
        i += 32;
    while (i + 8 <= n && (load8(s + i) & kHighBits) == 0) i += 8;
    // May stop up to seven bytes before the ASCII run ends, because single bytes are not tested
    // here. Callers must handle the next character themselves even when this returns 0.
    return i;
}

// Changes the case of the ASCII letters in a word of eight ASCII bytes.
uint64_t ascii_case_word(uint64_t w, bool upper) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    const uint64_t first = upper ? 'a' : 'A', last = upper ? 'z' : 'Z';
    // High bit of each byte: at least `first`, and above `last`.
    uint64_t at_least = w + ones * (0x80 - first);
    // Here 5 is added for upper: 'z' (0x7A) gives 0x7F and stays clear, 0x7B gives 0x80 and is
    // excluded.
    uint64_t above = w + ones * (0x80 - last - 1);
    uint64_t letters = at_least & ~above & kHighBits;
    // The marker 0x80 shifted right by two is 0x20, the bit in which ASCII capitals and small
    // letters differ.
    return w ^ (letters >> 2);
}

}  // namespace

Utf8Encoding::Utf8Encoding() : Encoding(QOR_STRING_UTF8, 128) {
    byte_classes_ = ascii_classes();
}

// Needs at least one readable byte; n is checked before any later byte is touched.
size_t Utf8Encoding::sequence_length(const unsigned char *s, size_t n) {
    unsigned char b = s[0];
    if (b < 0x80) return 1;
    // Covers continuation bytes with no lead, and 0xC0 and 0xC1, which could begin only overlong
    // forms.
    if (b < 0xC2) return 0;
    if (b < 0xE0) return n >= 2 && continuation(s[1]) ? 2 : 0;
    if (b < 0xF0) {
        if (n < 3 || !continuation(s[1]) || !continuation(s[2])) return 0;
        if (b == 0xE0 && s[1] < 0xA0) return 0;   // overlong
        if (b == 0xED && s[1] >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (b < 0xF5) {
        if (n < 4 || !continuation(s[1]) || !continuation(s[2]) || !continuation(s[3])) return 0;
        if (b == 0xF0 && s[1] < 0x90) return 0;   // overlong
        if (b == 0xF4 && s[1] >= 0x90) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

size_t Utf8Encoding::count_range(const unsigned char *s, size_t length) {
    size_t count = 0, i = 0;
    while (i < length) {
        size_t run = skip_ascii(s + i, length - i, SIZE_MAX);
        i += run;
        count += run;
        if (i >= length) break;
        size_t w = sequence_length(s + i, length - i);
        // A malformed byte counts as one character, in agreement with width_at.
        i += w ? w : 1;
        ++count;
    }
    return count;
}

size_t Utf8Encoding::width_at(const qor_string_position &pos) const {
    size_t w = sequence_length(at(pos), pos.remaining);
    return w ? w : 1;
}

int32_t Utf8Encoding::code_point_at(const qor_string_position &pos) const {
    const unsigned char *s = at(pos);
    switch (sequence_length(s, pos.remaining)) {
        case 1:
            return s[0];
        case 2:
            // 0xC3 0xA9 gives 3 << 6 | 0x29 = 0xE9.
            return ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
        case 3:
            return ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
        case 4:
            return ((s[0] & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) |
                   (s[3] & 0x3F);
        default:
            return kNoCharacter;
    }
}

void Utf8Encoding::next(qor_string_position &pos) const {
    if (pos.offset < 0) return;
    step(pos, *at(pos) < 0x80 ? 1 : width_at(pos));
}

void Utf8Encoding::advance(qor_string_position &pos, size_t n) const {
    while (n > 0 && pos.offset >= 0) {
        // Limited to n, since each ASCII byte is one character; the run cannot pass the requested
        // count.
        size_t run = skip_ascii(at(pos), pos.remaining, n);
        if (run > 0) {
            pos.offset += static_cast<ptrdiff_t>(run);
            pos.remaining -= run;
            pos.index += run;
            n -= run;
            if (pos.remaining == 0) pos.offset = QOR_STRING_AT_END;
            continue;
        }
        // Takes one multibyte or malformed character, or one ASCII byte from a stretch too short
        // for skip_ascii.
        next(pos);
        --n;
    }
}

size_t Utf8Encoding::count(const char *text) const {
    return count_range(reinterpret_cast<const unsigned char *>(text), std::strlen(text));
}

void Utf8Encoding::convert_case(char *text, size_t length, bool upper) const {
    auto *s = reinterpret_cast<unsigned char *>(text);
    size_t i = 0;
    while (i < length) {
        while (i + 8 <= length) {
            uint64_t w = load8(s + i);
            // The word holds a byte beyond ASCII, so one character is handled below before whole
            // words are tried again.
            if (w & kHighBits) break;
            w = ascii_case_word(w, upper);
            std::memcpy(s + i, &w, 8);
            i += 8;
        }
        if (i >= length) break;
        unsigned char b = s[i];
        if (b < 0x80) {
            if (upper ? (b >= 'a' && b <= 'z') : (b >= 'A' && b <= 'Z')) s[i] = b ^ 0x20;
            ++i;
            continue;
        }
        // A temporary position at byte i, so the usual width and code point methods can be used.
        qor_string_position p{text, length, length - i, static_cast<ptrdiff_t>(i), 0, 0, 0};
        size_t w = width_at(p);
        int32_t c = code_point_at(p);
        if (c != kNoCharacter) {
            int32_t partner = upper ? unicode_upper(c) : unicode_lower(c);
            unsigned char bytes[4];
            if (partner != c && encode(partner, bytes) == w) std::memcpy(s + i, bytes, w);
        }
        i += w;
    }
}

ptrdiff_t Utf8Encoding::find(const qor_string_position &text,
                             const qor_string_position &pattern) const {
    const auto *p = reinterpret_cast<const unsigned char *>(pattern.text);
    for (size_t i = 0; i < pattern.total_length; ++i)
        if (p[i] >= 0x80) return Encoding::find(text, pattern);
    // An ASCII byte never lies inside a multibyte character.
    if (text.offset < 0) return pattern.total_length == 0 ? 0 : -1;
    const void *found = find_bytes(at(text), text.remaining, pattern.text, pattern.total_length);
    if (!found) return -1;
    size_t before = static_cast<size_t>(static_cast<const unsigned char *>(found) - at(text));
    // Turns the byte distance into characters, counting malformed bytes as the walk does.
    return static_cast<ptrdiff_t>(count_range(at(text), before));
}

// Needs up to four bytes in out. Negative values, surrogates and values above U+10FFFF return 0
// with nothing written. U+20AC becomes 0xE2 0x82 0xAC.
size_t Utf8Encoding::encode(int32_t c, unsigned char *out) const {
    if (c < 0) return 0;
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF) return 0;
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    if (c > 0x10FFFF) return 0;
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

}  // namespace qor::text
