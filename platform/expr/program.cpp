/*
 * Compiles a parsed expression against a row layout and then evaluates it row by row. bind walks
 * the nodes from the root and appends slots, operands first, while it resolves names to row
 * offsets, checks types and picks functions, so eval can rely on matching types. eval recurses
 * over the slots; eval_number is a shorter path for numbers, and eval_condition turns a value into
 * true or false. Evaluation is const but writes scratch strings, argument values, counters and the
 * first fault, so one Program must not evaluate two rows at the same time.
 */
#include "expr/program.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "expr/missing.h"
#include "qorhost/status.h"

namespace qor::expr {

namespace {

bool is_comparison(Op op) {
    return op == Op::eq || op == Op::ne || op == Op::lt || op == Op::le || op == Op::gt ||
           op == Op::ge;
}

bool is_arithmetic(Op op) {
    return op == Op::add || op == Op::subtract || op == Op::multiply || op == Op::divide ||
           op == Op::power;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// NaN results of arithmetic become the ordinary missing value.
double normalize(double value) { return std::isnan(value) ? ordinary_missing() : value; }

BindError type_error(const Node &node, const char *what) {
    BindError error;
    error.status = QOR_ERR_WHERE_TYPE;
    error.message = what;
    error.message += " (at offset " + std::to_string(node.offset) + ")";
    return error;
}

}  // namespace

std::string_view trim_trailing_blanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Compares as if the shorter text were padded with blanks: "ab" equals "ab  ". What remains of the
// longer text is weighed against a blank, so "ab" is greater than "ab" plus a tab, because a tab
// sorts below the blank.
int compare_padded(std::string_view a, std::string_view b) {
    size_t common = a.size() < b.size() ? a.size() : b.size();
    if (common) {
        int c = std::memcmp(a.data(), b.data(), common);
        if (c) return c < 0 ? -1 : 1;
    }
    std::string_view rest = a.size() > common ? a.substr(common) : b.substr(common);
    int sign = a.size() > common ? 1 : -1;
    for (char ch : rest) {
        // Unsigned, so that bytes from 128 up order above the blank, in line with memcmp.
        unsigned char u = static_cast<unsigned char>(ch);
        if (u != ' ') return u < ' ' ? -sign : sign;
    }
    return 0;
}

// Trailing blanks are cut from both sides, so a value padded to its column width still matches a
// pattern without them. Letters are compared exactly, case included.
bool like_match(std::string_view value, std::string_view pattern) {
    value = trim_trailing_blanks(value);
    pattern = trim_trailing_blanks(pattern);
    // Greedy matching with one backtrack point: linear in practice, never exponential.
    size_t v = 0, p = 0, star = std::string_view::npos, mark = 0;
    while (v < value.size()) {
        if (p < pattern.size() && (pattern[p] == '_' || pattern[p] == value[v])) {
            ++v;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '%') {
            star = p++;
            mark = v;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last % takes one more character and matching resumes behind it.
            // For "abcb" and "a%b" the b at index 1 is tried first, fails because text is left
            // over, and the b at index 3 then matches.
            p = star + 1;
            v = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    // Leftover pattern passes when it is nothing but % signs: for the value "a" the pattern "a%"
    // matches and "ab" does not.
    return p == pattern.size();
}

// Can be called again: the slots of an earlier expression are dropped first. After an error the
// slots may be incomplete, so the Program must not be evaluated then.
BindError Program::bind(const Expression &expression, const RowLayout &layout,
                        const FunctionResolver *functions, bool statement_call) {
    statement_call_ = statement_call;
    slots_.clear();
    scratch_.clear();
    arguments_.clear();
    if (expression.root < 0) return BindError{QOR_ERR_WHERE_SYNTAX, "The expression is empty"};
    std::vector<int32_t> mapped(expression.nodes.size(), -1);
    BindError error = bind_node(expression, expression.root, layout, functions, mapped);
    if (error.status) return error;
    root_ = mapped[expression.root];
    // eval picks a scratch string by slot index, so the vector is sized once the number of slots
    // is final. It is not resized during evaluation, when texts held in it may be in use.
    scratch_.resize(slots_.size());
    return {};
}

// Binds the operands first and appends the slot last, so operands have lower indexes than their
// user. For a < b the slots are a, b, lt; in a < b < c the second test finds b in `mapped` and
// reuses its slot.
BindError Program::bind_node(const Expression &expression, int32_t index, const RowLayout &layout,
                             const FunctionResolver *functions, std::vector<int32_t> &mapped) {
    if (mapped[index] >= 0) return {};  // shared operand of a chained comparison
    const Node &node = expression.nodes[index];
    Slot slot;
    slot.op = node.op;
    slot.negated = node.negated;
    slot.number = node.number;
    // Calls leave before the operand loop, since binding an array argument as a plain variable
    // would end in the "needs an index" error.
    if (node.op == Op::call) {
        BindError error = bind_call(expression, node, slot, layout, functions, mapped);
        if (error.status) return error;
        slots_.push_back(std::move(slot));
        mapped[index] = static_cast<int32_t>(slots_.size() - 1);
        return {};
    }
    for (int32_t operand : node.operands) {
        BindError error = bind_node(expression, operand, layout, functions, mapped);
        if (error.status) return error;
        slot.operands.push_back(mapped[operand]);
    }
    auto text_at = [&](size_t i) { return slots_[slot.operands[i]].is_text; };

    switch (node.op) {
    case Op::number:
        break;
    case Op::text:
        slot.is_text = true;
        slot.text = node.text;
        break;
    case Op::variable: {
        // Arrays are looked up before columns, so an array name used as a value gets this message
        // and not "is not on the data set".
        if (layout.find_array(node.text))
            return BindError{QOR_ERR_WHERE_VARIABLE, "The array " + node.text + " needs an index"};
        auto column = layout.find(node.text);
        if (!column)
            return BindError{QOR_ERR_WHERE_VARIABLE,
                             "Variable " + node.text + " is not on the data set"};
        slot.column = *column;
        slot.is_text = column->is_text;
        break;
    }
    case Op::element: {
        auto array = layout.find_array(node.text);
        if (!array) return BindError{QOR_ERR_WHERE_VARIABLE, node.text + " is not an array"};
        if (text_at(0)) return type_error(node, "An array index must be numeric");
        slot.column.offset = *array;
        slot.text = node.text;
        break;
    }
    case Op::negate:
        if (text_at(0)) return type_error(node, "A character value cannot be negated");
        break;
    case Op::logical_not:
        if (text_at(0)) return type_error(node, "A character value cannot be a condition");
        break;
    case Op::logical_and:
    case Op::logical_or:
        if (text_at(0) || text_at(1)) return type_error(node, "A character value cannot be a condition");
        break;
    case Op::concat:
        if (!text_at(0) || !text_at(1)) return type_error(node, "|| joins character values");
        slot.is_text = true;
        break;
    case Op::in_list:
    case Op::between:
        // The value at 0 sets the type for the rest. compare looks at the type of one side alone
        // and depends on this.
        for (size_t i = 1; i < slot.operands.size(); ++i)
            if (text_at(i) != text_at(0))
                return type_error(node, "Character and numeric values are compared");
        break;
    case Op::is_missing:
        break;
    case Op::like:
    case Op::contains:
        if (!text_at(0) || !text_at(1))
            return type_error(node, "LIKE and CONTAINS take character operands");
        break;
    default:
        if (is_arithmetic(node.op) && (text_at(0) || text_at(1)))
            return type_error(node, "Arithmetic on a character value");
        if (is_comparison(node.op) && text_at(0) != text_at(1))
            return type_error(node, "Character and numeric values are compared");
        break;
    }
    slots_.push_back(std::move(slot));
    mapped[index] = static_cast<int32_t>(slots_.size() - 1);
    return {};
}

// A call: DIM of an array, or a function whose arguments are bound here
// because an array argument is a name, not a value.
BindError Program::bind_call(const Expression &expression, const Node &node, Slot &slot,
                             const RowLayout &layout, const FunctionResolver *functions,
                             std::vector<int32_t> &mapped) {
    auto array_named = [&](int32_t operand) -> std::optional<int32_t> {
        const Node &arg = expression.nodes[operand];
        if (arg.op != Op::variable) return std::nullopt;
        return layout.find_array(arg.text);
    };
    // Tested before the resolver, so DIM in any letter case has this meaning even if a function
    // bears that name.
    if (same_name(node.text, "DIM")) {
        std::optional<int32_t> array;
        if (node.operands.size() == 1) array = array_named(node.operands[0]);
        if (!array) return BindError{QOR_ERR_WHERE_FUNCTION, "DIM takes the name of an array"};
        // The slot changes from a call to array_size without operands; the count itself is read
        // from the row at evaluation.
        slot.op = Op::array_size;
        slot.column.offset = *array;
        return {};
    }
    const Callable *function = functions ? functions->find(node.text) : nullptr;
    if (!function)
        return BindError{QOR_ERR_WHERE_FUNCTION, "The function " + node.text + " is unknown"};
    // A subroutine is accepted only as the root of a statement call. Comparing addresses tells
    // whether this node is the root, so one nested in another expression is refused.
    if (!function->gives_value() && !(statement_call_ && &node == &expression.nodes[expression.root]))
        return BindError{QOR_ERR_WHERE_FUNCTION,
                         node.text + " is a subroutine: it gives no value (run it with CALL)"};
    if (node.operands.size() < function->min_arguments() ||
        node.operands.size() > function->max_arguments())
        return BindError{QOR_ERR_WHERE_FUNCTION,
                         "The function " + node.text + " is called with the wrong number of arguments"};
    for (size_t i = 0; i < node.operands.size(); ++i) {
        int32_t operand = node.operands[i];
        if (function->takes_array(i)) {
            std::optional<int32_t> array = array_named(operand);
            if (!array)
                return BindError{QOR_ERR_WHERE_FUNCTION, "Argument " + std::to_string(i + 1) + " of " +
                                                             node.text + " must be the name of an array"};
            Slot whole;
            whole.op = Op::whole_array;
            whole.column.offset = *array;
            slots_.push_back(std::move(whole));
            slot.operands.push_back(static_cast<int32_t>(slots_.size() - 1));
            continue;
        }
        BindError error = bind_node(expression, operand, layout, functions, mapped);
        if (error.status) return error;
        slot.operands.push_back(mapped[operand]);
    }
    if (!slot.operands.empty()) {
        // A function may take another form for the types of its arguments.
        bool types[64] = {};
        // At most the first 64 argument types take part in the choice of the form.
        const size_t count = slot.operands.size() < 64 ? slot.operands.size() : 64;
        for (size_t i = 0; i < count; ++i) types[i] = slots_[slot.operands[i]].is_text;
        function = function->for_arguments(types, count);
    }
    slot.function = function;
    slot.is_text = function->returns_text();
    // Taken after the arguments are bound, so nested calls own separate ranges: in f(g(x), y) g
    // gets entry 0 and f entries 1 and 2. An inner call thus cannot overwrite arguments already
    // evaluated for the outer one.
    slot.arguments_at = arguments_.size();
    arguments_.resize(arguments_.size() + slot.operands.size());
    return {};
}

std::string describe_fault(const Fault &fault) {
    std::string name = fault.array ? *fault.array : std::string("?");
    if (is_missing(fault.index)) return "the index of the array " + name + " is missing";
    char index[32];
    std::snprintf(index, sizeof index, "%.15g", fault.index);
    return "the index " + std::string(index) + " of the array " + name + " is outside 1 to " +
           std::to_string(fault.count);
}

bool Program::test(const unsigned char *row) const {
    // With no slots there is no condition to fail, and the row passes.
    if (slots_.empty()) return true;
    return eval_condition(root_, row);
}

int Program::compare(const Value &a, const Value &b) const {
    return a.is_text ? compare_padded(a.text, b.text) : compare_numbers(a.number, b.number);
}

// Numbers, variables and arithmetic directly; anything else through eval.
double Program::eval_number(int32_t index, const unsigned char *row) const {
    const Slot &s = slots_[index];
    switch (s.op) {
    case Op::number:
        return s.number;
    case Op::variable:
        if (s.is_text) break;
        double d;
        // Copied bytewise, so the column's offset need not be aligned for a double.
        std::memcpy(&d, row + s.column.offset, sizeof d);
        return d;
    case Op::negate: {
        double v = eval_number(s.operands[0], row);
        // A missing value is returned untouched: flipping its sign bit would make missing_rank
        // read .A as the ordinary missing value.
        return is_missing(v) ? v : -v;
    }
    case Op::add:
    case Op::subtract:
    case Op::multiply:
    case Op::divide: {
        double a = eval_number(s.operands[0], row), b = eval_number(s.operands[1], row);
        // Tested before the division, so . / 0 counts as a missing result and not as a division by
        // zero. The result is "." even for .A + 1.
        if (is_missing(a) || is_missing(b)) {
            ++missing_results_;
            return ordinary_missing();
        }
        switch (s.op) {
        case Op::add: return normalize(a + b);
        case Op::subtract: return normalize(a - b);
        case Op::multiply: return normalize(a * b);
        default:
            if (b != 0) return normalize(a / b);
            ++zero_divisions_;
            return ordinary_missing();
        }
    }
    default:
        break;
    }
    return eval(index, row).number;
}

// A missing value is false, and so is a text; any other nonzero number is true, -1 included.
bool Program::eval_condition(int32_t index, const unsigned char *row) const {
    Value v = eval(index, row);
    return !v.is_text && !is_missing(v.number) && v.number != 0;
}

Value Program::eval(int32_t index, const unsigned char *row) const {
    const Slot &s = slots_[index];
    const auto &ops = s.operands;
    // Applies the negated flag: for x NOT IN (1, 2) with x = 1, b and negated are both true and
    // the result is 0.
    auto truth = [&](bool b) { return Value::of_number((b != s.negated) ? 1.0 : 0.0); };
    switch (s.op) {
    case Op::number:
        return Value::of_number(s.number);
    case Op::text:
        return Value::of_text(s.text);
    case Op::variable: {
        const unsigned char *at = row + s.column.offset;
        if (s.is_text)
            return Value::of_text(
                std::string_view(reinterpret_cast<const char *>(at), s.column.length));
        double d;
        std::memcpy(&d, at, sizeof d);
        return Value::of_number(d);
    }
    case Op::call: {
        Value *args = arguments_.data() + s.arguments_at;
        for (size_t i = 0; i < ops.size(); ++i) args[i] = eval(ops[i], row);
        Value result = s.function->call(args, ops.size(), scratch_[index]);
        // Any missing value a function returns, .A included, becomes ".".
        if (!result.is_text) result.number = normalize(result.number);
        return result;
    }
    case Op::negate: {
        double d = eval_number(ops[0], row);
        return Value::of_number(is_missing(d) ? d : -d);
    }
    case Op::logical_not:
        // A missing operand is a false condition, so NOT . gives 1.
        return Value::of_number(eval_condition(ops[0], row) ? 0.0 : 1.0);
    case Op::logical_and:
        // The right side runs only if the left is true, so in i > 0 AND a[i] = 1 an i of 0 records
        // no fault.
        return Value::of_number(eval_condition(ops[0], row) && eval_condition(ops[1], row));
    case Op::logical_or:
        return Value::of_number(eval_condition(ops[0], row) || eval_condition(ops[1], row));
    case Op::add:
    case Op::subtract:
    case Op::multiply:
    case Op::divide:
    case Op::power: {
        double a = eval_number(ops[0], row), b = eval_number(ops[1], row);
        if (is_missing(a) || is_missing(b)) {
            ++missing_results_;
            return Value::of_number(ordinary_missing());
        }
        double r = 0;
        switch (s.op) {
        case Op::add: r = a + b; break;
        case Op::subtract: r = a - b; break;
        case Op::multiply: r = a * b; break;
        case Op::divide:
            if (b == 0) ++zero_divisions_;
            r = b == 0 ? ordinary_missing() : a / b;
            break;
        // pow gives NaN for a negative base with a fractional exponent, which normalize turns into
        // ".".
        default: r = std::pow(a, b); break;
        }
        return Value::of_number(normalize(r));
    }
    case Op::concat: {
        Value a = eval(ops[0], row);
        std::string &out = scratch_[index];
        out.assign(a.text);
        Value b = eval(ops[1], row);
        out.append(b.text);
        return Value::of_text(out);
    }
    // Missing values take part through compare_numbers: . = . is 1, .A = . is 0, and x < 5 is true
    // for a missing x.
    case Op::eq: return Value::of_number(compare(eval(ops[0], row), eval(ops[1], row)) == 0);
    case Op::ne: return Value::of_number(compare(eval(ops[0], row), eval(ops[1], row)) != 0);
    case Op::lt: return Value::of_number(compare(eval(ops[0], row), eval(ops[1], row)) < 0);
    case Op::le: return Value::of_number(compare(eval(ops[0], row), eval(ops[1], row)) <= 0);
    case Op::gt: return Value::of_number(compare(eval(ops[0], row), eval(ops[1], row)) > 0);
    case Op::ge: return Value::of_number(compare(eval(ops[0], row), eval(ops[1], row)) >= 0);
    case Op::in_list: {
        Value left = eval(ops[0], row);
        for (size_t i = 1; i < ops.size(); ++i)
            if (compare(left, eval(ops[i], row)) == 0) return truth(true);
        return truth(false);
    }
    case Op::between: {
        Value v = eval(ops[0], row);
        // Both bounds are included, and the upper one is evaluated only when the lower test
        // passes. With the bounds reversed, as in BETWEEN 5 AND 1, no value is inside.
        bool inside = compare(v, eval(ops[1], row)) >= 0 && compare(v, eval(ops[2], row)) <= 0;
        return truth(inside);
    }
    case Op::is_missing: {
        Value v = eval(ops[0], row);
        // A text is missing when it is empty or all blanks.
        bool missing = v.is_text ? trim_trailing_blanks(v.text).empty() : is_missing(v.number);
        return truth(missing);
    }
    case Op::like: {
        Value v = eval(ops[0], row);
        Value p = eval(ops[1], row);
        return truth(like_match(v.text, p.text));
    }
    case Op::element: {
        ArrayRef array;
        std::memcpy(&array, row + s.column.offset, sizeof array);
        double index = eval_number(ops[0], row);
        int64_t at = element_at(array, index);
        if (at < 0) {
            // Only the first fault is kept, and evaluation goes on with a missing value. The fault
            // points at the name in this slot, so it must be read before the Program is bound
            // again.
            if (!fault_.array) fault_ = Fault{&s.text, index, array.count};
            return Value::of_number(ordinary_missing());
        }
        return Value::of_number(array.elements[at]);
    }
    case Op::array_size: {
        ArrayRef array;
        std::memcpy(&array, row + s.column.offset, sizeof array);
        return Value::of_number(static_cast<double>(array.count));
    }
    case Op::whole_array: {
        Value v = Value::of_number(ordinary_missing());
        // Hands the function a pointer into the row, not a copy, so the row has to stay in place
        // during the call.
        v.array = reinterpret_cast<const ArrayRef *>(row + s.column.offset);
        return v;
    }
    case Op::contains: {
        Value v = eval(ops[0], row);
        // Trailing blanks of the needle are ignored; an all-blank needle becomes empty and is
        // found in any text.
        std::string_view needle = trim_trailing_blanks(eval(ops[1], row).text);
        return truth(v.text.find(needle) != std::string_view::npos);
    }
    }
    return Value::of_number(ordinary_missing());
}

}  // namespace qor::expr
