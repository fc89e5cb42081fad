/*
 * Walks, copies, reverses, searches and changes the case of text whose bytes change meaning after
 * escape sequences. start and next both finish in settle, which swallows escapes and stores the
 * resulting set in the position, so width_at and code_point_at can read the bytes there directly.
 * copy and reverse walk the same way but write escapes of their own, when the next character's set
 * differs from the one last written. open fills the cell table and its inverse by asking the
 * converter; the inverse serves convert_case.
 */
#include "text/iso2022jp_encoding.h"

#include <cstring>
#include <string>

#include "text/icu_tables.h"
#include "text/unicode_properties.h"

namespace qor::text {

namespace {

constexpr unsigned char kEsc = 0x1B;

bool in_cell_range(unsigned char b) {
    return b >= 0x21 && b <= 0x7E;
}

// One character as reverse notes it: where its bytes lie in the source text and which set they
// need in front of them.
struct Char {
    ptrdiff_t offset;
    size_t width;
    int32_t set;
};

// After a lone byte in a two-byte set, or a lone escape byte, the next
// character of a copy must be designated again: next to other bytes the
// fragment could otherwise join them.
bool needs_separation(const char *text, ptrdiff_t offset, size_t width, int32_t set) {
    if (width != 1) return false;
    return set == Iso2022JpEncoding::kJis1978 || set == Iso2022JpEncoding::kJis1983 ||
           static_cast<unsigned char>(text[offset]) == kEsc;
}

// Equals no member of Set, so the comparison with the next character's set is bound to differ and
// forces an escape.
constexpr int32_t kNoSet = 0;

}  // namespace

Iso2022JpEncoding::Iso2022JpEncoding() : Encoding(QOR_STRING_SHIFT_STATES, 0) {
    byte_classes_ = ascii_classes();
}

std::unique_ptr<Iso2022JpEncoding> Iso2022JpEncoding::open(const std::string &name) {
    Converter c = open_converter(name);
    if (!c) return nullptr;
    std::unique_ptr<Iso2022JpEncoding> e(new Iso2022JpEncoding);
    e->jis_.assign(94 * 94, -1);
    for (int row = 0; row < 94; ++row)
        for (int cell = 0; cell < 94; ++cell) {
            // The probe is a complete text that enters the two-byte set and returns to ASCII. Row
            // 3, cell 1 sends the cell bytes 0x24 0x22.
            char text[8] = {
                0x1B, '$', 'B', static_cast<char>(0x21 + row), static_cast<char>(0x21 + cell),
                0x1B, '(', 'B'};
            int32_t cp = decode_one(c.get(), text, sizeof text);
            if (cp < 0) continue;
            e->jis_[row * 94 + cell] = cp;
            // emplace keeps the first entry, so a code point found in two cells maps back to the
            // lower one.
            e->back_.emplace(cp, static_cast<uint16_t>((0x21 + row) << 8 | (0x21 + cell)));
        }
    return e;
}

std::string_view Iso2022JpEncoding::escape(int32_t set) {
    switch (set) {
        case kRoman:
            return "\x1B(J";
        case kJis1978:
            return "\x1B$@";
        case kJis1983:
            return "\x1B$B";
        default:
            return "\x1B(B";
    }
}

size_t Iso2022JpEncoding::write_escape(int32_t set, char *out) const {
    std::string_view e = escape(set);
    std::memcpy(out, e.data(), e.size());
    return e.size();
}

void Iso2022JpEncoding::settle(qor_string_position &pos) const {
    // A loop, because escapes can follow one another directly; the last one decides. The index is
    // left alone, so escapes do not count as characters.
    while (pos.offset >= 0 && pos.remaining >= 3 && *at(pos) == kEsc) {
        const unsigned char *s = at(pos);
        int32_t set = 0;
        if (s[1] == '(' && s[2] == 'B') set = kAscii;
        if (s[1] == '(' && s[2] == 'J') set = kRoman;
        if (s[1] == '$' && s[2] == '@') set = kJis1978;
        if (s[1] == '$' && s[2] == 'B') set = kJis1983;
        // An unknown escape stays in the text, and its escape byte is then read as a character.
        if (!set) return;
        pos.shift_set = set;
        pos.shift_state = two_bytes(set) ? QOR_SHIFT_TWO_BYTES : QOR_SHIFT_ONE_BYTE;
        pos.offset += 3;
        pos.remaining -= 3;
        if (pos.remaining == 0) pos.offset = QOR_STRING_AT_END;
    }
}

void Iso2022JpEncoding::start(qor_string_position &pos, const char *text, size_t length) const {
    Encoding::start(pos, text, length);
    // Must come before settle, which changes the set only if it finds an escape.
    pos.shift_set = kAscii;
    settle(pos);
}

size_t Iso2022JpEncoding::width_at(const qor_string_position &pos) const {
    const unsigned char *s = at(pos);
    // Both bytes must be present and in range. Otherwise the first counts alone, so a walk still
    // moves on by one byte.
    if (two_bytes(pos.shift_set) && pos.remaining >= 2 && in_cell_range(s[0]) &&
        in_cell_range(s[1]))
        return 2;
    return 1;
}

int32_t Iso2022JpEncoding::code_point_at(const qor_string_position &pos) const {
    const unsigned char *s = at(pos);
    // Bytes 0x24 0x22 give 3 * 94 + 1 = 283. An unassigned cell holds -1, the same value as
    // kNoCharacter, though it remains two bytes wide.
    if (width_at(pos) == 2) return jis_[(s[0] - 0x21) * 94 + (s[1] - 0x21)];
    if (s[0] >= 0x80) return kNoCharacter;
    // Controls, space and DEL keep their meaning inside a two-byte set; a stray printable byte
    // there is no character.
    if (two_bytes(pos.shift_set)) return s[0] < 0x21 || s[0] == 0x7F ? s[0] : kNoCharacter;
    // JIS-Roman differs from ASCII in two places: the yen sign replaces the backslash and the
    // overline replaces the tilde.
    if (pos.shift_set == kRoman && s[0] == 0x5C) return 0xA5;
    if (pos.shift_set == kRoman && s[0] == 0x7E) return 0x203E;
    return s[0];
}

void Iso2022JpEncoding::next(qor_string_position &pos) const {
    if (pos.offset < 0) return;
    step(pos, width_at(pos));
    settle(pos);
}

// Counts n in characters, while the result is in bytes and includes escapes, for which target
// needs room too. One character taken from the middle of two-byte text yields 3 + 2 + 3 = 8 bytes.
size_t Iso2022JpEncoding::copy(qor_string_position &source, char *target, size_t n) const {
    size_t written = 0;
    int32_t out_set = kAscii;
    while (n-- > 0 && source.offset >= 0) {
        if (source.shift_set != out_set) {
            out_set = source.shift_set;
            written += write_escape(out_set, target + written);
        }
        size_t w = width_at(source);
        std::memcpy(target + written, source.text + source.offset, w);
        written += w;
        // Judged before step moves the source off this character.
        bool fragment = needs_separation(source.text, source.offset, w, out_set);
        step(source, w);
        ptrdiff_t before = source.offset;
        settle(source);
        // Bytes that follow directly are the text's own; only where an
        // escape is dropped could the fragment meet new neighbours.
        if (fragment && source.offset != before) out_set = kNoSet;
    }
    // Also applies when out_set was left at kNoSet, so the closing escape still follows such a
    // fragment.
    if (out_set != kAscii) written += write_escape(kAscii, target + written);
    return written;
}

// Widths depend on the set in force, which only a forward walk reveals. The characters are
// therefore listed front to back first and then emitted from the end.
void Iso2022JpEncoding::reverse(qor_string_position &pos) const {
    std::vector<Char> chars;
    qor_string_position p;
    start(p, pos.text, pos.total_length);
    while (p.offset >= 0) {
        chars.push_back({p.offset, width_at(p), p.shift_set});
        next(p);
    }
    // Built separately, since the loop below still reads the characters from pos.text.
    std::string out;
    int32_t out_set = kAscii;
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
        if (it->set != out_set) {
            out_set = it->set;
            out += escape(out_set);
        }
        out.append(pos.text + it->offset, it->width);
        if (needs_separation(pos.text, it->offset, it->width, out_set)) out_set = kNoSet;
    }
    if (out_set != kAscii) out += escape(kAscii);
    char *text = const_cast<char *>(pos.text);
    std::memcpy(text, out.data(), out.size());
    start(pos, text, out.size());
}

