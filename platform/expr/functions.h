// Calls of host functions from expressions. The function library supplies
// a resolver; the expression language only knows this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qor::expr {

// A numeric array as expressions see it: `count` doubles at `elements`.
// It lives in the row (or frame) of the code that owns the array; passing
// the array to a function passes this reference, never a copy.
struct ArrayRef {
    double *elements = nullptr;
    int64_t count = 0;
};

// One value during evaluation: a number, or text that some node owns, or
// (only as an argument of a function that takes an array) an array.
struct Value {
    bool is_text = false;
    double number = 0;
    std::string_view text;
    const ArrayRef *array = nullptr;

    static Value of_number(double n) { return Value{false, n, {}, nullptr}; }
    static Value of_text(std::string_view t) { return Value{true, 0, t, nullptr}; }
};

class Callable {
public:
    virtual ~Callable() = default;
    virtual bool returns_text() const = 0;
    virtual size_t min_arguments() const = 0;
    virtual size_t max_arguments() const = 0;  // SIZE_MAX for any number
    // True when argument `position` (0-based) is a numeric array: the
    // caller passes the name of an array there, as Value::array.
    virtual bool takes_array(size_t position) const {
        (void)position;
        return false;
    }
    // False for a routine that only runs (a subroutine): it may be called
    // by a statement but gives no value to an expression.
    virtual bool gives_value() const { return true; }
    // Computes the result. A text result may live in `scratch`, which the
    // caller keeps between calls so that no call needs to allocate.
    virtual Value call(const Value *arguments, size_t count, std::string &scratch) const = 0;
    // The function to call with arguments of these types (true: text), when
    // its result type depends on them; the answer lives as long as this one.
    virtual const Callable *for_arguments(const bool *is_text, size_t count) const {
        (void)is_text;
        (void)count;
        return this;
    }
};

class FunctionResolver {
public:
    virtual ~FunctionResolver() = default;
    // The function of that name (compared ignoring case), or null.
    virtual const Callable *find(std::string_view name) const = 0;
};

}  // namespace qor::expr
