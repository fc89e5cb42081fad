/*
 * Converts text between UTF-8 and UTF-16 units, one code point at a time. Both directions decode a
 * code point, then encode it in the other form, using surrogate pairs from 0x10000 up.
 */
#include "kernel/wide_text.h"

namespace qor::kernel {

// Empty text also returns 0, so a caller that must tell it from a failure has to check the length
// first. Units written before a failure stay in `out`.
size_t utf8_to_wide(std::string_view text, qor_wchar *out, size_t capacity) {
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            return 0;
        }
        // Checked before the continuation bytes are read, so a sequence cut off at the end of the
        // text is not read past its end.
        if (i + len > text.size()) return 0;
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return 0;
            // Each continuation byte adds six bits: E2 82 AC starts as 0x02, becomes 0x82, then
            // 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += len;
        if (cp >= 0x10000) {
            if (n + 2 > capacity) return 0;
            // The remaining 20 bits are split in two: 0x1F600 leaves 0xF600, which gives 0xD83D
            // and 0xDE00.
            cp -= 0x10000;
            out[n++] = static_cast<qor_wchar>(0xD800 + (cp >> 10));
            out[n++] = static_cast<qor_wchar>(0xDC00 + (cp & 0x3FF));
        } else {
            if (n + 1 > capacity) return 0;
            out[n++] = static_cast<qor_wchar>(cp);
        }
    }
    return n;
}

bool wide_to_utf8(const qor_wchar *text, size_t length, std::string &out) {
    out.clear();
    for (size_t i = 0; i < length; ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00) {
            // A high surrogate must be followed at once by a low one. On false, `out` keeps what
            // was converted before it.
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] >= 0xE000) return false;
            // The increment takes the low unit as well, so the loop does not meet it again as a
            // stray one.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xDC00 && cp < 0xE000) {
            return false;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // The lead byte carries the top bits and the length: 0xE9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return true;
}

}  // namespace qor::kernel