void Iso2022JpEncoding::convert_case(char *text, size_t length, bool upper) const {
    qor_string_position p;
    start(p, text, length);
    while (p.offset >= 0) {
        size_t w = width_at(p);
        int32_t c = code_point_at(p);
        int32_t partner = c == kNoCharacter ? c : upper ? unicode_upper(c) : unicode_lower(c);
        unsigned char bytes[4];
        if (partner != c) {
            size_t n = 0;
            if (w == 2) {
                auto it = back_.find(partner);
                if (it != back_.end()) {
                    bytes[0] = static_cast<unsigned char>(it->second >> 8);
                    bytes[1] = static_cast<unsigned char>(it->second & 0xFF);
                    n = 2;
                }
            } else if (partner < 0x80 && c < 0x80) {
                bytes[0] = static_cast<unsigned char>(partner);
                n = 1;
            }
            // A partner is stored only at the same width, so neither the length nor the escapes
            // change. Fullwidth a, cell 0x2361, becomes 0x2341; a partner without a cell leaves
            // the character as it is.
            if (n == w) std::memcpy(text + p.offset, bytes, w);
        }
        next(p);
    }
}

ptrdiff_t Iso2022JpEncoding::find(const qor_string_position &text,
                                  const qor_string_position &pattern) const {
    // Compared character by character: a pattern byte only matches a
    // character of one byte.
    size_t plen = pattern.total_length;
    const auto *pat = reinterpret_cast<const unsigned char *>(pattern.text);
    qor_string_position p = text;
    for (;;) {
        qor_string_position q = p;
        size_t i = 0;
        // next skips escapes, so a match may run across one in the text. An empty pattern matches
        // at once, even at the end of the text.
        while (i < plen && q.offset >= 0 && width_at(q) == 1 && *at(q) == pat[i]) {
            ++i;
            next(q);
        }
        // The distance is in characters from the starting position, not in bytes.
        if (i == plen) return static_cast<ptrdiff_t>(p.index - text.index);
        if (p.offset < 0) return -1;
        next(p);
    }
}

// Cell bytes mean nothing without an escape before them, so code points beyond ASCII return 0
// here.
size_t Iso2022JpEncoding::encode(int32_t cp, unsigned char *out) const {
    if (cp >= 0 && cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    return 0;
}

}  // namespace qor::text
