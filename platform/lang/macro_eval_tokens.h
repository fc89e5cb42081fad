// The words of %EVAL and %SYSEVALF expressions: operands, operators
// (word operators in upper case), parentheses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::lang {

enum class EvalKind { operand, op, open, close, end };

struct EvalToken {
    EvalKind kind;
    std::string text;  // operand text, or the operator in upper case
};

// Splits an expression (quoting marks already removed); the last token is `end`.
std::vector<EvalToken> tokenize_expression(std::string_view s);

}  // namespace qor::lang
