// Small text rules shared by the macro processor and its kernel routines:
// quoting marks, macro names, and numbers as macro values.
#pragma once

#include <string>
#include <string_view>

namespace qor::lang {

// A quoted character (from %STR or %NRSTR) is kept in macro text as this
// mark followed by the character, so that it is never taken as a
// statement end, a quote, or a macro trigger. Marks are removed when text
// leaves the macro processor.
constexpr char kQuoteMark = '\x01';

// Marks every character that has a meaning to the runner or the macro processor.
std::string quote_specials(std::string_view text);
// Marks the blanks at both ends, so that they are kept where unquoted
// blanks around a value are removed.
std::string quote_edges(std::string_view text);
// Removes the blanks around a text that are not quoted.
std::string_view trim_quoted(std::string_view text);
// Removes the quoting marks.
std::string unquote(std::string_view text);

constexpr bool is_name_start(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
constexpr bool is_name_char(int c) {
    return is_name_start(c) || (c >= '0' && c <= '9');
}

// A valid macro variable or macro name: 1 to 32 characters, a letter or "_" first.
bool valid_macro_name(std::string_view name);

// The host's rendering of a number as a macro value: integers without a
// decimal point, other values with up to 15 significant digits (17 when
// needed to read back the same number), any NaN as ".".
std::string render_number(double value);
// Reads a macro value as a number: blanks around a decimal number are
// allowed; "." and ".A" to ".Z" and "._" are missing values (a NaN). Other
// texts are not numbers: false.
bool read_number(std::string_view text, double &value);

std::string_view trim(std::string_view text);

}  // namespace qor::lang
