#include "lang/macro_eval.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kernel/names.h"
#include "lang/macro_eval_tokens.h"
#include "lang/macro_text.h"

namespace qor::lang {

namespace {

struct Value {
    bool is_integer;
    int64_t number;
    std::string text;
};

bool as_integer(const std::string &text, int64_t &out) {
    if (text.empty()) return false;
    size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    out = v;
    return true;
}

Value integer(int64_t v) {
    return {true, v, std::to_string(v)};
}

class Parser {
  public:
    Parser(std::vector<EvalToken> tokens, std::string_view source)
        : tokens_(std::move(tokens)), source_(source) {}

    EvalResult run() {
        EvalResult r;
        Value v = parse_or();
        if (failed_) {
            r.error = error_;
            return r;
        }
        if (peek().kind != EvalKind::end) {
            r.error = "Unexpected text in the expression: " + std::string(source_);
            return r;
        }
        if (!v.is_integer) {
            r.error = numeric_required();
            return r;
        }
        r.ok = true;
        r.value = v.number;
        return r;
    }

  private:
    // Parentheses, NOT, signs and "**" parse by recursion: one level each.
    static constexpr int kMaxDepth = 200;
    struct Level {
        Parser &parser;
        explicit Level(Parser &p) : parser(p) { ++parser.depth_; }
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
        return integer(0);
    }
    std::string numeric_required() const {
        return "A character operand was found where a numeric operand is required. The condition "
               "was: " +
               std::string(trim(source_));
    }
    Value out_of_range() {
        return fail("The result is out of the range of integers in the expression: " +
                    std::string(trim(source_)));
    }
    Value need_integer(Value v) {
        if (!v.is_integer) return fail(numeric_required());
        return v;
    }

    Value parse_or() {
        Value left = parse_and();
        while (!failed_ && (accept_op("OR") || accept_op("|"))) {
            Value right = parse_and();
            left = integer((need_integer(left).number != 0 || need_integer(right).number != 0) ? 1
                                                                                               : 0);
        }
        return left;
    }
    Value parse_and() {
        Value left = parse_not();
        while (!failed_ && (accept_op("AND") || accept_op("&"))) {
            Value right = parse_not();
            left = integer((need_integer(left).number != 0 && need_integer(right).number != 0) ? 1
                                                                                               : 0);
        }
        return left;
    }
    Value parse_not() {
        if (accept_op("NOT") || accept_op("^")) {
            Level level(*this);
            if (level.too_deep()) return nested_too_deeply();
            return integer(need_integer(parse_not()).number == 0 ? 1 : 0);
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
            if (left.is_integer && right.is_integer)
                cmp = left.number < right.number ? -1 : left.number > right.number ? 1 : 0;
            else
                cmp = left.text.compare(right.text) < 0 ? -1 : left.text == right.text ? 0 : 1;
            bool result = op == "="    ? cmp == 0
                          : op == "^=" ? cmp != 0
                          : op == "<"  ? cmp < 0
                          : op == "<=" ? cmp <= 0
                          : op == ">"  ? cmp > 0
                                       : cmp >= 0;
            left = integer(result ? 1 : 0);
        }
        return left;
    }
    Value parse_sum() {
        Value left = parse_product();
        while (!failed_ && peek().kind == EvalKind::op &&
               (peek().text == "+" || peek().text == "-")) {
            bool plus = peek().text == "+";
            ++at_;
            Value right = parse_product();
            int64_t a = need_integer(left).number, b = need_integer(right).number, r;
            if (plus ? __builtin_add_overflow(a, b, &r) : __builtin_sub_overflow(a, b, &r))
                return out_of_range();
            left = integer(r);
        }
        return left;
    }
    Value parse_product() {
        Value left = parse_power();
        while (!failed_ && peek().kind == EvalKind::op &&
               (peek().text == "*" || peek().text == "/")) {
            bool times = peek().text == "*";
            ++at_;
            Value right = parse_power();
            int64_t a = need_integer(left).number, b = need_integer(right).number;
            if (failed_) return integer(0);
            if (!times && b == 0)
                return fail("Division by zero in the expression: " + std::string(trim(source_)));
            int64_t r;
            if (times ? __builtin_mul_overflow(a, b, &r) : (a == INT64_MIN && b == -1))
                return out_of_range();
            if (!times) r = a / b;
            left = integer(r);
        }
        return left;
    }
    Value parse_power() {
        Value base = parse_unary();
        if (accept_op("**")) {
            Level level(*this);
            if (level.too_deep()) return nested_too_deeply();
            Value exponent = parse_power();
            int64_t b = need_integer(base).number, e = need_integer(exponent).number;
            int64_t r = 1;
            if (e < 0) return integer(b == 1 ? 1 : 0);
            if (b == 0 || b == 1) return integer(e == 0 ? 1 : b);
            if (b == -1) return integer(e % 2 ? -1 : 1);
            for (int64_t k = 0; k < e; ++k)  // |b| >= 2 overflows within 64 steps
                if (__builtin_mul_overflow(r, b, &r)) return out_of_range();
            return integer(r);
        }
        return base;
    }
    Value parse_unary() {
        bool minus = peek().kind == EvalKind::op && peek().text == "-";
        if (!minus && !(peek().kind == EvalKind::op && peek().text == "+")) return parse_primary();
        ++at_;
        Level level(*this);
        if (level.too_deep()) return nested_too_deeply();
        Value v = need_integer(parse_unary());
        if (!minus) return v;
        if (v.number == INT64_MIN) return out_of_range();
        return integer(-v.number);
    }
    Value parse_primary() {
        const EvalToken &t = peek();
        if (t.kind == EvalKind::open) {
            Level level(*this);
            if (level.too_deep()) return nested_too_deeply();
            ++at_;
            Value v = parse_or();
            if (peek().kind != EvalKind::close)
                return fail("Unbalanced parentheses in the expression: " +
                            std::string(trim(source_)));
            ++at_;
            return v;
        }
        if (t.kind == EvalKind::operand) {
            ++at_;
            int64_t n;
            if (as_integer(t.text, n)) return integer(n);
            return {false, 0, t.text};
        }
        if (t.kind == EvalKind::end)
            return fail("An operand is missing in the expression: " + std::string(trim(source_)));
        return fail("Unexpected " + t.text + " in the expression: " + std::string(trim(source_)));
    }

    std::vector<EvalToken> tokens_;
    std::string_view source_;
    size_t at_ = 0;
    int depth_ = 0;
    bool failed_ = false;
    std::string error_;
};

}  // namespace

namespace {

// After a failed expression: names the first "%name" left in it, the call
// of a macro function or macro that does not exist.
void name_undefined_call(const std::string &plain, std::string &error) {
    for (size_t i = 0; i + 1 < plain.size(); ++i) {
        if (plain[i] != '%' || !is_name_start(static_cast<unsigned char>(plain[i + 1]))) continue;
        size_t end = i + 1;
        while (end < plain.size() && is_name_char(static_cast<unsigned char>(plain[end]))) ++end;
        error += "; %" + kernel::upper_name(plain.substr(i + 1, end - i - 1)) +
                 " is neither a macro function nor a defined macro.";
        return;
    }
}

}  // namespace

EvalResult evaluate(std::string_view expression) {
    std::string plain = unquote(expression);
    Parser parser(tokenize_expression(plain), expression);
    EvalResult r = parser.run();
    if (!r.ok) name_undefined_call(plain, r.error);
    return r;
}

}  // namespace qor::lang
