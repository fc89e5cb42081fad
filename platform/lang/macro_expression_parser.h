// The grammar shared by %EVAL and %SYSEVALF: OR, AND, NOT, comparisons,
// + -, * /, ** (right-associative), signs, parentheses. What a number is
// and how arithmetic works comes from the `Arithmetic` policy:
//
//   using Value;                        has `bool numeric`
//   static constexpr const char *kRange  the kind of number, for messages
//   static Value operand(const std::string &text);
//   static Value truth(bool);
//   static bool is_true(const Value &);  numeric values only
//   static int compare(const Value &, const Value &);
//   static Outcome apply(char op, const Value &, const Value &, Value &out);
//   static Outcome negate(const Value &, Value &out);
//
// `op` is one of + - * / and '^' for "**".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lang/macro_eval_tokens.h"

namespace qor::lang {

// Arithmetic reports trouble as one of these; the parser's outcome() words the message.
enum class Outcome { ok, division_by_zero, out_of_range };

// A recursive descent parser that computes values as it reads. Each parse method handles one level
// of precedence and calls the next tighter one, from parse_or() down to parse_primary(). Thus
// 1+2*3=7 multiplies, adds, then compares, giving 1. Position and failure state are not reset, so
// an object serves for one run.
template <class Arithmetic>
class MacroExpressionParser {
  public:
    using Value = typename Arithmetic::Value;

    // `source` is the expression as the messages quote it.
    MacroExpressionParser(std::vector<EvalToken> tokens, std::string_view source)
        : tokens_(std::move(tokens)), source_(source) {}

    // The value of the whole expression, a number; false with `error` set.
    bool run(Value &out, std::string &error) {
        Value v = parse_or();
        // With "1)" parsing stops at the parenthesis, which is left over and reported here.
        if (!failed_ && peek().kind != EvalKind::end)
            fail("Unexpected text in the expression: " + std::string(source_));
        // A lone text such as abc parses well but is not a result.
        if (!failed_) need_number(v);
        if (failed_) {
            error = error_;
            return false;
        }
        out = std::move(v);
        return true;
    }

  private:
    // Parentheses, NOT, signs and "**" parse by recursion: one level each.
    static constexpr int kMaxDepth = 200;
    // Counts one level of recursion for as long as it lives, so early returns also give the level
    // back. The count rises before the test: level 200 passes and 201 fails.
    struct Level {
        MacroExpressionParser &parser;
        explicit Level(MacroExpressionParser &p) : parser(p) { ++parser.depth_; }
        ~Level() { --parser.depth_; }
        bool too_deep() const { return parser.depth_ > kMaxDepth; }
    };
    Value nested_too_deeply() {
        return fail("The expression is nested more than " + std::to_string(kMaxDepth) +
                    " levels deep.");
    }

    // The cursor stays in range because no method steps past the closing `end` token.
    const EvalToken &peek() const { return tokens_[at_]; }
    bool peek_op(std::string_view op) const {
        return peek().kind == EvalKind::op && peek().text == op;
    }
    bool accept_op(std::string_view op) {
        if (!peek_op(op)) return false;
        ++at_;
        return true;
    }
    // Keeps the first message only. The placeholder result lets callers unwind without checking at
    // each step; run() discards it because failed_ is set.
    Value fail(std::string message) {
        if (!failed_) {
            failed_ = true;
            error_ = std::move(message);
        }
        return Arithmetic::truth(false);
    }
    void need_number(const Value &v) {
        if (!v.numeric)
            fail(
                "A character operand was found where a numeric operand is required. The "
                "condition was: " +
                std::string(source_));
    }
    bool is_true(const Value &v) {
        // May set the failure, which is why failed_ is tested after it.
        need_number(v);
        return !failed_ && Arithmetic::is_true(v);
    }
    Value outcome(Outcome o, Value v) {
        switch (o) {
            case Outcome::ok:
                return v;
            case Outcome::division_by_zero:
                return fail("Division by zero in the expression: " + std::string(source_));
            case Outcome::out_of_range:
                break;
        }
        return fail(std::string("The result is out of the range of ") + Arithmetic::kRange +
                    " in the expression: " + std::string(source_));
    }
    // Both operands must be numbers before the policy sees them; text has no meaningful number.
    Value arithmetic(char op, const Value &l, const Value &r) {
        need_number(l);
        need_number(r);
        if (failed_) return Arithmetic::truth(false);
        Value v;
        Outcome o = Arithmetic::apply(op, l, r, v);
        return outcome(o, std::move(v));
    }

