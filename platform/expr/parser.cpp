/*
 * Turns expression text into a flat vector of nodes by recursive descent, with one token of
 * lookahead. Each grammar level calls the next tighter one, from OR down to literals, names and
 * parentheses, and returns the index of the node it built. Operands are stored before the nodes
 * that use them. The first error is kept and stops the loops, so callers test for failure before
 * they trust an index. Recursion depth and tree height are capped separately, because a long chain
 * grows the tree without deepening the parser.
 */
#include "expr/parser.h"

#include <cctype>

#include "expr/lexer.h"
#include "qorhost/status.h"

namespace qor::expr {

namespace {

// or_expression, not_expression and unary each count one level, so a pair of parentheses costs
// three: 65 nested pairs around a name reach 3 + 65 * 3 = 198 and pass, while 66 would need 201.
constexpr int kMaxDepth = 200;   // parser recursion
// A single operand has height 1 and each further + in a chain adds one, so 1+1+...+1 passes with
// 999 operators and fails with 1000.
constexpr int kMaxHeight = 1000; // height of the tree

// Only `a` is folded to upper case, so `b` must be given in capitals, as the keywords here are.
bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

class Parser {
public:
    Parser(std::string_view text, Expression &out) : lexer_(text), out_(out) { advance(); }

    // Call once per Parser: heights_ is not cleared along with the nodes. The root is written on
    // success alone, so after an error `out` may hold part of a tree and the status must be looked
    // at first.
    ParseError run() {
        out_.nodes.clear();
        int32_t root = or_expression();
        if (!failed() && token_.kind != TokenKind::end) fail("Unexpected text after the expression");
        if (!failed()) out_.root = root;
        return error_;
    }

private:
    bool failed() const { return error_.status != 0; }

    // Keeps the first error and ignores later ones, which may be mere consequences. The offset is
    // that of the current token, not of the operator being parsed. Returning -1 lets a caller
    // report and leave in one statement.
    int32_t fail(const char *message) {
        if (!failed()) {
            error_.status = QOR_ERR_WHERE_SYNTAX;
            error_.offset = token_.offset;
            error_.message = message;
            if (token_.kind != TokenKind::end) {
                error_.message += " near \"";
                error_.message.append(token_.source.substr(0, 40));
                error_.message += "\"";
            }
        }
        return -1;
    }

    void advance() { lexer_.next(token_); }

    bool at_symbol(std::string_view symbol) const {
        return token_.kind == TokenKind::symbol && token_.source == symbol;
    }
    bool at_word(std::string_view word) const {
        return token_.kind == TokenKind::name && same_word(token_.source, word);
    }

    // Every node knows the height of its tree: evaluation recurses that
    // deep, so a long chain like 1+1+...+1 is refused as well as deep nesting.
    int32_t add(Op op, size_t offset, std::vector<int32_t> operands = {}) {
        int height = 1;
        // An operand may be -1 here: the binary loops call add before they test for failure, and
        // -1 must not index heights_.
        for (int32_t operand : operands)
            if (operand >= 0 && heights_[operand] + 1 > height) height = heights_[operand] + 1;
        if (height > kMaxHeight) return fail("The expression is nested too deeply");
        // heights_ grows in step with out_.nodes, so one index serves both.
        heights_.push_back(height);
        Node node;
        node.op = op;
        node.offset = offset;
        node.operands = std::move(operands);
        out_.nodes.push_back(std::move(node));
        return static_cast<int32_t>(out_.nodes.size() - 1);
    }

    struct DepthGuard {
        Parser &p;
        explicit DepthGuard(Parser &parser) : p(parser) { ++p.depth_; }
        ~DepthGuard() { --p.depth_; }
    };

