// Calls of host functions from expressions. The function library supplies
// a resolver; the expression language only knows this interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qor::expr {

// One value during evaluation: a number, or text that some node owns.
struct Value {
    bool is_text = false;
    double number = 0;
    std::string_view text;

    static Value of_number(double n) { return Value{false, n, {}}; }
    static Value of_text(std::string_view t) { return Value{true, 0, t}; }
};

class Callable {
public:
    virtual ~Callable() = default;
    virtual bool returns_text() const = 0;
    virtual size_t min_arguments() const = 0;
    virtual size_t max_arguments() const = 0;  // SIZE_MAX for any number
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
