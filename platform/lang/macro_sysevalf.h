// %SYSEVALF: the expressions of %EVAL in floating-point arithmetic, and the
// conversions of its optional second argument.
#pragma once

#include <string>
#include <string_view>

namespace qor::lang {

struct FloatEvalResult {
    bool ok = false;
    std::string value;  // the result as macro text
    std::string error;  // set when !ok
};

// `conversion` is empty, BOOLEAN, INTEGER, CEIL or FLOOR (any case).
// Operands are decimal numbers (an exponent allowed) or "." for a missing
// value; arithmetic with a missing value gives a missing value.
FloatEvalResult evaluate_float(std::string_view expression, std::string_view conversion);

}  // namespace qor::lang
