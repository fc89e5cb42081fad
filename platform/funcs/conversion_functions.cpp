// Missing values and conversion: MISSING, PUTN, PUTC, INPUTN, INPUTC.
// The format or informat is named by a format text; optional
// width and decimal arguments override the ones it gives.

#include <algorithm>
#include <cstring>

#include "funcs/arguments.h"
#include "funcs/format_apply.h"
#include "funcs/format_lookup.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

// MISSING(value): 1 for a missing number or a blank text.
qor_status fn_missing(const void *in, void *out) {
    Arguments a(in);
    // The argument's type picks the test: text is missing once trimming leaves nothing, so three
    // blanks give 1, while a number goes through is_missing.
    bool is = a.is_character(0) ? trim(a.text(0)).empty() : is_missing(a.number(0));
    return put_number(out, is ? 1 : 0);
}

// Optional width and decimals from arguments `first` and `first + 1`.
void overrides(const Arguments &a, int first, FoundFormat &found) {
    // A missing width, or one below 1, leaves the width from the format text in place. The cap
    // comes before the cast to keep the value within int range, and the cast drops a fraction, so
    // 8.7 becomes 8.
    if (a.count() > first && !is_missing(a.number(first)) && a.number(first) >= 1)
        found.width = static_cast<int>(std::min(a.number(first), 32767.0));
    // Zero is accepted here, unlike for the width, so an explicit 0 replaces the decimals found
    // with the format.
    if (a.count() > first + 1 && !is_missing(a.number(first + 1)) && a.number(first + 1) >= 0)
        found.decimals = static_cast<int>(std::min(a.number(first + 1), 99.0));
}

// The formatted value without its leading and trailing blanks.
qor_status put_formatted(const Arguments &a, bool numeric, void *out) {
    auto *record = static_cast<qor_char_arg *>(out);
    // Emptied before the lookup, so that an early return on a failed lookup leaves a result of
    // length zero.
    record->length = 0;
    FoundFormat found;
    qor_status status = lookup_format(a.text(1), QOR_ROUTINE_FORMAT, found);
    if (status != QOR_OK) return status;
    overrides(a, 2, found);
    double number = a.number(0);
    size_t field = 0;
    // PUTC hands over a null number pointer and PUTN the address of its value. The field is
    // written straight into the result buffer, and the trimmed view below still points there.
    status = apply_format(*found.format, numeric ? &number : nullptr, a.text(0), found.width,
                          found.decimals, record->text, record->capacity, field);
    // Only a negative status stops here; with a positive one the field is still trimmed and
    // delivered.
    if (status < 0) return status;
    std::string_view text = trim(std::string_view(record->text, field));
    return put_text(out, text);
}

qor_status fn_putn(const void *in, void *out) {
    return put_formatted(Arguments(in), true, out);
}
qor_status fn_putc(const void *in, void *out) {
    return put_formatted(Arguments(in), false, out);
}

qor_status fn_inputn(const void *in, void *out) {
    Arguments a(in);
    FoundFormat found;
    qor_status status = lookup_format(a.text(1), QOR_ROUTINE_INFORMAT, found);
    if (status != QOR_OK) return put_number(out, missing(), status);
    overrides(a, 2, found);
    // Starts as missing, so a read that fails without storing a number still returns missing
    // beside its status.
    double value = missing();
    status = apply_informat_number(*found.informat, a.text(0), found.width, found.decimals, value);
    return put_number(out, value, status);
}

qor_status fn_inputc(const void *in, void *out) {
    Arguments a(in);
    auto *record = static_cast<qor_char_arg *>(out);
    record->length = 0;
    FoundFormat found;
    qor_status status = lookup_format(a.text(1), QOR_ROUTINE_INFORMAT, found);
    if (status != QOR_OK) return status;
    // The table row admits three arguments at most, so only the width can be overridden here.
    overrides(a, 2, found);
    return apply_informat_text(*found.informat, a.text(0), found.width, record->text,
                               record->capacity, record->length);
}

constexpr uint32_t kText = QOR_FUNC_CHAR_RESULT;

const FunctionDef kConversionFunctions[] = {
    {"MISSING", 1, 1, 0, arg_types({E}), fn_missing},
    {"PUTN", 2, 4, kText, arg_types({N, C, N}), fn_putn},
    {"PUTC", 2, 3, kText | QOR_FUNC_NIL_AS_EMPTY, arg_types({C, C, N}), fn_putc},
    {"INPUTN", 2, 4, QOR_FUNC_NIL_AS_EMPTY, arg_types({C, C, N}), fn_inputn},
    {"INPUTC", 2, 3, kText | QOR_FUNC_NIL_AS_EMPTY, arg_types({C, C, N}), fn_inputc},
};

}  // namespace

std::span<const FunctionDef> conversion_functions() {
    return kConversionFunctions;
}

}  // namespace qor::funcs