    // Lowest precedence, and the entry point again for parentheses, arguments and array indexes.
    // AND binds tighter: a OR b AND c becomes OR(a, AND(b, c)).
    int32_t or_expression() {
        DepthGuard guard(*this);
        if (depth_ > kMaxDepth) return fail("The expression is nested too deeply");
        int32_t left = and_expression();
        while (!failed() && (at_word("OR") || at_symbol("|"))) {
            size_t offset = token_.offset;
            advance();
            int32_t right = and_expression();
            left = add(Op::logical_or, offset, {left, right});
        }
        return failed() ? -1 : left;
    }

    int32_t and_expression() {
        int32_t left = not_expression();
        while (!failed() && (at_word("AND") || at_symbol("&"))) {
            size_t offset = token_.offset;
            advance();
            int32_t right = not_expression();
            left = add(Op::logical_and, offset, {left, right});
        }
        return failed() ? -1 : left;
    }

    bool at_not() const { return at_word("NOT") || at_symbol("^") || at_symbol("~"); }

    // NOT stands above the comparisons, so NOT a = b negates the whole test a = b. It calls itself
    // for NOT NOT a, which is why it needs the depth guard.
    int32_t not_expression() {
        DepthGuard guard(*this);
        if (depth_ > kMaxDepth) return fail("The expression is nested too deeply");
        if (at_not()) {
            size_t offset = token_.offset;
            advance();
            int32_t operand = not_expression();
            return failed() ? -1 : add(Op::logical_not, offset, {operand});
        }
        return comparison();
    }

    // The comparison operator at the token, if any.
    bool comparison_op(Op &op) const {
        struct Entry {
            std::string_view symbol, word;
            Op op;
        };
        static constexpr Entry kOps[] = {{"=", "EQ", Op::eq},  {"^=", "NE", Op::ne},
                                         {"~=", "", Op::ne},   {"!=", "", Op::ne},
                                         {"<", "LT", Op::lt},  {"<=", "LE", Op::le},
                                         {">", "GT", Op::gt},  {">=", "GE", Op::ge}};
        // at_symbol compares the whole token, so the order of entries does not matter: < does not
        // match a token <=.
        for (const Entry &e : kOps) {
            if (at_symbol(e.symbol) || (!e.word.empty() && at_word(e.word))) {
                op = e.op;
                return true;
            }
        }
        return false;
    }

    int32_t comparison() {
        int32_t left = concatenation();
        if (failed()) return -1;
        Op op;
        if (comparison_op(op)) {
            // a < b < c reads as a < b AND b < c.
            int32_t result = -1;
            // For a < b < c the loop builds a < b, then b < c, and joins them with AND. The node
            // of b is an operand of both tests, so nodes can be shared and do not form a strict
            // tree.
            while (!failed() && comparison_op(op)) {
                size_t offset = token_.offset;
                advance();
                int32_t right = concatenation();
                if (failed()) return -1;
                int32_t test = add(op, offset, {left, right});
                result = result < 0 ? test : add(Op::logical_and, offset, {result, test});
                left = right;
            }
            return result;
        }
        size_t offset = token_.offset;
        bool negated = false;
        if (at_word("NOT")) {
            negated = true;
            advance();
            // Ensures that a new node is built below, so the negation is never set on the left
            // operand itself.
            if (!at_word("IN") && !at_word("BETWEEN") && !at_word("LIKE") && !at_word("CONTAINS"))
                return fail("IN, BETWEEN, LIKE or CONTAINS expected after NOT");
        }
        int32_t result = left;
        if (at_word("IN")) result = in_list(left, offset);
        else if (at_word("BETWEEN")) result = between(left, offset);
        else if (at_word("LIKE")) result = binary_tail(Op::like, left, offset);
        else if (at_word("CONTAINS") || at_symbol("?")) result = binary_tail(Op::contains, left, offset);
        else if (at_word("IS")) result = is_missing(left, offset);
        if (failed() || result < 0) return -1;
        if (negated) out_.nodes[result].negated = true;
        return result;
    }