    Value parse_or() {
        Value left = parse_and();
        while (!failed_ && (accept_op("OR") || accept_op("|"))) {
            Value right = parse_and();
            // The right side has already been parsed and computed, so 1 or 1/0 fails. Its number
            // check is skipped when the left side is true, so 1 or abc gives 1.
            left = Arithmetic::truth(is_true(left) || is_true(right));
        }
        return left;
    }
    Value parse_and() {
        Value left = parse_not();
        while (!failed_ && (accept_op("AND") || accept_op("&"))) {
            Value right = parse_not();
            // Likewise 0 and abc gives 0, because the right side is not checked once the left is
            // false.
            left = Arithmetic::truth(is_true(left) && is_true(right));
        }
        return left;
    }
    Value parse_not() {
        if (accept_op("NOT") || accept_op("^")) {
            Level level(*this);
            if (level.too_deep()) return nested_too_deeply();
            // NOT binds looser than a comparison: not 1 = 2 is not (1 = 2), which is 1.
            return Arithmetic::truth(!is_true(parse_not()));
        }
        return parse_comparison();
    }
    // The comparison operator at the cursor in its symbol form; empty when
    // the operator there is not a comparison.
    std::string_view comparison_at_cursor() const {
        // Static, and built on literals, so the returned view stays valid after the call.
        static constexpr std::pair<std::string_view, std::string_view> kComparisons[] = {
            {"=", "="},  {"^=", "^="}, {"<", "<"},  {"<=", "<="}, {">", ">"},  {">=", ">="},
            {"EQ", "="}, {"NE", "^="}, {"LT", "<"}, {"LE", "<="}, {"GT", ">"}, {"GE", ">="}};
        if (peek().kind != EvalKind::op) return {};
        for (const auto &[word, symbol] : kComparisons)
            if (peek().text == word) return symbol;
        return {};
    }
    Value parse_comparison() {
        Value left = parse_sum();
        while (!failed_) {
            std::string_view op = comparison_at_cursor();
            // An operator such as AND is left at the cursor for the callers further up.
            if (op.empty()) break;
            ++at_;
            Value right = parse_sum();
            // Text is allowed on either side here, so there is no number check.
            int cmp = Arithmetic::compare(left, right);
            bool result = op == "="    ? cmp == 0
                          : op == "^=" ? cmp != 0
                          : op == "<"  ? cmp < 0
                          : op == "<=" ? cmp <= 0
                          : op == ">"  ? cmp > 0
                                       : cmp >= 0;
            // The result is the left side of a following comparison: 3 > 2 > 1 becomes 1 > 1,
            // which is 0.
            left = Arithmetic::truth(result);
        }
        return left;
    }
    Value parse_sum() {
        Value left = parse_product();
        while (!failed_ && (peek_op("+") || peek_op("-"))) {
            char op = peek().text[0];
            ++at_;
            Value right = parse_product();
            // Folding into `left` groups from the left: 10-4-3 is 3.
            left = arithmetic(op, left, right);
        }
        return left;
    }
    Value parse_product() {
        Value left = parse_power();
        // peek_op() compares the whole operator, so "**" is not taken for "*".
        while (!failed_ && (peek_op("*") || peek_op("/"))) {
            char op = peek().text[0];
            ++at_;
            Value right = parse_power();
            left = arithmetic(op, left, right);
        }
        return left;
    }
    Value parse_power() {
        // The base includes its sign, so -2**2 is (-2)**2, which is 4.
        Value base = parse_unary();
        if (accept_op("**")) {
            Level level(*this);
            if (level.too_deep()) return nested_too_deeply();
            // Recursion groups from the right: 2**3**2 is 2**9, which is 512.
            Value exponent = parse_power();
            return arithmetic('^', base, exponent);
        }
        return base;
    }
    Value parse_unary() {
        bool minus = peek_op("-");
        if (!minus && !peek_op("+")) return parse_primary();
        ++at_;
        Level level(*this);
        if (level.too_deep()) return nested_too_deeply();
        // Signs may repeat, one level each: --5 is 5.
        Value v = parse_unary();
        // A plus sign changes nothing but still demands a number, so +abc fails.
        need_number(v);
        if (failed_ || !minus) return v;
        Value negated;
        Outcome o = Arithmetic::negate(v, negated);
        return outcome(o, std::move(negated));
    }
    Value parse_primary() {
        const EvalToken &t = peek();
        if (t.kind == EvalKind::open) {
            Level level(*this);
            if (level.too_deep()) return nested_too_deeply();
            ++at_;
            Value v = parse_or();
            // If the inner expression has already failed, fail() keeps that earlier message.
            if (peek().kind != EvalKind::close)
                return fail("Unbalanced parentheses in the expression: " + std::string(source_));
            ++at_;
            return v;
        }
        if (t.kind == EvalKind::operand) {
            ++at_;
            return Arithmetic::operand(t.text);
        }
        // Covers an empty expression as well as one like "1+".
        if (t.kind == EvalKind::end)
            return fail("An operand is missing in the expression: " + std::string(source_));
        // Reached for an operator or a closing parenthesis where an operand should begin, as in
        // "*3".
        return fail("Unexpected " + t.text + " in the expression: " + std::string(source_));
    }

    std::vector<EvalToken> tokens_;
    // Only a view: the caller's text must outlive the parser.
    std::string_view source_;
    size_t at_ = 0;
    int depth_ = 0;
    bool failed_ = false;
    std::string error_;
};

}  // namespace qor::lang
