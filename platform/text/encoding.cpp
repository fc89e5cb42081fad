/*
 * Implements the text operations for encodings without shift state on top of what a subclass
 * supplies: the width of a character, its code point, and the bytes of a code point. A position is
 * set by start and then moved one character at a time, and the loops stop when its offset turns
 * negative at the end. Counting, copying and searching move through the virtual next, so an
 * override changes them too, while reversing and case conversion step by width directly.
 */
#include "text/encoding.h"

#include <algorithm>
#include <cstring>

#include "text/unicode_properties.h"

namespace qor::text {

Encoding::Encoding(qor_string_kind kind, uint32_t single_byte_limit)
    : kind_(kind), single_byte_limit_(single_byte_limit) {}

void Encoding::start(qor_string_position &pos, const char *text, size_t length) const {
    pos = {};
    pos.text = text;
    pos.total_length = length;
    pos.remaining = length;
    // An empty text starts at its end, so the loops never ask for the width of a character that is
    // not there.
    pos.offset = length == 0 ? QOR_STRING_AT_END : 0;
    pos.shift_state = QOR_SHIFT_ONE_BYTE;
}

void Encoding::next(qor_string_position &pos) const {
    if (pos.offset < 0) return;
    step(pos, width_at(pos));
}

void Encoding::advance(qor_string_position &pos, size_t n) const {
    while (n-- > 0 && pos.offset >= 0) next(pos);
}

size_t Encoding::count(const char *text) const {
    qor_string_position pos;
    start(pos, text, std::strlen(text));
    // The count is larger than any text, so this runs to the end and leaves the number of
    // characters in index.
    advance(pos, SIZE_MAX);
    return pos.index;
}

// `n` counts characters but the result counts bytes, so the target needs room for `n` characters
// of the widest kind. No zero byte is added.
size_t Encoding::copy(qor_string_position &source, char *target, size_t n) const {
    if (source.offset < 0) return 0;
    const char *from = source.text + source.offset;
    advance(source, n);
    // At the end the offset is a marker and not a distance, so the end address comes from the
    // total length.
    const char *to =
        source.offset < 0 ? source.text + source.total_length : source.text + source.offset;
    std::memcpy(target, from, static_cast<size_t>(to - from));
    return static_cast<size_t>(to - from);
}

// Works in place, so the text must be writable, and leaves the position at the start.
void Encoding::reverse(qor_string_position &pos) const {
    // Reverse each character's bytes, then the whole text: the characters
    // change places and each keeps its bytes in order.
    char *text = const_cast<char *>(pos.text);
    qor_string_position p;
    start(p, text, pos.total_length);
    while (p.offset >= 0) {
        // The width is taken before the bytes are turned round, as they may not form a character
        // afterwards.
        size_t w = width_at(p);
        std::reverse(text + p.offset, text + p.offset + w);
        step(p, w);
    }
    // For A followed by the two-byte character b1 b2, the loop gives A b2 b1 and this gives b1 b2
    // A.
    std::reverse(text, text + pos.total_length);
    start(pos, text, pos.total_length);
}

void Encoding::convert_case(char *text, size_t length, bool upper) const {
    qor_string_position p;
    start(p, text, length);
    while (p.offset >= 0) {
        size_t w = width_at(p);
        int32_t c = code_point_at(p);
        int32_t partner = c == kNoCharacter ? c : upper ? unicode_upper(c) : unicode_lower(c);
        if (partner != c) {
            unsigned char bytes[4];
            // The text cannot change length, so a partner of another width is not written and the
            // character stays as it is.
            if (encode(partner, bytes) == w) std::memcpy(text + p.offset, bytes, w);
        }
        step(p, w);
    }
}

// Returns the distance in characters from `text`, or -1. Trying matches at character starts keeps
// the second byte of a wide character from passing for a letter.
ptrdiff_t Encoding::find(const qor_string_position &text,
                         const qor_string_position &pattern) const {
    size_t plen = pattern.total_length;
    qor_string_position p = text;
    while (p.offset >= 0) {
        if (p.remaining >= plen && std::memcmp(at(p), pattern.text, plen) == 0) {
            // Every byte of the pattern must be a character of the text.
            qor_string_position q = p;
            size_t covered = 0;
            while (covered < plen && q.offset >= 0 && width_at(q) == 1) {
                ++covered;
                next(q);
            }
            if (covered == plen) return static_cast<ptrdiff_t>(p.index - text.index);
        }
        next(p);
    }
    // Reached with an empty pattern when the text is already at its end; the result is then 0.
    if (plen == 0) return static_cast<ptrdiff_t>(p.index - text.index);
    return -1;
}

uint16_t Encoding::classes_at(const qor_string_position &pos) const {
    if (pos.offset < 0) return 0;
    unsigned char b = *at(pos);
    if (b < single_byte_limit_) return byte_classes_[b];
    return unicode_classes(code_point_at(pos));
}

}  // namespace qor::text
