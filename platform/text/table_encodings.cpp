/*
 * Serves encodings of one or two bytes per character from lookup tables, which the two open
 * functions fill by decoding the possible bytes and byte pairs through ICU. In the single-byte
 * class a byte is a character, so moving, copying and searching reduce to arithmetic and plain
 * byte operations. The double-byte class supplies width, code point and encoding from its tables
 * and leaves walking the text to the base class. Both open functions return null when the
 * converter does not fit the class.
 */
#include "text/table_encodings.h"

#include <unicode/ucnv.h>

#include <cstring>
#include <string_view>

#include "text/icu_tables.h"
#include "text/unicode_properties.h"

namespace qor::text {

// ---- single-byte -----------------------------------------------------------

SingleByteEncoding::SingleByteEncoding() : Encoding(QOR_STRING_FIXED_WIDTH, 256) {}

std::unique_ptr<SingleByteEncoding> SingleByteEncoding::open(const std::string &name) {
    Converter c = open_converter(name);
    if (!c || ucnv_getMaxCharSize(c.get()) != 1) return nullptr;
    std::unique_ptr<SingleByteEncoding> e(new SingleByteEncoding);
    std::unordered_map<int32_t, unsigned char> back;
    for (int b = 0; b < 256; ++b) {
        char byte = static_cast<char>(b);
        // Zero is entered as itself without asking the converter.
        int32_t cp = b == 0 ? 0 : decode_one(c.get(), &byte, 1);
        e->code_points_[b] = cp;
        e->byte_classes_[b] = unicode_classes(cp);
        // If two bytes decode to the same code point, the lower byte is kept as its way back.
        if (cp >= 0) back.emplace(cp, static_cast<unsigned char>(b));
    }
    // A second pass, because a partner may have a higher byte: in an ASCII-based set 0x41 needs
    // the entry for 0x61.
    for (int b = 0; b < 256; ++b) {
        e->lower_[b] = e->upper_[b] = static_cast<unsigned char>(b);
        int32_t cp = e->code_points_[b];
        if (cp < 0) continue;
        auto lower = back.find(unicode_lower(cp));
        auto upper = back.find(unicode_upper(cp));
        // A partner missing from the encoding leaves the byte unchanged. In ISO-8859-1, 0xFF has
        // the capital U+0178, which has no byte there, so upper_ keeps 0xFF.
        if (lower != back.end()) e->lower_[b] = lower->second;
        if (upper != back.end()) e->upper_[b] = upper->second;
    }
    return e;
}

void SingleByteEncoding::advance(qor_string_position &pos, size_t n) const {
    if (pos.offset < 0 || n == 0) return;
    // Clamped, so asking for more than is left stops at the end marker instead of running past it.
    size_t k = n < pos.remaining ? n : pos.remaining;
    pos.offset += static_cast<ptrdiff_t>(k);
    pos.remaining -= k;
    pos.index += k;
    if (pos.remaining == 0) pos.offset = QOR_STRING_AT_END;
}

size_t SingleByteEncoding::count(const char *text) const {
    return std::strlen(text);
}

size_t SingleByteEncoding::copy(qor_string_position &source, char *target, size_t n) const {
    if (source.offset < 0) return 0;
    size_t k = n < source.remaining ? n : source.remaining;
    std::memcpy(target, source.text + source.offset, k);
    // Moves the source past what was copied, so a following call continues from there.
    advance(source, k);
    return k;
}

void SingleByteEncoding::convert_case(char *text, size_t length, bool upper) const {
    const std::array<unsigned char, 256> &map = upper ? upper_ : lower_;
    auto *s = reinterpret_cast<unsigned char *>(text);
    for (size_t i = 0; i < length; ++i) s[i] = map[s[i]];
}

ptrdiff_t SingleByteEncoding::find(const qor_string_position &text,
                                   const qor_string_position &pattern) const {
    // At the end the offset is a negative marker and must not be added to the text pointer. Only
    // an empty pattern matches there.
    if (text.offset < 0) return pattern.total_length == 0 ? 0 : -1;
    const void *found =
        find_bytes(text.text + text.offset, text.remaining, pattern.text, pattern.total_length);
    if (!found) return -1;
    // One byte is one character, so the byte distance is already the character index.
    return static_cast<const char *>(found) - (text.text + text.offset);
}

size_t SingleByteEncoding::encode(int32_t cp, unsigned char *out) const {
    for (int b = 0; b < 256; ++b)
        if (code_points_[b] == cp) {
            out[0] = static_cast<unsigned char>(b);
            return 1;
        }
    return 0;
}

// ---- double-byte -----------------------------------------------------------

DoubleByteEncoding::DoubleByteEncoding() : Encoding(QOR_STRING_MULTI_BYTE, 128) {}

std::unique_ptr<DoubleByteEncoding> DoubleByteEncoding::open(const std::string &name) {
    Converter c = open_converter(name);
    // UTF-16 converters are turned away by type: their ASCII characters contain zero bytes, which
    // cannot be part of a pair here.
    if (!c || ucnv_getMaxCharSize(c.get()) != 2 || ucnv_getType(c.get()) == UCNV_UTF16 ||
        ucnv_getType(c.get()) == UCNV_UTF16_BigEndian ||
        ucnv_getType(c.get()) == UCNV_UTF16_LittleEndian)
        return nullptr;
    std::unique_ptr<DoubleByteEncoding> e(new DoubleByteEncoding);
    e->pairs_.assign(65536, -1);
    bool ascii_single = true;
    for (int b = 0; b < 256; ++b) {
        char byte = static_cast<char>(b);
        int32_t cp = b == 0 ? 0 : decode_one(c.get(), &byte, 1);
        e->single_[b] = cp;
        e->byte_classes_[b] = unicode_classes(cp);
        if (b < 128 && cp < 0 && b != 0) ascii_single = false;
        // Only a byte that does not decode by itself is tried as a lead, so no byte is both a
        // character and a lead.
        if (cp >= 0 || b == 0) continue;
        // Trails start at 1, so a zero byte never belongs to a pair.
        for (int t = 1; t < 256; ++t) {
            char pair[2] = {byte, static_cast<char>(t)};
            int32_t pcp = decode_one(c.get(), pair, 2);
            if (pcp < 0) continue;
            e->pairs_[b * 256 + t] = pcp;
            e->lead_[b] = true;
            // The lowest pair wins when several decode to the same code point.
            e->back_.emplace(pcp, static_cast<uint16_t>(b * 256 + t));
        }
    }
    // Text of this kind must keep every byte below 0x80 a character of its own.
    if (!ascii_single) return nullptr;
    return e;
}

size_t DoubleByteEncoding::width_at(const qor_string_position &pos) const {
    const unsigned char *s = at(pos);
    if (!lead_[s[0]] || pos.remaining < 2) return 1;
    // A lead followed by an unsuitable byte counts alone, and that second byte is then examined
    // afresh as the start of a character.
    return pairs_[s[0] * 256 + s[1]] >= 0 ? 2 : 1;
}

int32_t DoubleByteEncoding::code_point_at(const qor_string_position &pos) const {
    const unsigned char *s = at(pos);
    if (lead_[s[0]] && pos.remaining >= 2) {
        int32_t cp = pairs_[s[0] * 256 + s[1]];
        if (cp >= 0) return cp;
    }
    // For a lead without a valid trail this entry is negative, because leads are bytes that failed
    // to decode alone.
    return single_[s[0]];
}

size_t DoubleByteEncoding::encode(int32_t cp, unsigned char *out) const {
    if (cp >= 0 && cp < 128) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    // Pairs are consulted before the high single bytes, so a code point having both forms is
    // written as a pair.
    auto it = back_.find(cp);
    if (it != back_.end()) {
        out[0] = static_cast<unsigned char>(it->second >> 8);
        out[1] = static_cast<unsigned char>(it->second & 0xFF);
        return 2;
    }
    // Reaches one-byte characters above ASCII, such as the halfwidth katakana of Shift_JIS.
    for (int b = 128; b < 256; ++b)
        if (single_[b] == cp) {
            out[0] = static_cast<unsigned char>(b);
            return 1;
        }
    return 0;
}

}  // namespace qor::text
