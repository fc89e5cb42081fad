#include "lang/macro_sysevalf.h"

#include <cmath>
#include <vector>

#include "kernel/names.h"
#include "lang/macro_eval_tokens.h"
#include "lang/macro_text.h"

namespace qor::lang {

namespace {

struct Value {
    bool is_number;
    double number;  // NaN: a missing value
    std::string text;
};

Value number(double v) {
    return {true, v, {}};
}

Value truth(bool b) {
    return number(b ? 1 : 0);
}

class FloatParser {
  public:
    FloatParser(std::vector<EvalToken> tokens, std::string_view source)
        : tokens_(std::move(tokens)), source_(trim(source)) {}

    bool run(double &out, std::string &error) {
        Value v = parse_or();
        if (!failed_ && peek().kind != EvalKind::end)
            fail("Unexpected text in the expression: " + std::string(source_));
        if (!failed_) need_number(v);
        if (failed_) {
            error = error_;
            return false;
        }
        out = v.number;
        return true;
    }

  private:
    static constexpr int kMaxDepth = 200;  // as %EVAL: parentheses, NOT, signs and "**"
    struct Level {
        FloatParser &parser;
        explicit Level(FloatParser &p) : parser(p) { ++parser.depth_; }
        ~Level() { --parser.depth_; }
        bool too_deep() const { return parser.depth_ > kMaxDepth; }
    };
    Value nested_too_deeply() {
        return fail("The expression is nested more than " + std::to_string(kMaxDepth) +
                    " levels deep.");
    }

    const EvalToken &peek() const { return tokens_[at_]; }
    bool accept_op(std::string_view op) {
        if (peek().kind == EvalKind::op && peek().text == op) {
            ++at_;
            return true;
        }
        return false;
    }
    Value fail(std::string message) {
        if (!failed_) {
            failed_ = true;
            error_ = std::move(message);
        }
        return number(0);
    }
    double need_number(const Value &v) {
        if (!v.is_number)
            fail(
                "A character operand was found where a numeric operand is required. The "
                "condition was: " +
                std::string(source_));
        return v.number;
    }
    static bool is_missing(double v) { return std::isnan(v); }

