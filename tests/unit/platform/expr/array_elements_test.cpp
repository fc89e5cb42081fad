// Array elements, DIM and whole arrays passed to functions, in the
// expression language: parsing, binding against a layout that has an
// array, and evaluation with its index checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "expr/missing.h"
#include "expr/parser.h"
#include "expr/program.h"

using namespace qor::expr;

namespace {

// A row: the number k at 0, the ArrayRef of "v" at 8.
class RowWithArray final : public RowLayout {
public:
    std::optional<Column> find(std::string_view name) const override {
        if (name == "k") return Column{false, 0, 8};
        return std::nullopt;
    }
    // Gives the place of the ArrayRef in the row, not of the elements, which live elsewhere and
    // are reached through its pointer. The 8 must agree with where Row copies the reference.
    std::optional<int32_t> find_array(std::string_view name) const override {
        if (name == "v") return 8;
        return std::nullopt;
    }
};

// A function of one array: the sum of its elements, doubling them.
class SumAndDouble final : public Callable {
public:
    bool returns_text() const override { return false; }
    size_t min_arguments() const override { return 1; }
    size_t max_arguments() const override { return 1; }
    bool takes_array(size_t) const override { return true; }
    // Writes through the pointer in the ArrayRef, so the caller's elements change and a later read
    // in the same expression sees the new values.
    Value call(const Value *arguments, size_t, std::string &) const override {
        double sum = 0;
        for (int64_t i = 0; i < arguments[0].array->count; ++i) {
            sum += arguments[0].array->elements[i];
            arguments[0].array->elements[i] *= 2;
        }
        return Value::of_number(sum);
    }
};

class Functions final : public FunctionResolver {
public:
    // Hands out a pointer to a member, so the resolver must outlive the use of what it finds.
    const Callable *find(std::string_view name) const override { return name == "total" ? &total : nullptr; }
    SumAndDouble total;
};

// bytes holds a pointer to this object's own elements, so a Row must not be copied: the copy would
// still refer to the elements of the first.
struct Row {
    unsigned char bytes[24];
    double elements[3] = {10, 20, 30};
    explicit Row(double k) {
        std::memcpy(bytes, &k, 8);
        ArrayRef ref{elements, 3};
        // Copied with memcpy because a plain byte array has no alignment guarantee for an
        // ArrayRef.
        std::memcpy(bytes + 8, &ref, sizeof ref);
    }
};

// With elements 10, 20, 30 and k = 2, v{k + 1} * 2 is 30 * 2 = 60. The index 1.9 is cut to 1 and
// gives 10. total(v) returns 60 and leaves v[1] at 20, hence 80. Indexes 0, 4 and a missing one
// fault and give a missing result.
TEST(ArrayElementsTest, ElementsAndDimEvaluate) {
    struct { const char *text; double k; double expected; bool faulted; } cases[] = {
        {"v[k]", 2, 20, false},
        {"v{k + 1} * 2", 2, 60, false},
        {"v[k] + dim(v)", 1, 13, false},
        {"v[1.9]", 0, 10, false},
        {"v[k]", 4, NAN, true},
        {"v[k]", 0, NAN, true},
        {"v[k]", NAN, NAN, true},
        {"total(v) + v[1]", 0, 80, false},  // the function doubled the elements before v[1] was read
    };
    RowWithArray layout;
    Functions functions;
    for (auto &c : cases) {
        Expression parsed;
        ASSERT_EQ(parse_expression(c.text, parsed).status, 0) << c.text;
        Program program;
        BindError bound = program.bind(parsed, layout, &functions);
        ASSERT_EQ(bound.status, 0) << c.text << ": " << bound.message;
        // A fresh row for each case, so elements doubled by total do not carry over.
        Row row(c.k);
        double got = program.evaluate_number(row.bytes);
        EXPECT_EQ(program.faulted(), c.faulted) << c.text;
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(got)) << c.text;
        else EXPECT_EQ(got, c.expected) << c.text;
        // The program keeps its fault after the evaluation until it is cleared.
        program.clear_fault();
        EXPECT_FALSE(program.faulted());
    }
}

TEST(ArrayElementsTest, TheFaultNamesTheIndexAndTheArray) {
    RowWithArray layout;
    Expression parsed;
    // With k = 5 the indexes are 5 and 15, both outside 1 to 3. The fault that is kept must be the
    // one from the left operand.
    ASSERT_EQ(parse_expression("v[k] + v[k + 10]", parsed).status, 0);
    Program program;
    ASSERT_EQ(program.bind(parsed, layout, nullptr).status, 0);
    Row row(5);
    program.evaluate_number(row.bytes);
    ASSERT_TRUE(program.faulted());
    EXPECT_EQ(describe_fault(program.fault()), "the index 5 of the array v is outside 1 to 3");  // the first
}

// These texts are all well formed, so the parser accepts them. It takes the layout and the
// functions to tell an array from a number, so the refusal comes from bind.
TEST(ArrayElementsTest, MisusedArraysAreRefused) {
    struct { const char *text; const char *message; } cases[] = {
        {"v + 1", "The array v needs an index"},
        {"k[1]", "k is not an array"},
        {"v['a']", "An array index must be numeric"},
        {"dim(k)", "DIM takes the name of an array"},
        {"dim(v, 2)", "DIM takes the name of an array"},
        {"total(k)", "Argument 1 of total must be the name of an array"},
        {"total(v[1])", "Argument 1 of total must be the name of an array"},
    };
    RowWithArray layout;
    Functions functions;
    for (auto &c : cases) {
        Expression parsed;
        ASSERT_EQ(parse_expression(c.text, parsed).status, 0) << c.text;
        Program program;
        BindError bound = program.bind(parsed, layout, &functions);
        EXPECT_NE(bound.status, 0) << c.text;
        EXPECT_NE(bound.message.find(c.message), std::string::npos) << c.text << ": " << bound.message;
    }
}

// The closing bracket must be of the same kind as the opening one, an index may not be empty, and
// a closing bracket left over is an error.
TEST(ArrayElementsTest, BracketsMustClose) {
    for (const char *text : {"v[1", "v[1}", "v{1]", "v[]", "v[1] ]"}) {
        Expression parsed;
        EXPECT_NE(parse_expression(text, parsed).status, 0) << text;
    }
}

}  // namespace
