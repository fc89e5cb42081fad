// A bound expression: names resolved against a row layout and functions,
// types checked, ready to evaluate against rows. Evaluation allocates
// nothing once every text result has been seen at its largest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expr/ast.h"
#include "expr/functions.h"

namespace qor::expr {

// Where a variable's value lives in a row.
struct Column {
    bool is_text = false;
    int32_t offset = 0;
    int32_t length = 8;
};

class RowLayout {
public:
    virtual ~RowLayout() = default;
    // The column of a variable (name compared ignoring case), or nothing.
    virtual std::optional<Column> find(std::string_view name) const = 0;
};

struct BindError {
    int32_t status = 0;  // 0 when binding succeeded
    std::string message;
};

class Program {
public:
    // Binds `expression`; `functions` may be null when no function is known.
    BindError bind(const Expression &expression, const RowLayout &layout,
                   const FunctionResolver *functions);

    // The value of the expression for one row.
    Value evaluate(const unsigned char *row) const { return eval(root_, row); }
    // True when the value is a number that is neither zero nor missing.
    bool test(const unsigned char *row) const;
    bool result_is_text() const { return !slots_.empty() && slots_[root_].is_text; }

    // Arithmetic since binding that gave a missing value because an operand
    // was missing, and divisions by zero (which give a missing value too).
    uint64_t missing_results() const { return missing_results_; }
    uint64_t zero_divisions() const { return zero_divisions_; }

private:
    struct Slot {
        Op op = Op::number;
        bool negated = false;
        bool is_text = false;
        double number = 0;
        std::string text;
        Column column;
        const Callable *function = nullptr;
        std::vector<int32_t> operands;
        size_t arguments_at = 0;  // first entry in arguments_ for a call
    };

    BindError bind_node(const Expression &expression, int32_t index, const RowLayout &layout,
                        const FunctionResolver *functions, std::vector<int32_t> &mapped);
    Value eval(int32_t index, const unsigned char *row) const;
    double eval_number(int32_t index, const unsigned char *row) const;
    bool eval_condition(int32_t index, const unsigned char *row) const;
    int compare(const Value &a, const Value &b) const;

    std::vector<Slot> slots_;
    int32_t root_ = 0;
    mutable std::vector<std::string> scratch_;
    mutable std::vector<Value> arguments_;
    mutable uint64_t missing_results_ = 0;
    mutable uint64_t zero_divisions_ = 0;
};

// Compares texts as if the shorter were padded with blanks.
int compare_padded(std::string_view a, std::string_view b);
// LIKE: "%" any run of characters, "_" exactly one; trailing blanks of both ignored.
bool like_match(std::string_view value, std::string_view pattern);
std::string_view trim_trailing_blanks(std::string_view text);

}  // namespace qor::expr
