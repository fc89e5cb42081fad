/*
 * Answers which classes a code point belongs to and what its case partners are. ASCII is settled
 * by a fixed table and simple arithmetic, while other code points up to U+10FFFF go through
 * lookup, which asks ICU on a cache miss. Values outside the Unicode range have no classes and are
 * their own partners, so callers may pass kNoCharacter.
 */
#include "text/unicode_properties.h"

#include <unicode/uchar.h>

#include "qorhost/string.h"

namespace qor::text {

namespace {

// The upper 128 entries stay zero, so indexing with a byte of 0x80 or more gives no class.
std::array<uint16_t, 256> make_ascii_classes() {
    std::array<uint16_t, 256> t{};
    for (int c = 0; c < 128; ++c) {
        uint16_t bits = 0;
        bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
        bool digit = c >= '0' && c <= '9';
        if (upper) bits |= QOR_CLASS_UPPER | QOR_CLASS_ALPHA;
        if (lower) bits |= QOR_CLASS_LOWER | QOR_CLASS_ALPHA;
        if (digit) bits |= QOR_CLASS_DIGIT;
        if (c == ' ' || (c >= '\t' && c <= '\r')) bits |= QOR_CLASS_SPACE;
        if (c == ' ' || c == '\t') bits |= QOR_CLASS_BLANK;
        if (c < 32 || c == 127) bits |= QOR_CLASS_CONTROL;
        if (c > 32 && c < 127 && !upper && !lower && !digit) bits |= QOR_CLASS_PUNCT;
        if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) bits |= QOR_CLASS_XDIGIT;
        t[c] = bits;
    }
    return t;
}

uint16_t icu_classes(UChar32 c) {
    uint16_t bits = 0;
    int8_t type = u_charType(c);
    if (u_isalpha(c)) bits |= QOR_CLASS_ALPHA;
    // Taken from the general category, so a titlecase letter is alphabetic but neither upper nor
    // lower.
    if (type == U_UPPERCASE_LETTER) bits |= QOR_CLASS_UPPER;
    if (type == U_LOWERCASE_LETTER) bits |= QOR_CLASS_LOWER;
    if (type == U_DECIMAL_DIGIT_NUMBER) bits |= QOR_CLASS_DIGIT;
    if (u_isUWhiteSpace(c)) bits |= QOR_CLASS_SPACE;
    if (u_isblank(c)) bits |= QOR_CLASS_BLANK;
    if (type == U_CONTROL_CHAR) bits |= QOR_CLASS_CONTROL;
    if (u_hasBinaryProperty(c, UCHAR_HEX_DIGIT)) bits |= QOR_CLASS_XDIGIT;
    // Punctuation as the C library sees it: any graphic character that is
    // neither a letter nor a digit, so symbols count too.
    uint32_t mask = U_MASK(type);
    if (mask & (U_GC_P_MASK | U_GC_S_MASK)) bits |= QOR_CLASS_PUNCT;
    return bits;
}

// A direct-mapped cache of what ICU said about recently seen code points.
struct CacheEntry {
    // Marks an unused slot; the callers of lookup check the range first, so -1 is never asked for.
    int32_t code_point = -1;
    uint16_t classes = 0;
    int32_t lower = 0;
    int32_t upper = 0;
};
constexpr size_t kCacheSize = 4096;

// The reference points into the thread's own cache, which needs no lock. Read it before the next
// lookup, which may overwrite the slot.
const CacheEntry &lookup(int32_t c) {
    thread_local std::array<CacheEntry, kCacheSize> cache;
    // U+0100 and U+1100 both fall into slot 256, so each evicts the other; the stored code point
    // tells them apart.
    CacheEntry &e = cache[static_cast<uint32_t>(c) % kCacheSize];
    if (e.code_point != c) {
        e.code_point = c;
        e.classes = icu_classes(c);
        e.lower = u_tolower(c);
        e.upper = u_toupper(c);
    }
    return e;
}

bool valid(int32_t c) {
    return c >= 0 && c <= 0x10FFFF;
}

}  // namespace

const std::array<uint16_t, 256> &ascii_classes() {
    static const std::array<uint16_t, 256> table = make_ascii_classes();
    return table;
}

uint16_t unicode_classes(int32_t c) {
    if (c >= 0 && c < 128) return ascii_classes()[c];
    return valid(c) ? lookup(c).classes : 0;
}

int32_t unicode_lower(int32_t c) {
    if (c >= 0 && c < 128) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    return valid(c) ? lookup(c).lower : c;
}

int32_t unicode_upper(int32_t c) {
    if (c >= 0 && c < 128) return c >= 'a' && c <= 'z' ? c - 32 : c;
    return valid(c) ? lookup(c).upper : c;
}

}  // namespace qor::text
