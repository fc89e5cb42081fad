// Parses expression text into an Expression. The text is data: parsing
// builds nodes and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "expr/ast.h"

namespace qor::expr {

struct ParseError {
    int32_t status = 0;  // 0 when the parse succeeded
    size_t offset = 0;
    std::string message;
};

// Parses the whole text as one expression.
ParseError parse_expression(std::string_view text, Expression &out);

}  // namespace qor::expr
