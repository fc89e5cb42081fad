/*
 * Checks the statements of a step against a procedure's grammar with a table-driven predictive
 * parser and an explicit symbol stack. Each statement becomes a list of items closed by an end
 * marker; nonterminals are replaced by the production predicted from the next item, terminals
 * consume an item, and negative symbols perform semantic actions. Actions fill the step's
 * statement record at once, but events are only collected, and the procedure's callback receives
 * them after the whole statement has parsed. The first error ends the parse and skips the rest of
 * the step, so the runner can carry on behind it.
 */
#include "lang/statement_parser.h"

#include <string>
#include <vector>

#include "kernel/names.h"
#include "lang/grammar.h"
#include "lang/grammar_cache.h"
#include "lang/language.h"
#include "lang/runner.h"
#include "lang/step_context.h"
#include "lang/tokens.h"
#include "qorhost/status.h"

namespace qor::lang {

namespace {

// Token classes of the host, by token type.
int class_of(const Token &t) {
    // A symbol has no class of its own: it can match only as a keyword of the grammar, and
    // otherwise keeps terminal 0, for which predict finds no production.
    switch (t.type) {
        case TokenType::name:
            return QOR_TOKEN_NAME;
        case TokenType::compound:
            return QOR_TOKEN_COMPOUND;
        case TokenType::catname:
            return QOR_TOKEN_CATNAME;
        case TokenType::format:
            return QOR_TOKEN_FORMAT;
        case TokenType::quoted:
            return QOR_TOKEN_QUOTED;
        case TokenType::date:
            return QOR_TOKEN_DATE;
        case TokenType::time:
            return QOR_TOKEN_TIME;
        case TokenType::datetime:
            return QOR_TOKEN_DATETIME;
        case TokenType::vliteral:
            return QOR_TOKEN_VLITERAL;
        case TokenType::integer:
            return QOR_TOKEN_INTEGER;
        case TokenType::number:
            return QOR_TOKEN_NUMBER;
        case TokenType::missing:
            return QOR_TOKEN_MISSING;
        case TokenType::symbol:
            return 0;
    }
    return 0;
}

const char *operation_name(uint32_t op) {
    switch (op) {
        case QOR_ACTION_SET_FLAG:
            return "SET_FLAG";
        case QOR_ACTION_TAKE_TEXT:
            return "TAKE_TEXT";
        case QOR_ACTION_EVENT:
            return "EVENT";
        case QOR_ACTION_BEGIN:
            return "BEGIN";
        case QOR_ACTION_END:
            return "END";
        default:
            return "NONE";
    }
}

// One object serves all statements of a parse: parse resets the items and the position, while
// flags and texts in the step's record carry over from one statement to the next.
class StatementParse {
  public:
    StatementParse(const Grammar &g, StepContext &step, uint32_t trace, kernel::Log &log)
        : g_(g), step_(step), trace_(trace), log_(log) {}

