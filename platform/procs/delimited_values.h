// Reading the values of delimited files: numbers as a program writes them,
// and dates in three common forms, as the host's day numbers (days since
// 1 January 1960) with the format that writes them back the same way.
#pragma once

#include <optional>
#include <string_view>

namespace qor::procs {

enum class DateForm { none, iso, month_first, day_month_name };

// A decimal number (optional sign, digits, a point, an exponent), blanks
// around it allowed; nothing for any other text.
std::optional<double> read_number(std::string_view text);

// The form of a date in `text` and its day number: 2024-03-31 (iso),
// 03/31/2024 (month_first) or 31MAR2024 (day_month_name, any case).
DateForm read_date(std::string_view text, double &day);

// The format that writes a date form back: YYMMDD10., MMDDYY10., DATE9.
const char *date_format_name(DateForm form);
int date_format_width(DateForm form);

}  // namespace qor::procs
