// Applying formats and informats: width and decimal limits, defaults,
// and the rules for values of the other type. Shared by the kernel
// routines and by the functions PUTN, PUTC, INPUTN and INPUTC.
#pragma once

#include <cstddef>
#include <string_view>

#include "funcs/routine_table.h"
#include "qorhost/func.h"

namespace qor::funcs {

// The width and decimals a format or informat will use: 0 or negative
// width gives the default, values outside the limits are brought inside.
int effective_width(int width, int16_t min_width, int16_t max_width, int16_t default_width);
int effective_decimals(int decimals, int16_t min_decimals, int16_t max_decimals,
                       int16_t default_decimals);

// Formats a number or a text (`number` null) into `out` of `size` bytes:
// the field first, blanks after it. A character format given a number
// formats its BEST12 rendering; a numeric format given text formats the
// number the text holds, or fails with QOR_ERR_FORMAT_NOT_APPLICABLE.
qor_status apply_format(const FormatDef &format, const double *number, std::string_view text,
                        int width, int decimals, char *out, size_t size, size_t &field_length);

// Reads a number with a numeric informat (a character informat reads the
// text as a plain number afterwards).
qor_status apply_informat_number(const InformatDef &informat, std::string_view text, int width,
                                 int decimals, double &out);

// Reads text with a character informat; a numeric informat gives
// QOR_ERR_FORMAT_NOT_APPLICABLE.
qor_status apply_informat_text(const InformatDef &informat, std::string_view text, int width,
                               char *out, size_t capacity, size_t &length);

}  // namespace qor::funcs
