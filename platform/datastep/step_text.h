// Reading the texts of DATA-step statements: lists of data sets with their
// options, statement options (NAME=value), and the rewriting of the forms
// the expression language does not know (FIRST.x, LAST.x, a{i}, formats
// given to PUT and INPUT) into ones it does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor::datastep {

struct DataSetSpec {
    std::string name;     // as written: member or lib.member
    std::string options;  // "(...)" as written, or empty
};

// Splits "a b(keep=x) lib.c END=e NOBS=n" into data sets and the
// statement's own NAME=value options (names upper-cased). False with
// `error` set when the text is malformed.
bool parse_data_set_list(std::string_view text, std::vector<DataSetSpec> &sets,
                         std::vector<std::pair<std::string, std::string>> &options,
                         std::string &error);

// Removes "KEY=value" (any case, at the top level of the parentheses) from
// an option text "(...)" and answers the value; nothing when absent. An
// option text left with nothing between its parentheses becomes empty.
std::optional<std::string> take_option(std::string &options, std::string_view key);

// The statement with FIRST.x and LAST.x written as name literals, array
// elements a{i}, a[i] and a(i) of the arrays named in `arrays` (with their
// sizes) as calls of the element function, DIM(a) as the size, and the format of PUT(value, format) and
// INPUT(text, informat) quoted: the form the expression parser reads.
// `formats`, when given, receives each format that PUT() and INPUT() name
// (true for an informat), for the caller to check.
std::string rewrite_expression_text(std::string_view text,
                                    const std::vector<std::pair<std::string, int>> &arrays,
                                    std::vector<std::pair<std::string, bool>> *formats = nullptr);

// The upper-cased name of an array element function's call for `array`.
std::string element_function_name(std::string_view array);

// The names of a numbered range "x1-x3": x1, x2, x3; empty when the two
// names do not share a prefix or the numbers run backwards.
std::vector<std::string> expand_range(std::string_view from, std::string_view to);

bool is_valid_name(std::string_view name);
std::string upper(std::string_view text);
std::string_view trim(std::string_view text);

}  // namespace qor::datastep
