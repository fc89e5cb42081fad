/*
 * Converts between the session's encoding and UTF-16 through one process-wide transcoder.
 * for_encoding chooses the method: code of its own for UTF-8, tables for single-byte encodings,
 * ICU calls for the rest; to_wide and from_wide then switch on that choice. Lengths on the wide
 * side are in bytes, not units. Unreadable input bytes make to_wide fail, whereas from_wide puts a
 * substitute for characters the encoding lacks. The routine table looks up the current transcoder
 * on each call, so set_session_encoding takes effect for those who already hold the table.
 */
#include "transcode/session_transcoder.h"

#include <unicode/ucnv.h>

#include "qorhost/status.h"

namespace qor::transcode {

namespace {

constexpr char kSubstitute = '?';

// Ignores case, hyphens and underscores, so utf-8, UTF_8 and Utf8 all match.
bool is_utf8_name(std::string_view name) {
    std::string upper;
    for (char c : name)
        if (c != '-' && c != '_') upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return upper == "UTF8";
}

// Strict UTF-8 (no overlong forms, no surrogates) into UTF-16 units.
qor_status utf8_to_wide(const unsigned char *s, size_t length, qor_wchar *out, size_t capacity,
                        size_t *written) {
    size_t n = 0;
    for (size_t i = 0; i < length;) {
        uint32_t c = s[i];
        size_t extra = 0;
        if (c < 0x80) {
            if (n >= capacity) return QOR_ERR_BAD_ARGUMENT;
            out[n++] = static_cast<qor_wchar>(c);
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            // Keeps the payload bits of the lead byte; the loop below appends six more for each
            // continuation byte.
            c &= 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            c &= 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            c &= 0x07;
        } else {
            return QOR_ERR_BAD_ARGUMENT;
        }
        // i is below length here, so the subtraction cannot wrap, and a sequence cut off by the
        // end is refused before its bytes are read.
        if (extra > length - i - 1) return QOR_ERR_BAD_ARGUMENT;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char b = s[i + k];
            if ((b & 0xC0) != 0x80) return QOR_ERR_BAD_ARGUMENT;
            c = (c << 6) | (b & 0x3F);
        }
        // Two-byte forms need no test, since the leads 0xC0 and 0xC1 were refused above.
        bool overlong = (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000);
        if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return QOR_ERR_BAD_ARGUMENT;
        i += extra + 1;
        if (c < 0x10000) {
            if (n >= capacity) return QOR_ERR_BAD_ARGUMENT;
            out[n++] = static_cast<qor_wchar>(c);
        } else {
            if (n + 2 > capacity) return QOR_ERR_BAD_ARGUMENT;
            // U+1F600 leaves 0xF600: the upper ten bits 0x3D give 0xD83D, the lower ten 0x200 give
            // 0xDE00.
            c -= 0x10000;
            out[n++] = static_cast<qor_wchar>(0xD800 + (c >> 10));
            out[n++] = static_cast<qor_wchar>(0xDC00 + (c & 0x3FF));
        }
    }
    *written = n;
    return QOR_OK;
}

// UTF-16 into UTF-8; a lone surrogate becomes the substitution character.
qor_status wide_to_utf8(const qor_wchar *s, size_t units, char *out, size_t capacity,
                        size_t *written) {
    size_t n = 0;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            // The reverse of the split above: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The second unit is then skipped.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = static_cast<unsigned char>(kSubstitute);
        }
        size_t need = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        // Checked for the whole character, so a sequence is never written in part.
        if (n + need > capacity) return QOR_ERR_BAD_ARGUMENT;
        switch (need) {
            case 1: out[n++] = static_cast<char>(c); break;
            case 2:
                out[n++] = static_cast<char>(0xC0 | (c >> 6));
                out[n++] = static_cast<char>(0x80 | (c & 0x3F));
                break;
            case 3:
                out[n++] = static_cast<char>(0xE0 | (c >> 12));
                out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out[n++] = static_cast<char>(0x80 | (c & 0x3F));
                break;
            default:
                out[n++] = static_cast<char>(0xF0 | (c >> 18));
                out[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    *written = n;
    return QOR_OK;
}

}  // namespace

// Owns the ICU handle, so the early returns in for_encoding close it as well.
struct SessionTranscoder::Converter {
    UConverter *handle = nullptr;
    ~Converter() {
        if (handle) ucnv_close(handle);
    }
};

// Defined here because destroying the converter_ pointer needs the complete Converter type.
SessionTranscoder::~SessionTranscoder() = default;

std::unique_ptr<SessionTranscoder> SessionTranscoder::for_encoding(std::string_view encoding) {
    std::unique_ptr<SessionTranscoder> t(new SessionTranscoder);
    t->name_ = std::string(encoding);
    // An empty name takes the same path as UTF-8, without opening an ICU converter.
    if (encoding.empty() || is_utf8_name(encoding)) return t;
    UErrorCode error = U_ZERO_ERROR;
    t->converter_ = std::make_unique<Converter>();
    t->converter_->handle = ucnv_open(t->name_.c_str(), &error);
    if (U_FAILURE(error) || !t->converter_->handle) return nullptr;
    ucnv_setSubstChars(t->converter_->handle, &kSubstitute, 1, &error);
    // A converter may refuse a one-byte substitute and then keeps its own. The error has to be
    // cleared, since ICU functions do nothing when handed a failure code.
    error = U_ZERO_ERROR;
    if (ucnv_getMaxCharSize(t->converter_->handle) != 1) {
        // Bytes the encoding cannot read are refused, not replaced.
        ucnv_setToUCallBack(t->converter_->handle, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr,
                            nullptr, &error);
        if (U_FAILURE(error)) return nullptr;
        t->kind_ = Kind::other;
        return t;
    }
    // A single-byte encoding: both directions become table look-ups.
    t->kind_ = Kind::single_byte;
    // Zero-filled by make_unique; a zero entry means that no byte maps to the unit.
    t->from_unit_ = std::make_unique<unsigned char[]>(65536);
    // Runs downwards so that, when several bytes decode to one unit, the lowest is stored last and
    // wins.
    for (int b = 255; b >= 0; --b) {
        char byte = static_cast<char>(b);
        UChar unit = 0;
        error = U_ZERO_ERROR;
        int32_t n = ucnv_toUChars(t->converter_->handle, &unit, 1, &byte, 1, &error);
        // Filling the one-unit buffer exactly causes only a warning for the missing terminator,
        // which U_FAILURE does not count. 0xFFFD then marks a byte without a meaning.
        if (U_FAILURE(error) || n != 1) unit = 0xFFFD;
        t->to_unit_[b] = unit;
        if (unit != 0xFFFD) t->from_unit_[unit] = static_cast<unsigned char>(b);
    }
    return t;
}

qor_status SessionTranscoder::to_wide(const char *text, size_t length, qor_wchar *out,
                                      size_t capacity_bytes, size_t *out_bytes) const {
    // Capacity arrives in bytes; an odd last byte is not used.
    size_t capacity = capacity_bytes / 2, units = 0;
    switch (kind_) {
        case Kind::utf8: {
            qor_status st = utf8_to_wide(reinterpret_cast<const unsigned char *>(text), length,
                                         out, capacity, &units);
            if (st != QOR_OK) return st;
            break;
        }
        case Kind::single_byte:
            if (length > capacity) return QOR_ERR_BAD_ARGUMENT;
            for (size_t i = 0; i < length; ++i) {
                qor_wchar unit = to_unit_[static_cast<unsigned char>(text[i])];
                // Unassigned bytes are refused rather than passed on as the replacement character.
                if (unit == 0xFFFD) return QOR_ERR_BAD_ARGUMENT;
                out[i] = unit;
            }
            units = length;
            break;
        case Kind::other: {
            UErrorCode error = U_ZERO_ERROR;
            int32_t n = ucnv_toUChars(converter_->handle, reinterpret_cast<UChar *>(out),
                                      static_cast<int32_t>(capacity), text,
                                      static_cast<int32_t>(length), &error);
            // A full buffer is also a failure to ICU, so too little capacity ends here just like
            // unreadable input.
            if (U_FAILURE(error)) return QOR_ERR_BAD_ARGUMENT;
            units = static_cast<size_t>(n);
            break;
        }
    }
    *out_bytes = units * 2;
    return QOR_OK;
}

qor_status SessionTranscoder::from_wide(const qor_wchar *text, size_t bytes, char *out,
                                        size_t capacity, size_t *out_length) const {
    size_t units = bytes / 2;
    switch (kind_) {
        case Kind::utf8: return wide_to_utf8(text, units, out, capacity, out_length);
        case Kind::single_byte:
            if (units > capacity) return QOR_ERR_BAD_ARGUMENT;
            for (size_t i = 0; i < units; ++i) {
                unsigned char b = from_unit_[text[i]];
                // Entry 0 is ambiguous: it is right for unit 0, and for any other unit it means no
                // mapping, so the substitute is written.
                out[i] = (b || text[i] == 0) ? static_cast<char>(b) : kSubstitute;
            }
            *out_length = units;
            return QOR_OK;
        case Kind::other: {
            UErrorCode error = U_ZERO_ERROR;
            int32_t n = ucnv_fromUChars(converter_->handle, out, static_cast<int32_t>(capacity),
                                        reinterpret_cast<const UChar *>(text),
                                        static_cast<int32_t>(units), &error);
            if (U_FAILURE(error)) return QOR_ERR_BAD_ARGUMENT;
            *out_length = static_cast<size_t>(n);
            return QOR_OK;
        }
    }
    return QOR_ERR_INTERNAL;
}

namespace {

// Created on first use with the empty name. Returned by reference so that set_session_encoding can
// replace the pointer itself.
std::unique_ptr<SessionTranscoder> &current() {
    static std::unique_ptr<SessionTranscoder> transcoder = SessionTranscoder::for_encoding("");
    return transcoder;
}

qor_status to_wide_routine(const char *text, size_t length, qor_wchar *out, size_t capacity,
                           size_t *out_bytes, uint32_t) {
    // Null text is accepted when the length is zero.
    if ((!text && length) || !out_bytes) return QOR_ERR_BAD_ARGUMENT;
    return current()->to_wide(text, length, out, capacity, out_bytes);
}

qor_status from_wide_routine(const qor_wchar *text, size_t bytes, char *out, size_t capacity,
                             size_t *out_length, uint32_t) {
    if ((!text && bytes) || !out_length) return QOR_ERR_BAD_ARGUMENT;
    return current()->from_wide(text, bytes, out, capacity, out_length);
}

const qor_transcode_routines kRoutines = {to_wide_routine, from_wide_routine};

}  // namespace

bool set_session_encoding(std::string_view encoding) {
    // The new transcoder is complete before the old one is touched, so an unknown name returns
    // false and leaves the present encoding in force.
    std::unique_ptr<SessionTranscoder> t = SessionTranscoder::for_encoding(encoding);
    if (!t) return false;
    // Destroys the previous transcoder, so no reference to it may be kept across this call.
    current() = std::move(t);
    return true;
}

const qor_transcode_routines *transcode_routines() { return &kRoutines; }

}  // namespace qor::transcode
