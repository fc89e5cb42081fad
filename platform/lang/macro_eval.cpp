/*
 * Evaluates integer expressions. evaluate() removes the quoting marks, has the text split into
 * tokens and runs the shared parser with IntegerArithmetic, which supplies 64-bit values and
 * reports overflow as an Outcome. When the parser fails, the message may be extended with the name
 * of an unresolved call.
 */
#include "lang/macro_eval.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kernel/names.h"
#include "lang/macro_eval_tokens.h"
#include "lang/macro_expression_parser.h"
#include "lang/macro_text.h"

namespace qor::lang {

namespace {

// Accepts an optional sign followed by digits only: "-12" passes, while "+", "1.5" and " 3" do
// not. `out` is left untouched on failure.
bool as_integer(const std::string &text, int64_t &out) {
    if (text.empty()) return false;
    size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    // strtoll reports overflow through errno and does not reset it on success, so an old ERANGE
    // has to be cleared first.
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    out = v;
    return true;
}

// Integers of 64 bits; an operand that is not an integer is text.
struct IntegerArithmetic {
    struct Value {
        bool numeric = true;
        int64_t number = 0;
        std::string text;
    };
    static constexpr const char *kRange = "integers";

    // The text is rebuilt from the number, so "007" compares with a text operand as "7".
    static Value integer(int64_t v) { return {true, v, std::to_string(v)}; }
    static Value operand(const std::string &text) {
        int64_t n;
        if (as_integer(text, n)) return integer(n);
        return {false, 0, text};
    }
    static Value truth(bool b) { return integer(b ? 1 : 0); }
    // Text operands carry number 0, so the parser checks `numeric` before asking.
    static bool is_true(const Value &v) { return v.number != 0; }
    static int compare(const Value &l, const Value &r) {
        if (l.numeric && r.numeric) return l.number < r.number ? -1 : l.number > r.number ? 1 : 0;
        // 10 against 9 is a numeric comparison and gives 1; 10 against 9a compares texts and gives
        // -1.
        return l.text.compare(r.text) < 0 ? -1 : l.text == r.text ? 0 : 1;
    }
    static Outcome apply(char op, const Value &l, const Value &r, Value &out) {
        int64_t a = l.number, b = r.number, v = 0;
        switch (op) {
            case '+':
                if (__builtin_add_overflow(a, b, &v)) return Outcome::out_of_range;
                break;
            case '-':
                if (__builtin_sub_overflow(a, b, &v)) return Outcome::out_of_range;
                break;
            case '*':
                if (__builtin_mul_overflow(a, b, &v)) return Outcome::out_of_range;
                break;
            case '/':
                if (b == 0) return Outcome::division_by_zero;
                // The quotient would be 2 to the 63rd, one more than int64_t holds, and the
                // division is undefined in C++.
                if (a == INT64_MIN && b == -1) return Outcome::out_of_range;
                // Truncates toward zero: -7/2 is -3.
                v = a / b;
                break;
            default:
                // Reached for '^', the parser's code for "**".
                return power(a, b, out);
        }
        out = integer(v);
        return Outcome::ok;
    }
    static Outcome power(int64_t b, int64_t e, Value &out) {
        int64_t r = 1;
        // Bases 0, 1 and -1 never overflow, so they are settled without the loop, which would
        // otherwise run e times. A negative exponent truncates too: 2**-1 is 0.
        if (e < 0)
            r = b == 1 ? 1 : 0;
        else if (b == 0 || b == 1)
            r = e == 0 ? 1 : b;
        else if (b == -1)
            r = e % 2 ? -1 : 1;
        else
            for (int64_t k = 0; k < e; ++k)  // |b| >= 2 overflows within 64 steps
                if (__builtin_mul_overflow(r, b, &r)) return Outcome::out_of_range;
        out = integer(r);
        return Outcome::ok;
    }
    static Outcome negate(const Value &v, Value &out) {
        // The lowest integer has no positive counterpart in 64 bits.
        if (v.number == INT64_MIN) return Outcome::out_of_range;
        out = integer(-v.number);
        return Outcome::ok;
    }
};

// After a failed expression: names the first "%name" left in it, the call
// of a macro function or macro that does not exist.
void name_undefined_call(const std::string &plain, std::string &error) {
    for (size_t i = 0; i + 1 < plain.size(); ++i) {
        if (plain[i] != '%' || !is_name_start(static_cast<unsigned char>(plain[i + 1]))) continue;
        size_t end = i + 1;
        while (end < plain.size() && is_name_char(static_cast<unsigned char>(plain[end]))) ++end;
        // For "%foo(1)+2" this appends a remark about %FOO; later names are not looked at.
        error += "; %" + kernel::upper_name(plain.substr(i + 1, end - i - 1)) +
                 " is neither a macro function nor a defined macro.";
        return;
    }
}

}  // namespace

EvalResult evaluate(std::string_view expression) {
    // Kept in a variable because the failure path searches the same text again.
    std::string plain = unquote(expression);
    MacroExpressionParser<IntegerArithmetic> parser(tokenize_expression(plain), trim(expression));
    EvalResult r;
    IntegerArithmetic::Value v;
    r.ok = parser.run(v, r.error);
    if (r.ok)
        r.value = v.number;
    else
        name_undefined_call(plain, r.error);
    return r;
}

}  // namespace qor::lang
