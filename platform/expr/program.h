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
    // Where the ArrayRef of a numeric array lives in the row, or nothing.
    virtual std::optional<int32_t> find_array(std::string_view name) const {
        (void)name;
        return std::nullopt;
    }
};

// The element of `array` that the index `index` names (truncated), or -1
// when the index is missing or outside 1 to the array's count.
inline int64_t element_at(const ArrayRef &array, double index) {
    if (!(index >= 1) || !(index < static_cast<double>(array.count) + 1)) return -1;
    return static_cast<int64_t>(index) - 1;
}

// What stopped an evaluation: an array index outside its array.
struct Fault {
    const std::string *array = nullptr;  // null while nothing went wrong
    double index = 0;
    int64_t count = 0;
};
// "the index 6 of the array A is outside 1 to 5" (or "is missing").
std::string describe_fault(const Fault &fault);

struct BindError {
    int32_t status = 0;  // 0 when binding succeeded
    std::string message;
};

class Program {
public:
    // Binds `expression`; `functions` may be null when no function is known.
    // With `statement_call` the root may be a call of a routine that gives
    // no value (the program runs it for its effects).
    BindError bind(const Expression &expression, const RowLayout &layout,
                   const FunctionResolver *functions, bool statement_call = false);

    // The value of the expression for one row.
    Value evaluate(const unsigned char *row) const { return eval(root_, row); }
    // The same for a numeric expression, without building values on the way.
    double evaluate_number(const unsigned char *row) const { return eval_number(root_, row); }
    // True when the value is a number that is neither zero nor missing.
    bool test(const unsigned char *row) const;
    bool result_is_text() const { return !slots_.empty() && slots_[root_].is_text; }
    // The root is a call of `function` (so its caller can read outputs).
    const Callable *root_function() const { return slots_.empty() ? nullptr : slots_[root_].function; }

    // An array index out of range gives a missing value and records the
    // first such fault; the code that runs the program reads and clears it.
    bool faulted() const { return fault_.array != nullptr; }
    const Fault &fault() const { return fault_; }
    void clear_fault() const { fault_ = Fault{}; }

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

    BindError bind_call(const Expression &expression, const Node &node, Slot &slot,
                        const RowLayout &layout, const FunctionResolver *functions,
                        std::vector<int32_t> &mapped);

    std::vector<Slot> slots_;
    int32_t root_ = 0;
    mutable Fault fault_;
    bool statement_call_ = false;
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