    // The right side is a concatenation, so in a LIKE b || c the pattern is the joined text, and a
    // following AND is left to and_expression.
    int32_t binary_tail(Op op, int32_t left, size_t offset) {
        advance();
        int32_t right = concatenation();
        return failed() ? -1 : add(op, offset, {left, right});
    }

    int32_t in_list(int32_t left, size_t offset) {
        advance();
        if (!at_symbol("(")) return fail("\"(\" expected after IN");
        advance();
        std::vector<int32_t> operands{left};
        while (!failed() && !at_symbol(")")) {
            if (token_.kind == TokenKind::end) return fail("\")\" expected to end the IN list");
            operands.push_back(concatenation());
            // Commas are optional: (1 2 3) and (1, 2, 3) give the same three items, and a comma
            // before the closing parenthesis is accepted. Without a comma, (1 -2) is a single
            // item, the difference.
            if (at_symbol(",")) advance();
        }
        if (failed()) return -1;
        if (operands.size() == 1) return fail("The IN list is empty");
        advance();
        return add(Op::in_list, offset, std::move(operands));
    }

    // The bounds are read as concatenations, which stop at AND. In x BETWEEN 1 AND 5 AND y the
    // first AND thus splits the bounds and the second is left for and_expression.
    int32_t between(int32_t left, size_t offset) {
        advance();
        int32_t low = concatenation();
        if (failed()) return -1;
        if (!at_word("AND")) return fail("AND expected in BETWEEN");
        advance();
        int32_t high = concatenation();
        return failed() ? -1 : add(Op::between, offset, {left, low, high});
    }

    int32_t is_missing(int32_t left, size_t offset) {
        advance();
        bool negated = false;
        if (at_word("NOT")) {
            negated = true;
            advance();
        }
        if (!at_word("MISSING") && !at_word("NULL")) return fail("MISSING or NULL expected after IS");
        advance();
        int32_t node = add(Op::is_missing, offset, {left});
        if (node < 0) return -1;
        out_.nodes[node].negated = negated;
        return node;
    }

    int32_t concatenation() {
        int32_t left = additive();
        while (!failed() && at_symbol("||")) {
            size_t offset = token_.offset;
            advance();
            int32_t right = additive();
            left = add(Op::concat, offset, {left, right});
        }
        return failed() ? -1 : left;
    }

    int32_t additive() {
        int32_t left = multiplicative();
        // Each result becomes the next left operand, so 10 - 4 - 3 is (10 - 4) - 3 = 3.
        while (!failed() && (at_symbol("+") || at_symbol("-"))) {
            Op op = at_symbol("+") ? Op::add : Op::subtract;
            size_t offset = token_.offset;
            advance();
            int32_t right = multiplicative();
            left = add(op, offset, {left, right});
        }
        return failed() ? -1 : left;
    }

    int32_t multiplicative() {
        int32_t left = unary();
        while (!failed() && (at_symbol("*") || at_symbol("/"))) {
            Op op = at_symbol("*") ? Op::multiply : Op::divide;
            size_t offset = token_.offset;
            advance();
            int32_t right = unary();
            left = add(op, offset, {left, right});
        }
        return failed() ? -1 : left;
    }

    // A sign binds looser than **, so -2**2 is -(2**2) = -4. A plus adds no node and hands its
    // operand on.
    int32_t unary() {
        DepthGuard guard(*this);
        if (depth_ > kMaxDepth) return fail("The expression is nested too deeply");
        if (at_symbol("-") || at_symbol("+")) {
            bool minus = at_symbol("-");
            size_t offset = token_.offset;
            advance();
            int32_t operand = unary();
            if (failed()) return -1;
            return minus ? add(Op::negate, offset, {operand}) : operand;
        }
        return power();
    }

    int32_t power() {
        int32_t base = primary();
        if (!failed() && at_symbol("**")) {
            size_t offset = token_.offset;
            advance();
            // The exponent is read by unary, which allows 2**-1 and makes ** group to the right:
            // 2**3**2 is 2**9 = 512.
            int32_t exponent = unary();
            if (failed()) return -1;
            return add(Op::power, offset, {base, exponent});
        }
        return failed() ? -1 : base;
    }

