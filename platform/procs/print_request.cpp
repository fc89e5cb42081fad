/*
 * Reads the statements of a PRINT step into a PrintRequest, checking their form but not whether
 * the variables exist. read_print_request gives the PROC statement to a Reader and then feeds it
 * the step's other statements one at a time; each is split into tokens and handled according to
 * its first word. An error is logged and remembered, and reading goes on with the next statement,
 * so one run can report several mistakes. The request is meant for use only when the final result
 * is true.
 */
#include "procs/print_request.h"

#include <cctype>

#include "kernel/names.h"
#include "lang/language.h"
#include "lang/runner.h"
#include "lang/step_context.h"
#include "lang/tokens.h"

namespace qor::procs {

namespace {

using lang::Token;
using lang::TokenType;

bool is_symbol(const Token &t, const char *text) {
    return t.type == TokenType::symbol && t.text == text;
}

// Only name tokens qualify, so a quoted string that spells a keyword is not taken for one.
bool is_word(const Token &t, const char *word) {
    return t.type == TokenType::name && kernel::same_name(t.text, word);
}

// x1-x3: the names x1, x2 and x3.
bool numbered_range(const std::string &from, const std::string &to, std::vector<std::string> &into) {
    // Splits a name into stem and trailing number: "ab12" gives "ab" and 12. A name without
    // trailing digits or made of digits alone is refused, and so are more than nine digits, which
    // keeps the number within a 32-bit long.
    auto split = [](const std::string &name, std::string &stem, long &number) {
        size_t digits = name.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
        if (digits == name.size() || digits == 0 || name.size() - digits > 9) return false;
        stem = name.substr(0, digits);
        number = std::stol(name.substr(digits));
        return true;
    };
    std::string stem_from, stem_to;
    long first = 0, last = 0;
    // Both ends need the same stem and must not run backwards. The limit on the span keeps a
    // mistyped number from producing a huge list. Names are added only after all checks pass, so a
    // refused range leaves the list as it was.
    if (!split(from, stem_from, first) || !split(to, stem_to, last) ||
        !kernel::same_name(stem_from, stem_to) || last < first || last - first > 100000)
        return false;
    for (long n = first; n <= last; ++n) into.push_back(stem_from + std::to_string(n));
    return true;
}

// Fills the request across several calls. ok_ starts true and is only ever cleared, so a later
// good statement does not hide an earlier error.
class Reader {
  public:
    explicit Reader(PrintRequest &request)
        : request_(request), macros_(lang::Language::current().macros()) {}

    bool ok() const { return ok_; }

    // Records the failure but does not stop the caller, which has to return by itself if the rest
    // of the statement makes no sense.
    void error(int line, const std::string &message) {
        macros_.error(line, message);
        ok_ = false;
    }

    // The PROC PRINT statement: "PROC PRINT options".
    void procedure(const std::string &text, int line) {
        request_.statement_line = line;
        std::vector<Token> t;
        if (!tokens(text, line, t)) return;
        size_t i = 0;
        if (i < t.size() && is_word(t[i], "PROC")) ++i;
        if (i < t.size() && is_word(t[i], "PRINT")) ++i;
        while (i < t.size()) {
            const Token &word = t[i];
            // DATA counts as an option only with "=" after it; alone, it falls through to the
            // message for unknown options. data_value moves i past the value, so the loop
            // continues without its own step.
            if (is_word(word, "DATA") && i + 1 < t.size() && is_symbol(t[i + 1], "=")) {
                i += 2;
                if (!data_value(text, t, i, line)) return;
                continue;
            }
            std::string name = kernel::upper_name(word.text);
            if (word.type == TokenType::name && name == "NOOBS")
                request_.no_obs = true;
            else if (word.type == TokenType::name && name == "LABEL")
                request_.labels = true;
            else if (word.type == TokenType::name && name == "N")
                request_.count = true;
            else if (word.type == TokenType::name && (name == "UNIFORM" || name == "U"))
                request_.uniform = true;
            else if (word.type == TokenType::name && (name == "DOUBLE" || name == "D"))
                request_.double_spaced = true;
            else {
                // The "=" is repeated in the message when the user wrote one, so FOO=3 is reported
                // as "FOO=". The rest of the statement is then left unread, as what follows could
                // be the value of that option.
                bool valued = i + 1 < t.size() && is_symbol(t[i + 1], "=");
                error(line, "The option " + (word.type == TokenType::name ? name : word.text) +
                                (valued ? "=" : "") + " is not an option of the PRINT procedure.");
                return;
            }
            ++i;
        }
    }

