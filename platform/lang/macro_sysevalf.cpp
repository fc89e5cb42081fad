/*
 * Evaluates a macro expression in doubles and renders the result as macro text. The text is
 * unquoted, split into tokens, repaired where an exponent's sign split a number, and run through
 * the shared expression parser, which takes its arithmetic from the policy struct here. NaN stands
 * for a missing value throughout, so each operation tests for it before computing. The conversion
 * is checked first and applied last, to the finished number.
 */
#include "lang/macro_sysevalf.h"

#include <cmath>
#include <vector>

#include "kernel/names.h"
#include "lang/macro_eval_tokens.h"
#include "lang/macro_expression_parser.h"
#include "lang/macro_text.h"

namespace qor::lang {

namespace {

// Doubles, with NaN for a missing value; an operand that is not a number
// is text.
struct FloatArithmetic {
    struct Value {
        bool numeric = true;
        double number = 0;
        std::string text;
    };
    static constexpr const char *kRange = "numbers";

    static bool is_missing(double v) { return std::isnan(v); }
    static Value number(double v) { return {true, v, {}}; }
    // The local needs no initial value, since read_number() sets it whenever it returns true. Text
    // that is not a number keeps its spelling for compare().
    static Value operand(const std::string &text) {
        double d;
        if (read_number(text, d)) return number(d);
        return {false, 0, text};
    }
    static Value truth(bool b) { return number(b ? 1 : 0); }
    static bool is_true(const Value &v) { return !is_missing(v.number) && v.number != 0; }
    static int compare(const Value &l, const Value &r) {
        if (l.numeric && r.numeric) {
            // A missing value sorts below every number.
            double a = l.number, b = r.number;
            // Must come before the ordinary comparison: with a NaN both "<" and ">" are false, so
            // a missing value would seem equal to every number.
            if (is_missing(a) || is_missing(b))
                return is_missing(a) == is_missing(b) ? 0 : is_missing(a) ? -1 : 1;
            return a < b ? -1 : a > b ? 1 : 0;
        }
        // When either side is text, both are compared as text, byte by byte and with regard to
        // case. A number takes part in its rendered form, so 1.50 against "abc" compares "1.5"
        // with "abc".
        std::string a = l.numeric ? render_number(l.number) : l.text;
        std::string b = r.numeric ? render_number(r.number) : r.text;
        return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
    }
    static Outcome apply(char op, const Value &l, const Value &r, Value &out) {
        double a = l.number, b = r.number, v = 0;
        // Tested before the operator, so a missing value divided by zero is missing and not a
        // division error.
        if (is_missing(a) || is_missing(b)) {
            out = number(std::nan(""));
            return Outcome::ok;
        }
        switch (op) {
            case '+':
                v = a + b;
                break;
            case '-':
                v = a - b;
                break;
            case '*':
                v = a * b;
                break;
            case '/':
                if (b == 0) return Outcome::division_by_zero;
                v = a / b;
                break;
            default:
                v = std::pow(a, b);
                break;
        }
        // Catches overflow and also a NaN that pow() makes from ordinary operands, such as a
        // negative base with a fractional exponent. Without it that NaN would pass for a missing
        // value.
        if (!std::isfinite(v)) return Outcome::out_of_range;
        out = number(v);
        return Outcome::ok;
    }
    static Outcome negate(const Value &v, Value &out) {
        out = number(is_missing(v.number) ? v.number : -v.number);
        return Outcome::ok;
    }
};

// Joins a decimal number split by the sign of its exponent ("1e", "-", "3")
// back into one operand.
std::vector<EvalToken> join_exponents(std::vector<EvalToken> tokens) {
    std::vector<EvalToken> out;
    out.reserve(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        const EvalToken &t = tokens[i];
        double unused;
        // The part before the "e" must itself read as a number, so "1e", "-", "3" becomes "1e-3"
        // while "rate", "-", "3" remains a subtraction.
        if (t.kind == EvalKind::operand && t.text.size() >= 2 &&
            (t.text.back() == 'e' || t.text.back() == 'E') &&
            read_number(t.text.substr(0, t.text.size() - 1), unused) && i + 2 < tokens.size() &&
            tokens[i + 1].kind == EvalKind::op &&
            (tokens[i + 1].text == "+" || tokens[i + 1].text == "-") &&
            tokens[i + 2].kind == EvalKind::operand) {
            out.push_back({EvalKind::operand, t.text + tokens[i + 1].text + tokens[i + 2].text});
            i += 2;
            continue;
        }
        out.push_back(t);
    }
    return out;
}

}  // namespace

FloatEvalResult evaluate_float(std::string_view expression, std::string_view conversion) {
    FloatEvalResult r;
    // The conversion is settled before the expression is parsed, so a bad conversion is the error
    // reported even when the expression is wrong too.
    std::string kind = kernel::upper_name(unquote(trim(conversion)));
    if (!kind.empty() && kind != "BOOLEAN" && kind != "INTEGER" && kind != "CEIL" &&
        kind != "FLOOR") {
        r.error = "The conversion " + kind +
                  " of %SYSEVALF is not one of BOOLEAN, INTEGER, CEIL and FLOOR.";
        return r;
    }
    // Kept in a named string because trim() returns a view into it, which must stay valid while
    // the parser is built and run.
    std::string plain = unquote(expression);
    MacroExpressionParser<FloatArithmetic> parser(join_exponents(tokenize_expression(plain)),
                                                  trim(plain));
    FloatArithmetic::Value result;
    if (!parser.run(result, r.error)) return r;
    double v = result.number;
    r.ok = true;
    // BOOLEAN is tested ahead of the missing value and turns it into "0", where the other
    // conversions give ".". For -1.5, INTEGER and CEIL give -1 and FLOOR gives -2.
    if (kind == "BOOLEAN")
        r.value = !std::isnan(v) && v != 0 ? "1" : "0";
    else if (std::isnan(v))
        r.value = ".";
    else if (kind == "INTEGER")
        r.value = render_number(std::trunc(v));
    else if (kind == "CEIL")
        r.value = render_number(std::ceil(v));
    else if (kind == "FLOOR")
        r.value = render_number(std::floor(v));
    else
        r.value = render_number(v);
    return r;
}

}  // namespace qor::lang