    Value parse_or() {
        Value left = parse_and();
        while (!failed_ && (accept_op("OR") || accept_op("|"))) {
            Value right = parse_and();
            left = truth(is_true(left) || is_true(right));
        }
        return left;
    }
    Value parse_and() {
        Value left = parse_not();
        while (!failed_ && (accept_op("AND") || accept_op("&"))) {
            Value right = parse_not();
            left = truth(is_true(left) && is_true(right));
        }
        return left;
    }
    bool is_true(const Value &v) {
        double d = need_number(v);
        return !is_missing(d) && d != 0;
    }
    Value parse_not() {
        if (accept_op("NOT") || accept_op("^")) {
            Level level(*this);
            if (level.too_deep()) return nested_too_deeply();
            return truth(!is_true(parse_not()));
        }
        return parse_comparison();
    }
    Value parse_comparison() {
        Value left = parse_sum();
        while (!failed_ && peek().kind == EvalKind::op) {
            std::string op = peek().text;
            if (op == "EQ") op = "=";
            if (op == "NE") op = "^=";
            if (op == "LT") op = "<";
            if (op == "LE") op = "<=";
            if (op == "GT") op = ">";
            if (op == "GE") op = ">=";
            if (op != "=" && op != "^=" && op != "<" && op != "<=" && op != ">" && op != ">=")
                break;
            ++at_;
            Value right = parse_sum();
            int cmp;
            if (left.is_number && right.is_number) {
                // A missing value sorts below every number.
                double a = left.number, b = right.number;
                if (is_missing(a) || is_missing(b))
                    cmp = is_missing(a) == is_missing(b) ? 0 : is_missing(a) ? -1 : 1;
                else
                    cmp = a < b ? -1 : a > b ? 1 : 0;
            } else {
                std::string a = left.is_number ? render_number(left.number) : left.text;
                std::string b = right.is_number ? render_number(right.number) : right.text;
                cmp = a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
            }
            bool result = op == "="    ? cmp == 0
                          : op == "^=" ? cmp != 0
                          : op == "<"  ? cmp < 0
                          : op == "<=" ? cmp <= 0
                          : op == ">"  ? cmp > 0
                                       : cmp >= 0;
            left = truth(result);
        }
        return left;
    }
    Value arithmetic(char op, const Value &l, const Value &r) {
        double a = need_number(l), b = need_number(r);
        if (failed_) return number(0);
        if (is_missing(a) || is_missing(b)) return number(std::nan(""));
        double v = 0;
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
                if (b == 0)
                    return fail("Division by zero in the expression: " + std::string(source_));
                v = a / b;
                break;
            default:
                v = std::pow(a, b);
                break;
        }
        if (!std::isfinite(v))
            return fail("The result is out of the range of numbers in the expression: " +
                        std::string(source_));
        return number(v);
    }
    Value parse_sum() {
        Value left = parse_product();
        while (!failed_ && peek().kind == EvalKind::op &&
               (peek().text == "+" || peek().text == "-")) {
            char op = peek().text[0];
            ++at_;
            Value right = parse_product();
            left = arithmetic(op, left, right);
        }
        return left;
    }
    Value parse_product() {
        Value left = parse_power();
        while (!failed_ && peek().kind == EvalKind::op &&
               (peek().text == "*" || peek().text == "/")) {
            char op = peek().text[0];
            ++at_;
            Value right = parse_power();
            left = arithmetic(op, left, right);
        }
        return left;
    }
    Value parse_power() {
        Value base = parse_unary();
        if (accept_op("**")) {
            Level level(*this);
            if (level.too_deep()) return nested_too_deeply();
            Value exponent = parse_power();
            return arithmetic('^', base, exponent);
        }
        return base;
    }
    Value parse_unary() {
        bool minus = peek().kind == EvalKind::op && peek().text == "-";
        if (!minus && !(peek().kind == EvalKind::op && peek().text == "+")) return parse_primary();
        ++at_;
        Level level(*this);
        if (level.too_deep()) return nested_too_deeply();
        double v = need_number(parse_unary());
        return number(minus && !is_missing(v) ? -v : v);
    }
    Value parse_primary() {
        const EvalToken &t = peek();
        if (t.kind == EvalKind::open) {
            Level level(*this);
            if (level.too_deep()) return nested_too_deeply();
            ++at_;
            Value v = parse_or();
            if (peek().kind != EvalKind::close)
                return fail("Unbalanced parentheses in the expression: " + std::string(source_));
            ++at_;
            return v;
        }
        if (t.kind == EvalKind::operand) {
            ++at_;
            double d;
            if (read_number(t.text, d)) return number(d);
            return {false, 0, t.text};
        }
        if (t.kind == EvalKind::end)
            return fail("An operand is missing in the expression: " + std::string(source_));
        return fail("Unexpected " + t.text + " in the expression: " + std::string(source_));
    }

    std::vector<EvalToken> tokens_;
    std::string_view source_;
    size_t at_ = 0;
    int depth_ = 0;
    bool failed_ = false;
    std::string error_;
};

// Joins a decimal number split by the sign of its exponent ("1e", "-", "3")
// back into one operand.
std::vector<EvalToken> join_exponents(std::vector<EvalToken> tokens) {
    std::vector<EvalToken> out;
    out.reserve(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        const EvalToken &t = tokens[i];
        double unused;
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
    std::string kind = kernel::upper_name(unquote(trim(conversion)));
    if (!kind.empty() && kind != "BOOLEAN" && kind != "INTEGER" && kind != "CEIL" &&
        kind != "FLOOR") {
        r.error = "The conversion " + kind +
                  " of %SYSEVALF is not one of BOOLEAN, INTEGER, CEIL and FLOOR.";
        return r;
    }
    std::string plain = unquote(expression);
    FloatParser parser(join_exponents(tokenize_expression(plain)), plain);
    double v = 0;
    if (!parser.run(v, r.error)) return r;
    r.ok = true;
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