    // One statement of the step.
    void statement(const lang::Statement &s) {
        std::vector<Token> t;
        // A statement without tokens is passed over silently; one that cannot be split has already
        // been reported by tokens.
        if (!tokens(s.text, s.line, t) || t.empty()) return;
        const std::string word = kernel::upper_name(t[0].text);
        if (t[0].type != TokenType::name) {
            error(s.line, "The statement '" + t[0].text + "' is not valid in the PRINT procedure.");
        } else if (word == "VAR") {
            // Repeated VAR, ID and SUM statements add to their lists, while the line kept for
            // later messages is that of the latest one.
            request_.var_line = s.line;
            names(t, s.line, word, request_.variables);
        } else if (word == "ID") {
            request_.id_line = s.line;
            names(t, s.line, word, request_.ids);
        } else if (word == "SUM") {
            request_.sum_line = s.line;
            names(t, s.line, word, request_.sums);
        } else if (word == "BY") {
            by(t, s.line);
        } else if (word == "WHERE") {
            where(s);
        } else if (word == "FORMAT") {
            formats(t, s.line);
        } else if (word == "LABEL") {
            labels(t, s.line);
        } else {
            error(s.line, "The statement " + word + " is not valid in the PRINT procedure.");
        }
    }

  private:
    bool tokens(const std::string &text, int line, std::vector<Token> &out) {
        std::string message;
        if (lang::tokenize(text, out, message)) return true;
        error(line, message);
        return false;
    }

    // DATA=name[(options)]: the text as written, up to the end of its options.
    bool data_value(const std::string &text, const std::vector<Token> &t, size_t &i, int line) {
        // On entry i stands on the token after "="; on success it is left just past the data set
        // name and its options.
        if (i >= t.size() || t[i].type == TokenType::symbol || t[i].type == TokenType::quoted) {
            error(line, "DATA= names no data set.");
            return false;
        }
        // A name that is not valid ("9x") is taken whole, so that opening it
        // says what is wrong with it.
        size_t start = t[i].offset, end = t[i].offset + t[i].text.size();
        // Only tokens that touch are joined: in "DATA=a N" the name ends at offset 6 and N starts
        // at 7, so N remains an option. A symbol also ends the name, which leaves "(" for the
        // options below.
        for (++i; i < t.size() && t[i].offset == end && t[i].type != TokenType::symbol; ++i)
            end = t[i].offset + t[i].text.size();
        if (i < t.size() && is_symbol(t[i], "(")) {
            // Counts nesting so that inner parentheses do not end the options: "(where=(x>1))"
            // goes through depths 1, 2, 1 and 0. If depth 0 is not reached, i runs to the end of
            // the tokens.
            int depth = 0;
            for (; i < t.size(); ++i) {
                if (is_symbol(t[i], "(")) ++depth;
                if (is_symbol(t[i], ")") && --depth == 0) break;
            }
            if (i == t.size()) {
                error(line, "The data set options of DATA= are not closed by ')'.");
                return false;
            }
            end = t[i].offset + 1;
            ++i;
        }
        // Cut from the source text rather than rebuilt from tokens, which preserves spacing and
        // quotes inside the options.
        request_.data_set = text.substr(start, end - start);
        return true;
    }

