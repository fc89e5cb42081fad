/*
 * Encodes and decodes Base64 between buffers the caller owns, using lookup tables built at compile
 * time. encode and decode cut their input into fixed pieces for encode_piece and decode_slice,
 * which carry nothing over from one call to the next. No output size is checked here: the caller
 * provides the room, for encoding as much as encoded_length returns.
 */
#include "lualib/base64_codec.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace qor::lualib::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decoding classes beside the digit values 0 to 63.
constexpr uint8_t kSpace = 64;
constexpr uint8_t kPad = 65;
constexpr uint8_t kInvalid = 66;

constexpr std::array<uint8_t, 256> make_decode_table() {
    std::array<uint8_t, 256> table{};
    for (auto &entry : table) entry = kInvalid;
    for (uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    for (unsigned char c : {' ', '\t', '\r', '\n'}) table[c] = kSpace;
    table['='] = kPad;
    return table;
}

constexpr std::array<uint8_t, 256> kDecode = make_decode_table();

// Two output characters for every 12 bits: one table read for two digits.
constexpr std::array<uint16_t, 4096> make_pair_table() {
    std::array<uint16_t, 4096> table{};
    // The upper six bits of the index pick the first character: index 1 gives 'A' (0x41) and 'B'
    // (0x42), stored as 0x4241.
    for (int i = 0; i < 4096; ++i) {
        // First character in the low byte, as it lies in memory on a
        // little-endian machine.
        table[i] = static_cast<uint16_t>(static_cast<unsigned char>(kAlphabet[i >> 6]) |
                                         static_cast<unsigned char>(kAlphabet[i & 63]) << 8);
    }
    return table;
}

constexpr std::array<uint16_t, 4096> kPairs = make_pair_table();

inline void put_pair(char *out, uint32_t twelve_bits) {
    const uint16_t pair = kPairs[twelve_bits];
    out[0] = static_cast<char>(pair & 0xFF);
    out[1] = static_cast<char>(pair >> 8);
}

}  // namespace

size_t encoded_length(size_t length) {
    // Each piece is padded by itself, so full pieces and the rest are rounded up separately to
    // four characters per started three bytes. A rest of 4 bytes needs (4 + 2) / 3 * 4 = 8.
    const size_t rest = length % kEncodePiece;
    return length / kEncodePiece * ((kEncodePiece + 2) / 3 * 4) + (rest + 2) / 3 * 4;
}

size_t encode_piece(const unsigned char *data, size_t length, char *out) {
    char *o = out;
    size_t i = 0;
    for (; i + 3 <= length; i += 3, o += 4) {
        // The bytes of "Man" form 0x4D616E; the halves 0x4D6 and 0x16E look up "TW" and "Fu".
        const uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
        if constexpr (std::endian::native == std::endian::little) {
            // Four characters in one store: the pairs lie in memory order.
            const uint32_t quad = uint32_t{kPairs[v >> 12]} | uint32_t{kPairs[v & 0xFFF]} << 16;
            std::memcpy(o, &quad, sizeof quad);
        } else {
            put_pair(o, v >> 12);
            put_pair(o + 2, v & 0xFFF);
        }
    }
    const size_t rest = length - i;
    if (rest == 1) {
        // Eight bits are moved up to fill two digits, with four zero bits below: "M" is 0x4D,
        // becomes 0x4D0 and gives "TQ==".
        const uint32_t v = uint32_t{data[i]} << 4;
        put_pair(o, v);
        o[2] = o[3] = '=';
        o += 4;
    } else if (rest == 2) {
        // Sixteen bits become eighteen, three digits with two zero bits below: "Ma" gives "TWE=".
        const uint32_t v = uint32_t{data[i]} << 10 | uint32_t{data[i + 1]} << 2;
        put_pair(o, v >> 6);
        o[2] = kAlphabet[v & 63];
        o[3] = '=';
        o += 4;
    }
    return static_cast<size_t>(o - out);
}

size_t encode(const unsigned char *data, size_t length, char *out) {
    size_t written = 0;
    for (size_t at = 0; at < length; at += kEncodePiece) {
        const size_t piece = length - at < kEncodePiece ? length - at : kEncodePiece;
        written += encode_piece(data + at, piece, out + written);
    }
    return written;
}

size_t decode_slice(const char *text, size_t length, unsigned char *out, bool &failed) {
    const auto *t = reinterpret_cast<const unsigned char *>(text);
    unsigned char *o = out;
    uint32_t group = 0;
    int digits = 0;
    size_t i = 0;
    while (i < length) {
        // The common case: a whole group of four alphabet characters.
        if (digits == 0 && i + 4 <= length) {
            // This path needs digits == 0, because a group begun by the slow path must be
            // completed first or its bytes would come out late.
            const uint8_t a = kDecode[t[i]], b = kDecode[t[i + 1]], c = kDecode[t[i + 2]],
                          d = kDecode[t[i + 3]];
            // The other classes, 64 to 66, all have bit 6 set, so the OR stays below 64 exactly
            // when all four are digits.
            if ((a | b | c | d) < 64) {
                const uint32_t v = uint32_t{a} << 18 | uint32_t{b} << 12 | uint32_t{c} << 6 | d;
                o[0] = static_cast<unsigned char>(v >> 16);
                o[1] = static_cast<unsigned char>(v >> 8);
                o[2] = static_cast<unsigned char>(v);
                o += 3;
                i += 4;
                continue;
            }
        }
        // One character at a time, for groups broken by blanks, padding or the end of the slice.
        // Once a group is complete, the fast path can resume.
        const uint8_t v = kDecode[t[i++]];
        if (v < 64) {
            group = group << 6 | v;
            if (++digits == 4) {
                o[0] = static_cast<unsigned char>(group >> 16);
                o[1] = static_cast<unsigned char>(group >> 8);
                o[2] = static_cast<unsigned char>(group);
                o += 3;
                group = 0;
                digits = 0;
            }
        } else if (v == kSpace) {
            continue;
        } else if (v == kPad) {
            if (digits == 3) {
                // Three digits hold 18 bits, the lowest two spare: "TWE=" leaves 0x13584, which
                // yields 0x4D and 0x61. With two digits, four bits are spare.
                o[0] = static_cast<unsigned char>(group >> 10);
                o[1] = static_cast<unsigned char>(group >> 2);
                o += 2;
            } else if (digits == 2) {
                o[0] = static_cast<unsigned char>(group >> 4);
                o += 1;
            }
            // The first '=' ends the slice; what follows it there is not examined.
            break;
        } else {
            // The flag is only ever set here, so the caller clears it beforehand. Decoding goes on
            // past the bad character.
            failed = true;
        }
    }
    return static_cast<size_t>(o - out);
}

bool decode(const char *text, size_t length, unsigned char *out, size_t &written) {
    written = 0;
    for (size_t at = 0; at < length; at += kDecodeSlice) {
        const size_t slice = length - at < kDecodeSlice ? length - at : kDecodeSlice;
        bool failed = false;
        written += decode_slice(text + at, slice, out + written, failed);
        // On failure `written` already includes the bytes from the failing slice.
        if (failed) return false;
    }
    return true;
}

}  // namespace qor::lualib::base64
