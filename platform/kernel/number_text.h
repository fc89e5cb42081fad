// The host's numeric rendering: the best fit of a number in a width.
#pragma once

#include <string>

namespace qor::kernel {

// Integers are shown without a decimal point; other values with as many
// significant digits as fit (at most 15), trailing zeros dropped; values
// too large or small for the width switch to E notation. A missing value
// (any NaN) is ".".
void render_number(std::string &out, double value, int width = 12);

}  // namespace qor::kernel
