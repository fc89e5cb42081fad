// Integer expressions of %EVAL and of %IF, %DO %WHILE and %DO %UNTIL
// conditions: + - * / ** with integers, comparisons (= ^= ~= < <= > >= and
// EQ NE LT LE GT GE), AND OR NOT (also & | ^ ~). Comparisons of operands
// that are not both integers compare their texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qor::lang {

struct EvalResult {
    bool ok = false;
    int64_t value = 0;
    std::string error;  // set when !ok
};

EvalResult evaluate(std::string_view expression);

}  // namespace qor::lang