    void names(const std::vector<Token> &t, int line, const std::string &word,
               std::vector<std::string> &into) {
        if (t.size() == 1) error(line, "The " + word + " statement names no variable.");
        for (size_t i = 1; i < t.size(); ++i) {
            if (t[i].type != TokenType::name) {
                error(line, "The " + word + " statement takes variable names, not '" + t[i].text + "'.");
                return;
            }
            // A range takes three tokens: name, hyphen, name. The bound i + 2 makes sure all three
            // exist, and adding 2 here with the loop's own step moves past them.
            if (i + 2 < t.size() && is_symbol(t[i + 1], "-") && t[i + 2].type == TokenType::name) {
                if (!numbered_range(t[i].text, t[i + 2].text, into)) {
                    error(line, "The names " + t[i].text + "-" + t[i + 2].text + " in the " + word +
                                    " statement are not a numbered range such as x1-x3.");
                    return;
                }
                i += 2;
                continue;
            }
            into.push_back(t[i].text);
        }
    }

    void by(const std::vector<Token> &t, int line) {
        // Unlike VAR, a second BY statement is refused instead of extending the list.
        if (!request_.by.empty()) {
            error(line, "The PRINT procedure takes one BY statement.");
            return;
        }
        request_.by_line = line;
        bool descending = false;
        for (size_t i = 1; i < t.size(); ++i) {
            if (t[i].type != TokenType::name) {
                error(line, "The BY statement takes variable names, not '" + t[i].text + "'.");
                return;
            }
            // DESCENDING is a keyword only when something follows it; as the last word it is taken
            // as a variable's name.
            if (is_word(t[i], "DESCENDING") && i + 1 < t.size()) {
                descending = true;
                continue;
            }
            request_.by.push_back(t[i].text);
            // by and descending grow together, since the printing code uses one index for both.
            // The flag covers just the next name: "BY DESCENDING a b" stores true for a and false
            // for b.
            request_.descending.push_back(descending);
            descending = false;
        }
        if (request_.by.empty()) error(line, "The BY statement names no variable.");
    }

    void where(const lang::Statement &s) {
        size_t end = 0;
        lang::first_word(s.text, &end);
        // The condition is kept as raw text, because it is compiled later from its source form and
        // not from these tokens.
        std::string clause(s.text.substr(end));
        while (!clause.empty() && std::isspace(static_cast<unsigned char>(clause.back()))) clause.pop_back();
        size_t lead = clause.find_first_not_of(" \t\r\n");
        clause = lead == std::string::npos ? std::string() : clause.substr(lead);
        if (clause.empty()) {
            error(s.line, "The WHERE statement has no condition.");
            return;
        }
        // Several WHERE statements must all hold. The parentheses keep an OR inside one of them
        // from mixing with the next: "a=1 or b=2" and then "c=3" become "(a=1 or b=2) and (c=3)".
        request_.where = request_.where.empty() ? clause : "(" + request_.where + ") and (" + clause + ")";
        request_.where_line = s.line;
    }

