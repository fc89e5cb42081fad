/*
 * Translates open specifiers into flag words and flag words back into letters. The first letter
 * supplies the starting word; each later letter clears the rival bits of its group before setting
 * its own, so the last of two rivals wins. Parsing ignores case. The way back tests the same
 * groups in a fixed order, so the text can differ from what was parsed.
 */
#include "io/open_specifiers.h"

namespace qor::io {

namespace {

struct Letter {
    char letter;
    uint32_t clear;
    uint32_t set;
};

// First letters set the flags; later letters clear some bits and set others.
constexpr Letter kModeFirst[] = {
    {'r', 0, 0x1011}, {'w', 0, 0x1012}, {'a', 0, 0x1014}, {'u', 0, 0x1018}};
constexpr Letter kModeLater[] = {
    {'+', 0x010, 0x020},  {'-', 0x020, 0x010},  {'b', 0x180, 0x080},  {'f', 0x180, 0x100},
    {'l', 0x1E00, 0x200}, {'p', 0x1E00, 0x400}, {'s', 0x1E00, 0x800}, {'o', 0x1E00, 0x1000}};
// Some first letters are shorthands: 'e' gives the same word as 'd', 'n' equals "d-" (0x201) and
// 'p' equals "d+" (0x011).
constexpr Letter kFormatFirst[] = {{'b', 0, 0x002}, {'d', 0, 0x001}, {'e', 0, 0x001},
                                   {'f', 0, 0x008}, {'n', 0, 0x201}, {'p', 0, 0x011},
                                   {'v', 0, 0x020}};
constexpr Letter kFormatLater[] = {{'+', 0x200, 0x010}, {'-', 0x010, 0x200},
                                   {'r', 0x040, 0x080}, {'y', 0x080, 0x040},
                                   {'b', 0x800, 0x400}, {'c', 0x400, 0x800}};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

template <size_t F, size_t L>
ParsedSpecifier parse(std::string_view text, const Letter (&first)[F], const Letter (&later)[L]) {
    ParsedSpecifier out;
    if (text.empty()) {
        out.error = SpecifierError::empty;
        return out;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        char c = lower(text[i]);
        const Letter *match = nullptr;
        if (i == 0) {
            for (const Letter &l : first)
                if (l.letter == c) match = &l;
        } else {
            for (const Letter &l : later)
                if (l.letter == c) match = &l;
        }
        if (!match) {
            // On this path flags still holds the letters read so far, so a caller must test error
            // before using it. The character is taken from text, not from c, to keep its written
            // case.
            out.error = SpecifierError::unknown;
            out.bad = text[i];
            return out;
        }
        // For "w+b", 'w' gives 0x1012, '+' turns that into 0x1022 and 'b' into 0x10A2.
        out.flags = i == 0 ? match->set : ((out.flags & ~match->clear) | match->set);
    }
    return out;
}

}  // namespace

ParsedSpecifier parse_mode(std::string_view text) { return parse(text, kModeFirst, kModeLater); }

ParsedSpecifier parse_format(std::string_view text) {
    return parse(text, kFormatFirst, kFormatLater);
}

// Defaults set by the first letter are spelled out: 0x10A2, parsed from "w+b", comes back as
// "w+bo". A group with none of its bits set adds no letter.
std::string mode_letters(uint32_t m) {
    std::string out;
    switch (m & 0xF) {
    case 1: out += 'r'; break;
    case 2: out += 'w'; break;
    case 4: out += 'a'; break;
    case 8: out += 'u'; break;
    default: break;
    }
    if ((m & 0x30) == 0x10) out += '-';
    else if ((m & 0x30) == 0x20) out += '+';
    if ((m & 0x180) == 0x80) out += 'b';
    else if ((m & 0x180) == 0x100) out += 'f';
    switch (m & 0x1E00) {
    case 0x200: out += 'l'; break;
    case 0x400: out += 'p'; break;
    case 0x800: out += 's'; break;
    case 0x1000: out += 'o'; break;
    default: break;
    }
    return out;
}

std::string format_letters(uint32_t f) {
    std::string out;
    switch (f & 0x2A) {
    case 0x08: out += 'f'; break;
    case 0x20: out += 'v'; break;
    case 0x02: out += 'b'; break;
    // The 'd' bit lies outside the 0x2A mask, so it is tested only when none of 'f', 'v' and 'b'
    // matched; '?' stands for a word with no known base.
    default: out += (f & 0x01) ? 'd' : '?'; break;
    }
    if ((f & 0x210) == 0x010) out += '+';
    else if ((f & 0x210) == 0x200) out += '-';
    if ((f & 0xC0) == 0x80) out += 'r';
    else if ((f & 0xC0) == 0x40) out += 'y';
    if ((f & 0xC00) == 0x400) out += 'b';
    else if ((f & 0xC00) == 0x800) out += 'c';
    return out;
}

}  // namespace qor::io
