/*
 * Turns the statements of a procedure step into token lists that a procedure can parse by index,
 * and writes errors that name the line. A procedure first calls read_procedure_statement for its
 * own statement, then read_step_statements for the rest, which it pulls from the runner of the
 * current step. The parsing helpers share one convention: they take a token index, and those that
 * consume input move it forward. Errors go to the log of the current language, so all of this
 * needs a current language to be set.
 */
#include "procs/step_statements.h"

#include "data/names.h"
#include "kernel/names.h"
#include "lang/language.h"
#include "lang/runner.h"
#include "lang/step_context.h"

namespace qor::procs {

namespace {

// Needs `text` and `line` filled in beforehand, because a tokenizer error is reported under that
// line. On failure `keyword` is left as it was.
bool tokenized(StepStatement &s) {
    std::string error;
    if (!lang::tokenize(s.text, s.tokens, error)) {
        statement_error(s.line, error);
        return false;
    }
    s.keyword = lang::first_word(s.text);
    return true;
}

kernel::Log &log() {
    return lang::Language::current().host().log();
}

}  // namespace

void statement_error(int line, const std::string &message) {
    log().error("Line " + std::to_string(line) + ": " + message);
}

bool read_procedure_statement(const lang::ProcedureCall &call, StepStatement &out) {
    out.text = call.statement;
    out.line = call.line;
    if (!tokenized(out)) return false;
    // For `PROC SORT DATA=a` the name is found at token 1, so skip becomes 2 and the tokens left
    // start at DATA.
    size_t skip = 0;
    while (skip < out.tokens.size() && !is_word(out.tokens, skip, call.name.c_str())) ++skip;
    // When the name is not among the tokens, a leading PROC still counts as two words; the clamp
    // below covers a statement of PROC alone, where erasing two tokens would run past the end.
    if (skip < out.tokens.size())
        ++skip;
    else
        skip = is_word(out.tokens, 0, "PROC") ? 2 : 0;
    if (skip > out.tokens.size()) skip = out.tokens.size();
    out.tokens.erase(out.tokens.begin(), out.tokens.begin() + static_cast<ptrdiff_t>(skip));
    out.keyword = call.name;
    return true;
}

bool read_step_statements(std::vector<StepStatement> &out) {
    lang::StepContext *step = lang::Language::current().current_step();
    // Without a step or a runner there is nothing to read, which counts as success with `out`
    // unchanged.
    if (!step || !step->runner) return true;
    lang::Statement s;
    // The procedure statement itself was read by the caller.
    if (!step->first_taken) step->runner->next_step_statement(*step, s);
    bool ok = true;
    while (step->runner->next_step_statement(*step, s)) {
        StepStatement statement;
        statement.text = std::move(s.text);
        statement.line = s.line;
        if (!tokenized(statement)) {
            // The loop goes on after a bad statement, so one run reports every statement that
            // fails.
            ok = false;
            continue;
        }
        // Dropping statements without tokens lets unknown_statement use tokens[0] when the keyword
        // is empty.
        if (statement.tokens.empty()) continue;
        out.push_back(std::move(statement));
    }
    return ok;
}

// The range test comes first, so callers may probe an index past the last token and get false.
bool is_word(const std::vector<lang::Token> &tokens, size_t i, const char *word) {
    return i < tokens.size() && tokens[i].type == lang::TokenType::name &&
           data::same_name(tokens[i].text, word);
}

bool is_symbol(const std::vector<lang::Token> &tokens, size_t i, const char *symbol) {
    return i < tokens.size() && tokens[i].type == lang::TokenType::symbol &&
           tokens[i].text == symbol;
}

std::string data_set_at(const StepStatement &s, size_t &i, const char *option) {
    const auto &t = s.tokens;
    if (i >= t.size() ||
        (t[i].type != lang::TokenType::name && t[i].type != lang::TokenType::compound)) {
        statement_error(s.line, std::string(option) + "= names no data set.");
        return {};
    }
    std::string text = t[i].text;
    ++i;
    if (is_symbol(t, i, "(")) {
        const size_t start = t[i].offset;
        // Depth counts nested parentheses, as in `a(where=(x=1))`, so only the one that closes the
        // first ends the loop.
        int depth = 0;
        for (; i < t.size(); ++i) {
            if (is_symbol(t, i, "(")) ++depth;
            if (is_symbol(t, i, ")") && --depth == 0) break;
        }
        if (i >= t.size()) {
            statement_error(s.line, "The options of " + text + " have no closing parenthesis.");
            return {};
        }
        // The options are cut from the raw text, which keeps their quotes and spacing. In
        // `DATA=a(keep=x)` the parentheses are at offsets 6 and 13, giving 13 + 1 - 6 = 8
        // characters. Blanks between the name and the parenthesis are lost.
        text += s.text.substr(start, t[i].offset + 1 - start);
        ++i;
    }
    return text;
}

// Names are appended to `out`, and those before an invalid one stay there when this returns false.
// No name at `i` is a success that adds nothing.
bool variable_names_at(const StepStatement &s, size_t &i, std::vector<std::string> &out) {
    for (; i < s.tokens.size() && s.tokens[i].type == lang::TokenType::name; ++i) {
        if (!data::valid_variable_name(s.tokens[i].text)) {
            statement_error(s.line,
                            "The name " + s.tokens[i].text + " is not a valid variable name.");
            return false;
        }
        out.push_back(s.tokens[i].text);
    }
    return true;
}

void unknown_option(const StepStatement &s, size_t i, const std::string &where) {
    const std::string word = i < s.tokens.size() ? s.tokens[i].text : std::string("(end)");
    statement_error(s.line, "The option " + kernel::upper_name(word) + " is not valid in the " +
                                where + " statement.");
}

}  // namespace qor::procs

namespace qor::procs {

void report_status(qor_status status) {
    lang::Language::current().host().kernel().log->return_code(nullptr, status);
}

void unknown_statement(const StepStatement &s, const std::string &procedure) {
    statement_error(s.line, "Statement " + (s.keyword.empty() ? s.tokens[0].text : s.keyword) +
                                " is not valid in the " + procedure + " procedure.");
}

// In `SIZE=64M` the word covers offsets 5 to 7 and end is 8, so every token that starts before 8
// is passed, however the word was split.
std::string raw_word_at(const StepStatement &s, size_t &i) {
    if (i >= s.tokens.size()) return {};
    const size_t start = s.tokens[i].offset;
    size_t end = start;
    while (end < s.text.size() && s.text[end] != ' ' && s.text[end] != '\t' && s.text[end] != '/' &&
           s.text[end] != '\n')
        ++end;
    while (i < s.tokens.size() && s.tokens[i].offset < end) ++i;
    return s.text.substr(start, end - start);
}

std::string member_of(const std::string &data_set) {
    std::string name = data_set.substr(0, data_set.find('('));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

}  // namespace qor::procs