    // Parses one statement; false after a syntax error (reported).
    bool parse(const Statement &s, std::vector<int> &events) {
        std::vector<Token> tokens;
        std::string error;
        if (!tokenize(s.text, tokens, error)) return report(s, error);
        input_.clear();
        for (const Token &t : tokens) {
            // The keyword lookup comes first and ignores case. The ordinary class is stored beside
            // it, so that a word which is a keyword somewhere in the grammar can still serve as a
            // name elsewhere.
            int terminal = 0;
            if (t.type == TokenType::name || t.type == TokenType::symbol)
                terminal = g_.keyword(kernel::upper_name(t.text));
            if (!terminal) terminal = class_of(t);
            input_.push_back({terminal, t.text, static_cast<int>(class_of(t))});
        }
        // The end marker guarantees that input_[at_] exists as long as the loop runs, even for an
        // empty statement.
        input_.push_back({QOR_TOKEN_END, ";", 0});
        at_ = 0;
        std::vector<int> stack{g_.start()};
        while (!stack.empty()) {
            int symbol = stack.back();
            stack.pop_back();
            // An action consumes nothing: it runs when it reaches the top of the stack, with at_
            // on the first item not yet matched.
            if (symbol < 0) {
                act(-symbol, events);
                continue;
            }
            Item &next = input_[at_];
            if (g_.is_terminal(symbol)) {
                if (!matches(symbol, next)) return syntax_error(s, {symbol});
                if (trace_ & QOR_TRACE_SYNTAX)
                    log_.plain("SYN: line " + std::to_string(s.line) + ": " +
                               g_.terminal_name(symbol) + " matched by '" + next.text + "'");
                ++at_;
                // With the end marker matched there is no next item to look at. Symbols still on
                // the stack, actions included, are dropped.
                if (at_ >= input_.size()) break;
                continue;
            }
            int p = predict(symbol, next);
            if (p < 0) return syntax_error(s, g_.expected(symbol));
            if (trace_ & QOR_TRACE_SYNTAX)
                log_.plain("SYN: nonterminal " + std::to_string(symbol) + " takes production " +
                           std::to_string(p) + " on '" + next.text + "'");
            size_t n;
            const int16_t *rhs = g_.rhs(p, n);
            // Pushed from right to left so that the leftmost symbol is on top. A right side of A,
            // -3, B is pushed as B, -3, A: A is handled first, then action 3 runs, then B follows.
            for (size_t i = n; i-- > 0;) stack.push_back(rhs[i]);
        }
        // The stack ran empty before the input did. The grammar has to consume the end marker
        // itself; if it does not, even a complete statement ends here with an unexpected ';'.
        if (at_ < input_.size()) {
            Item &rest = input_[at_];
            return report(s, "Unexpected '" + rest.text + "' after the end of the statement.");
        }
        return true;
    }

  private:
    struct Item {
        // What the item currently counts as; predict may change it from a keyword to a name, or
        // from an integer to a number.
        int terminal;
        std::string text;
        int token_class;  // the class it would have as an ordinary token
    };

    // A keyword stands for a name, and an integer for a number, where the
    // grammar wants one and not the other.
    bool matches(int terminal, const Item &item) const {
        if (item.terminal == terminal) return true;
        if (terminal == QOR_TOKEN_NAME && item.token_class == QOR_TOKEN_NAME) return true;
        if (terminal == QOR_TOKEN_NUMBER && item.terminal == QOR_TOKEN_INTEGER) return true;
        return false;
    }

    // The exact terminal is tried first, so a keyword production wins over one that starts with a
    // name. If only the name production exists, the item is rewritten to a name for good, and
    // nonterminals expanded later see it as one too. An integer falls back to a number in the same
    // way. The item changes only when the fallback succeeds; -1 means that no production fits.
    int predict(int nonterminal, Item &item) const {
        int p = item.terminal ? g_.predict(nonterminal, item.terminal) : -1;
        if (p < 0 && item.token_class == QOR_TOKEN_NAME && item.terminal != QOR_TOKEN_NAME) {
            p = g_.predict(nonterminal, QOR_TOKEN_NAME);
            if (p >= 0) item.terminal = QOR_TOKEN_NAME;
        }
        if (p < 0 && item.terminal == QOR_TOKEN_INTEGER) {
            p = g_.predict(nonterminal, QOR_TOKEN_NUMBER);
            if (p >= 0) item.terminal = QOR_TOKEN_NUMBER;
        }
        return p;
    }

    void act(int number, std::vector<int> &events) {
        const qor_parse_descriptor &d = g_.descriptor();
        const qor_parse_action *action = nullptr;
        // There is no early exit, so if a number is listed twice the last entry counts. A number
        // that is not listed acts as QOR_ACTION_NONE and changes nothing.
        for (uint32_t i = 0; d.actions && i < d.action_count; ++i)
            if (d.actions[i].number == number) action = &d.actions[i];
        uint32_t op = action ? action->operation : uint32_t{QOR_ACTION_NONE};
        uint32_t arg = action ? action->argument : 0;
        if (trace_ & QOR_TRACE_SEMANTIC)
            log_.plain("SEM: action " + std::to_string(number) + " " + operation_name(op) + " " +
                       std::to_string(arg));
        qor_statement_record &r = step_.record;
        switch (op) {
            case QOR_ACTION_SET_FLAG:
                r.flags |= arg;
                break;
            case QOR_ACTION_TAKE_TEXT:
                // Takes the text of the item about to be matched, so the action has to stand
                // before its terminal: in the right side -2, NAME, action 2 takes the name. At the
                // end of the statement the slot keeps its earlier value.
                if (arg < QOR_STATEMENT_TEXTS && at_ < input_.size() &&
                    input_[at_].terminal != QOR_TOKEN_END) {
                    const std::string &t = input_[at_].text;
                    // The record needs a copy that outlives input_, which the next statement
                    // clears. Appending to the deque behind keep leaves earlier strings in place,
                    // so older pointers stay valid.
                    r.texts[arg].text = step_.keep(t);
                    r.texts[arg].length = t.size();
                }
                break;
            case QOR_ACTION_EVENT:
                // Deferred, so a statement that fails further on raises no callback at all.
                events.push_back(static_cast<int>(arg));
                break;
            default:
                break;
        }
    }