    int32_t primary() {
        size_t offset = token_.offset;
        switch (token_.kind) {
        case TokenKind::number:
        case TokenKind::date:
        case TokenKind::time:
        case TokenKind::datetime:
        case TokenKind::missing: {
            int32_t node = add(Op::number, offset);
            out_.nodes[node].number = token_.number;
            advance();
            return node;
        }
        case TokenKind::text: {
            int32_t node = add(Op::text, offset);
            // Copied before advance, because the lexer reuses the token's text buffer.
            out_.nodes[node].text = token_.text;
            advance();
            return node;
        }
        // A name literal becomes a variable without the test for reserved words, and it is not
        // tried as a function or array name.
        case TokenKind::name_literal: {
            int32_t node = add(Op::variable, offset);
            out_.nodes[node].text = token_.text;
            advance();
            return node;
        }
        case TokenKind::name:
            return name_or_call(offset);
        case TokenKind::symbol:
            if (at_symbol("(")) {
                advance();
                int32_t inner = or_expression();
                if (failed()) return -1;
                if (!at_symbol(")")) return fail("\")\" expected");
                advance();
                return inner;
            }
            return fail("An operand is expected");
        case TokenKind::end:
            return fail("The expression ends too soon");
        case TokenKind::error:
            return fail("Invalid text");
        }
        return fail("An operand is expected");
    }

    // The token after the name decides: [ or { makes an array element, ( a call, anything else a
    // variable. Operator words are refused first, so a AND AND b is reported at the second AND.
    int32_t name_or_call(size_t offset) {
        static constexpr std::string_view kReserved[] = {
            "AND", "OR", "NOT", "IN", "BETWEEN", "IS", "LIKE", "CONTAINS",
            "EQ",  "NE", "LT",  "LE", "GT",      "GE"};
        for (std::string_view word : kReserved)
            if (at_word(word)) return fail("An operand is expected");
        std::string name(token_.source);
        advance();
        if (at_symbol("[") || at_symbol("{")) return element(offset, std::move(name));
        if (!at_symbol("(")) {
            int32_t node = add(Op::variable, offset);
            out_.nodes[node].text = std::move(name);
            return node;
        }
        advance();
        std::vector<int32_t> operands;
        // f() gives a call without operands. Unlike in the IN list, commas are required between
        // arguments, and f(a,) is refused.
        while (!failed() && !at_symbol(")")) {
            operands.push_back(or_expression());
            if (failed()) return -1;
            if (at_symbol(",")) {
                advance();
                if (at_symbol(")")) return fail("An argument is expected");
            } else if (!at_symbol(")")) {
                return fail("\",\" or \")\" expected in the argument list");
            }
        }
        if (failed()) return -1;
        advance();
        int32_t node = add(Op::call, offset, std::move(operands));
        if (node < 0) return -1;
        out_.nodes[node].text = std::move(name);
        return node;
    }

    // name[index] or name{index}.
    int32_t element(size_t offset, std::string name) {
        // The closing sign is picked before the opening one is consumed, so a[1} is refused.
        const char *close = at_symbol("[") ? "]" : "}";
        advance();
        int32_t index = or_expression();
        if (failed()) return -1;
        if (!at_symbol(close)) return fail(*close == ']' ? "\"]\" expected" : "\"}\" expected");
        advance();
        int32_t node = add(Op::element, offset, {index});
        if (node < 0) return -1;
        out_.nodes[node].text = std::move(name);
        return node;
    }

    Lexer lexer_;
    Expression &out_;
    Token token_;
    ParseError error_;
    int depth_ = 0;
    std::vector<int> heights_;
};

}  // namespace

ParseError parse_expression(std::string_view text, Expression &out) {
    Parser parser(text, out);
    return parser.run();
}

}  // namespace qor::expr
