/*
 * Opens ICU converters that close themselves and report bad input as an error, and uses one to
 * decode a short byte sequence.
 */
#include "text/icu_tables.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

namespace qor::text {

void ConverterCloser::operator()(UConverter *c) const {
    ucnv_close(c);
}

Converter open_converter(const std::string &name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    status = U_ZERO_ERROR;
    // By default ICU replaces bad input with a substitute character, which decode_one would take
    // for a real result.
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return c;
}

int32_t decode_one(UConverter *converter, const char *bytes, size_t length) {
    UChar out[4];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter);
    int32_t n = ucnv_toUChars(converter, out, 4, bytes, static_cast<int32_t>(length), &status);
    if (U_FAILURE(status) || n < 1 || n > 2) return -1;
    if (n == 1) return U16_IS_SURROGATE(out[0]) ? -1 : out[0];
    // Two units count as one character just when they form a surrogate pair: D83D DE00 gives
    // 0x1F600, two ordinary characters give -1.
    if (!U16_IS_LEAD(out[0]) || !U16_IS_TRAIL(out[1])) return -1;
    return U16_GET_SUPPLEMENTARY(out[0], out[1]);
}

}  // namespace qor::text