    void formats(const std::vector<Token> &t, int line) {
        request_.format_line = line;
        // Names wait here until a format arrives, which then applies to all of them. "FORMAT a b
        // 8.2 c 5.1" gives 8.2 to a and b, and 5.1 to c.
        std::vector<std::string> pending;
        for (size_t i = 1; i < t.size(); ++i) {
            if (t[i].type == TokenType::name) {
                if (i + 2 < t.size() && is_symbol(t[i + 1], "-") && t[i + 2].type == TokenType::name) {
                    if (!numbered_range(t[i].text, t[i + 2].text, pending)) {
                        error(line, "The names " + t[i].text + "-" + t[i + 2].text +
                                        " in the FORMAT statement are not a numbered range such as x1-x3.");
                        return;
                    }
                    i += 2;
                    continue;
                }
                pending.push_back(t[i].text);
                continue;
            }
            PrintFormat f;
            // Number tokens are let through because 8.2 looks like a number; split_format then
            // refuses one without a dot, such as 8.
            if ((t[i].type != TokenType::format && t[i].type != TokenType::number) ||
                !split_format(t[i].text, f)) {
                error(line, "The FORMAT statement takes names and formats, not '" + t[i].text + "'.");
                return;
            }
            if (pending.empty()) {
                error(line, "The format " + kernel::upper_name(t[i].text) + " in the FORMAT statement follows no variable.");
                return;
            }
            // One PrintFormat is reused and copied for each name, with only the variable changing.
            // The names are moved out of pending, which is cleared afterwards so that the next
            // format starts a fresh group.
            for (std::string &name : pending) {
                f.variable = std::move(name);
                request_.formats.push_back(f);
            }
            pending.clear();
        }
        // Names left over at the end had no format after them; a statement of one token had
        // neither names nor formats.
        if (!pending.empty() || t.size() == 1)
            error(line, "The FORMAT statement gives no format for " +
                            (pending.empty() ? std::string("its variables") : kernel::upper_name(pending.front())) + ".");
    }

    void labels(const std::vector<Token> &t, int line) {
        request_.label_line = line;
        size_t i = 1;
        if (t.size() == 1) error(line, "The LABEL statement gives no label.");
        while (i < t.size()) {
            if (i + 2 >= t.size() + 0 || t[i].type != TokenType::name || !is_symbol(t[i + 1], "=") ||
                t[i + 2].type != TokenType::quoted) {
                error(line, "The LABEL statement takes name='label' pairs, not '" + t[i].text + "'.");
                return;
            }
            // Pairs are kept in the order written, so a later label for the same variable replaces
            // an earlier one when they are applied.
            request_.variable_labels.emplace_back(t[i].text, t[i + 2].text);
            i += 3;
        }
    }

    PrintRequest &request_;
    lang::MacroProcessor &macros_;
    bool ok_ = true;
};

}  // namespace

// Splits a format into name, width and decimals: "dollar10.2" gives DOLLAR, 10 and 2, and "8."
// gives an empty name and 8. The parts may be partly filled in when the result is false, so
// callers should discard them.
bool split_format(const std::string &text, PrintFormat &out) {
    size_t dot = text.rfind('.');
    if (dot == std::string::npos) return false;
    size_t digits = dot;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
    // At most five digits of width and two of decimals are accepted, so the conversions to int
    // below cannot overflow.
    if (dot - digits > 5 || text.size() - dot - 1 > 2) return false;
    out.name = kernel::upper_name(text.substr(0, digits));
    out.width = digits < dot ? std::stoi(text.substr(digits, dot - digits)) : 0;
    out.decimals = dot + 1 < text.size() ? std::stoi(text.substr(dot + 1)) : 0;
    for (size_t k = dot + 1; k < text.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
    // A name without a width is accepted, with 0 standing for no width given; having neither is
    // refused, which rules out a lone dot.
    return !(out.name.empty() && out.width == 0) && out.width <= 32767 && out.decimals <= 99;
}

// Statements are read even after an error in the PROC statement, so their mistakes are reported
// too. With false, out may be half filled.
bool read_print_request(const lang::ProcedureCall &call, PrintRequest &out) {
    Reader reader(out);
    reader.procedure(call.statement, call.line);
    lang::Language &language = lang::Language::current();
    lang::StepContext *step = language.current_step();
    // Without a current step or its runner there are no further statements to fetch, and the PROC
    // statement alone makes up the request.
    if (step && step->runner) {
        lang::Statement s;
        // The procedure statement itself was read above.
        if (!step->first_taken) step->runner->next_step_statement(*step, s);
        while (step->runner->next_step_statement(*step, s)) reader.statement(s);
    }
    return reader.ok();
}

}  // namespace qor::procs