    bool report(const Statement &s, const std::string &message) {
        log_.error("Line " + std::to_string(s.line) + ": " + message);
        return false;
    }

    bool syntax_error(const Statement &s, const std::vector<int> &expected) {
        const Item &found = input_[at_];
        std::string what =
            found.terminal == QOR_TOKEN_END ? "the end of the statement" : "'" + found.text + "'";
        std::string list;
        for (size_t i = 0; i < expected.size(); ++i) {
            // Separators depend on the position: three terminals read "A, B or C", two read "A or
            // B".
            if (i) list += i + 1 == expected.size() ? " or " : ", ";
            list += g_.terminal_name(expected[i]);
        }
        return report(s, "Syntax error in the " + step_.procedure + " statement at " + what +
                             (list.empty() ? std::string(".") : ": expected " + list + "."));
    }

    const Grammar &g_;
    StepContext &step_;
    uint32_t trace_;
    kernel::Log &log_;
    std::vector<Item> input_;
    size_t at_ = 0;
};

}  // namespace

qor_status parse_step_statements(StepContext &step, qor_parse_descriptor &descriptor,
                                 qor_parse_block &block, uint32_t trace) {
    Language &language = Language::current();
    kernel::Log &log = language.host().log();
    std::string error;
    std::shared_ptr<const Grammar> grammar = cached_grammar(descriptor, error);
    if (!grammar) {
        log.error("The statement grammar of procedure " + step.procedure +
                  " cannot be used: " + error + ".");
        block.status = kSyntaxErrorCode;
        step.runner->skip_rest_of_step(step);
        return QOR_ERR_BAD_GRAMMAR;
    }
    const Grammar &g = *grammar;
    // Shares ownership with the step, so the grammar lives as long as the step context even if the
    // cache lets go of it.
    step.grammars.push_back(grammar);
    if (!step.record_used) {
        step.record_used = true;
        // std::string::copy adds no terminator and returns at most 32, so the null goes to index
        // 32 at the latest.
        size_t n = step.procedure.copy(step.record.procedure_name, 32);
        step.record.procedure_name[n] = '\0';
    }
    block.statement = &step.record;
    StatementParse parse(g, step, trace, log);
    Statement s;
    while (step.runner->next_step_statement(step, s)) {
        std::vector<int> events;
        if (!parse.parse(s, events)) {
            block.status = kSyntaxErrorCode;
            // The block has to be consumed before skip_rest_of_step, which would otherwise take
            // its raw lines for statements of this step.
            if (first_word(s.text) == "SUBMIT") {  // its code block is not read as statements
                std::string ignored;
                step.runner->read_block(ignored);
            }
            step.runner->skip_rest_of_step(step);
            return QOR_ERR_SYNTAX;
        }
        // Counted before the callbacks, so a callback sees a count that includes its own
        // statement.
        ++step.record.statements;
        for (int event : events) {
            // Tested for each event, so a callback that sets ignore_callback also silences the
            // remaining events of the same statement.
            if (!block.callback || block.ignore_callback) continue;
            step.in_callback = true;
            // Cleared before each call, so that the test below reports a failure of this callback
            // and not of an earlier one.
            language.clear_block_failure();
            block.callback(&block, event);
            step.in_callback = false;
            if (language.block_failed()) {
                block.status = kSyntaxErrorCode;
                step.runner->skip_rest_of_step(step);
                return QOR_ERR_BLOCK_NOT_ENDED;
            }
        }
    }
    return QOR_OK;
}

}  // namespace qor::lang
