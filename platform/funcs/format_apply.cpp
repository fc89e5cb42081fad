/*
 * Runs one format or informat definition on one value: the width and decimals are settled first,
 * then the definition's own callback renders or reads, and the outcome becomes a status. A null
 * `number` is what tells apply_format that the value is text. A formatted field is blank-padded to
 * the full output size and gets no terminator, so the reported length is what marks its end.
 */
#include "funcs/format_apply.h"

#include <algorithm>
#include <cstring>

#include "funcs/best.h"
#include "funcs/missing.h"
#include "funcs/number_text.h"
#include "qorhost/status.h"

namespace qor::funcs {

int effective_width(int width, int16_t min_width, int16_t max_width, int16_t default_width) {
    if (width <= 0) return default_width;
    return std::clamp(width, static_cast<int>(min_width), static_cast<int>(max_width));
}

int effective_decimals(int decimals, int16_t min_decimals, int16_t max_decimals,
                       int16_t default_decimals) {
    // Only a negative value means "not given" here, because 0 decimals is a real request.
    if (decimals < 0) return default_decimals;
    return std::clamp(decimals, static_cast<int>(min_decimals), static_cast<int>(max_decimals));
}

qor_status apply_format(const FormatDef &format, const double *number, std::string_view text,
                        int width, int decimals, char *out, size_t size, size_t &field_length) {
    field_length = 0;
    if (!out || size == 0) return QOR_ERR_BAD_ARGUMENT;
    width = effective_width(width, format.min_width, format.max_width, format.default_width);
    decimals = effective_decimals(decimals, format.min_decimals, format.max_decimals,
                                  format.default_decimals);
    if (format.text) {
        char rendering[kBestMaxWidth + 1];
        // `text` now points into `rendering`, so the callback has to run inside this block, while
        // the buffer is alive.
        if (number) text = std::string_view(rendering, render_best_trimmed(*number, 12, rendering));
        field_length = format.text(text, width, decimals, out, size);
    } else {
        double value = 0;
        if (number) {
            value = *number;
        } else {
            bool had_point = false;
            if (!read_plain_number(text, value, had_point)) return QOR_ERR_FORMAT_NOT_APPLICABLE;
        }
        // Numeric fields are at most 64 bytes wide; a smaller output cuts them.
        char field[64];
        int w = std::min(width, static_cast<int>(sizeof field));
        // At most w - 1 decimals, which leaves a byte for the point: width 5 with 8 decimals asks
        // for 4.
        decimals = std::min(decimals, std::max(w - 1, 0));
        format.number(value, w, decimals, field);
        field_length = std::min(static_cast<size_t>(w), size);
        std::memcpy(out, field, field_length);
    }
    // Relies on field_length being at most `size`; a text callback that reported more would make
    // the subtraction wrap.
    std::memset(out + field_length, ' ', size - field_length);
    return QOR_OK;
}

qor_status apply_informat_number(const InformatDef &informat, std::string_view text, int width,
                                 int decimals, double &out) {
    // Width 0 is not replaced by the default: it leaves the text whole, and the callback is given
    // the 0. A positive width is clamped and then cuts the text, so 5 on "1234567" reads "12345"
    // where the limits allow 5.
    if (width > 0)
        width = std::clamp(width, static_cast<int>(informat.min_width),
                           static_cast<int>(informat.max_width));
    if (width > 0 && static_cast<size_t>(width) < text.size())
        text = text.substr(0, static_cast<size_t>(width));
    decimals = effective_decimals(decimals, informat.min_decimals, informat.max_decimals,
                                  informat.default_decimals);
    bool ok = false;
    if (informat.number) {
        ok = informat.number(text, width, decimals, out);
    } else {
        bool had_point = false;
        ok = read_plain_number(text, out, had_point);
    }
    if (ok) return QOR_OK;
    // Replaces whatever the callback left behind, so a failed read yields a missing value along
    // with the status.
    out = missing();
    return QOR_INVALID_DATA;
}

qor_status apply_informat_text(const InformatDef &informat, std::string_view text, int width,
                               char *out, size_t capacity, size_t &length) {
    length = 0;
    if (!informat.text) return QOR_ERR_FORMAT_NOT_APPLICABLE;
    if (width > 0)
        width = std::clamp(width, static_cast<int>(informat.min_width),
                           static_cast<int>(informat.max_width));
    if (width > 0 && static_cast<size_t>(width) < text.size())
        text = text.substr(0, static_cast<size_t>(width));
    if (!out) return QOR_ERR_BAD_ARGUMENT;
    if (informat.text(text, width, out, capacity, length)) return QOR_OK;
    // The callback may have set a length before it failed; a failed read reports none.
    length = 0;
    return QOR_INVALID_DATA;
}

}  // namespace qor::funcs
