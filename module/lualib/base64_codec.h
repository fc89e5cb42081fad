// Standard base64 (A-Z, a-z, 0-9, "+", "/", padding "="), without line
// breaks, in the piecewise form qorz uses: the bytes are encoded in pieces
// of 190 bytes, each piece padded on its own (so every full piece ends in
// "==" and is exactly 256 characters), and text is decoded in slices of 256
// characters, each slice on its own.
#pragma once

#include <cstddef>

namespace qor::lualib::base64 {

inline constexpr size_t kEncodePiece = 190;  // bytes encoded at a time
inline constexpr size_t kDecodeSlice = 256;  // characters decoded at a time

// Length of the text encode() makes of `length` bytes.
size_t encoded_length(size_t length);

// Encodes one piece (any length); returns the characters written.
size_t encode_piece(const unsigned char *data, size_t length, char *out);

// Encodes all of `data` piece by piece into `out`, which has room for
// encoded_length(length) characters; returns the characters written.
size_t encode(const unsigned char *data, size_t length, char *out);

// Room decode() may need for a text of `length` characters.
inline size_t decode_capacity(size_t length) {
    return (length + 3) / 4 * 3;
}

// Decodes one slice: blanks, tabs, carriage returns and line feeds are
// skipped; four alphabet characters give three bytes; "=" gives the bytes
// of the group so far (two after three characters, one after two) and ends
// the slice; a trailing group of fewer than four characters gives nothing.
// Any other character sets `failed`, and decoding goes on. Returns the
// bytes written.
size_t decode_slice(const char *text, size_t length, unsigned char *out, bool &failed);

// Decodes `text` slice by slice into `out` (room for decode_capacity(length)
// bytes). Returns false when a slice failed; `written` is then the bytes up
// to the end of that slice.
bool decode(const char *text, size_t length, unsigned char *out, size_t &written);

}  // namespace qor::lualib::base64
