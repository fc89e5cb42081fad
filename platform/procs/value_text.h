// Values as the summary procedures show them: a variable's value with its
// format (numbers right-aligned by the format, handed back without the
// padding), and statistics with a given number of decimals or in the
// shortest form that shows them exactly to 12 characters.
#pragma once

#include <string>

#include "procs/rows.h"

namespace qor::procs {

// The value of `variable` in a packed row, formatted and trimmed.
std::string shown_value(const RowVariable &variable, const unsigned char *row);

// A statistic: "." when missing; with `decimals` >= 0 rounded to that many
// decimals, otherwise in the BEST12. form.
std::string statistic_text(double value, int decimals);

// A count, as an integer when it is whole.
std::string count_text(double value);

}  // namespace qor::procs
