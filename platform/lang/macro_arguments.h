// The arguments of macro functions: "%" escapes and the split at commas.
#pragma once

#include <string>
#include <vector>

namespace qor::lang {

// The characters that "%" quotes inside macro functions: "%'" and the like
// inside %STR and %NRSTR stand for the quoted character.
bool is_percent_escape(char c);
std::string percent_escapes(const std::string &raw);
// Splits at the commas outside parentheses, quotes and quoting marks.
std::vector<std::string> split_arguments(const std::string &raw);

}  // namespace qor::lang
