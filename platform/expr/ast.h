// The parsed form of an expression: a flat list of nodes that refer to
// their operands by index. Variables and functions are still names here;
// binding (program.h) resolves them against a row layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qor::expr {

enum class Op : uint8_t {
    number,      // literal number, date, time or missing value
    text,        // literal text
    variable,    // name
    call,        // name(args)
    negate,
    logical_not,
    add,
    subtract,
    multiply,
    divide,
    power,
    concat,
    eq,
    ne,
    lt,
    le,
    gt,
    ge,
    logical_and,
    logical_or,
    in_list,     // operand 0 IN (operands 1..n)
    between,     // operand 0 BETWEEN operand 1 AND operand 2
    is_missing,
    like,
    contains,
    element,     // name[operand 0]: an element of a numeric array
    array_size,  // DIM(name): the number of elements of an array
    whole_array  // an array passed by name to a function that takes one (made when binding)
};

struct Node {
    Op op = Op::number;
    bool negated = false;  // NOT IN, NOT BETWEEN, IS NOT MISSING, NOT LIKE, NOT CONTAINS
    double number = 0;
    std::string text;      // literal text, variable, function or array name
    std::vector<int32_t> operands;
    size_t offset = 0;     // where the node starts in the source, for messages
};

struct Expression {
    std::vector<Node> nodes;
    int32_t root = -1;
};

}  // namespace qor::expr
