// Reading numbers from text without allocating: the shared core of the
// numeric informats and of the functions that take numbers as text.
#pragma once

#include <string_view>

namespace qor::funcs {

// A plain number: optional sign, digits with at most one point, optional
// exponent; surrounding blanks allowed. "." (alone), ".A" to ".Z" and
// "._" read as missing values; empty text reads as the ordinary missing
// value. False when the text is not a number.
bool read_plain_number(std::string_view text, double &out, bool &had_point);

// Parses an unsigned digit run in `base`; false on any other character.
bool read_digits(std::string_view text, int base, unsigned long long &out);

}  // namespace qor::funcs
