/*
 * Reads one data set option from the scanner and stores its value in the request's options. The
 * parser looks the option name up in a table of handlers, checks for "=", and lets the handler
 * read the value by peeking ahead with at_, an offset from the option name. The scanner itself
 * moves only on failure, when it is put on the offending token and the pending message is set.
 * Handlers build their value aside and store it once it is complete, so a failed option leaves an
 * earlier value as it was.
 */
#include "data/option_parser.h"

#include <charconv>
#include <functional>

#include "data/names.h"
#include "data/open_options.h"
#include "data/pending_message.h"
#include "expr/parser.h"
#include "qorhost/parse.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

using Tok = const qor_token &;

std::string_view text_of(Tok t) { return std::string_view(t.text, t.length); }
bool is_symbol(Tok t, std::string_view s) { return t.type == QOR_SCAN_SPECIAL && text_of(t) == s; }
bool is_name(Tok t) { return t.type == QOR_TOKEN_NAME; }
// The ";" test matters in scan modes that let a reader see it; in normal mode the scanner already
// shows it as the end token.
bool ends_options(Tok t) {
    return t.type == QOR_SCAN_END || is_symbol(t, ")") || is_symbol(t, ";");
}

// Parses a single option: run() is called once, with the scanner standing on the option name, and
// at_ is not reset for a second one. The scanner and the options are references, so both must
// outlive the parser.
class OptionParser {
public:
    OptionParser(qor_scanner &s, qor_open_options &o) : s_(s), o_(o) {}

    qor_status run(int32_t &skip) {
        Tok name = peek(0);
        if (!is_name(name)) return fail(QOR_ERR_DS_OPTION_UNKNOWN, 0);
        std::string option = upper(text_of(name));
        using Handler = qor_status (OptionParser::*)();
        struct Entry {
            const char *name;
            Handler handler;
        };
        static const Entry kOptions[] = {
            {"WHERE", &OptionParser::where},       {"KEEP", &OptionParser::keep},
            {"DROP", &OptionParser::drop},         {"RENAME", &OptionParser::rename},
            {"OBS", &OptionParser::obs},           {"FIRSTOBS", &OptionParser::firstobs},
            {"LABEL", &OptionParser::label},       {"TYPE", &OptionParser::type},
            {"SORTEDBY", &OptionParser::sortedby}, {"READ", &OptionParser::read_pw},
            {"WRITE", &OptionParser::write_pw},    {"ALTER", &OptionParser::alter_pw},
            {"PW", &OptionParser::all_pw}};
        const Entry *found = nullptr;
        for (const Entry &e : kOptions)
            if (option == e.name) found = &e;
        if (!found) return fail(QOR_ERR_DS_OPTION_UNKNOWN, 0);
        if (!is_symbol(peek(1), "=")) return fail(QOR_ERR_DS_OPTION_VALUE, 1);
        // The name is at 0 and "=" at 1, so each handler starts with at_ on the first token of the
        // value and must leave it just past the last.
        at_ = 2;
        qor_status status = (this->*found->handler)();
        if (status != QOR_OK) return status;
        // The offset of the first token after the option: for OBS=5 the value is at 2 and skip
        // becomes 3.
        skip = static_cast<int32_t>(at_);
        return QOR_OK;
    }

private:
    Tok peek(ptrdiff_t ahead) const { return scanner_peek(s_, ahead); }

    // Moving the scanner shifts what every offset means, so a caller must return at once and not
    // peek again. The token is read after the move, which is what puts the offending text in the
    // message.
    qor_status fail(qor_status status, ptrdiff_t ahead) {
        scanner_move_to(s_, ahead);
        set_pending_message(status, text_of(scanner_current(s_)));
        return status;
    }

    // A list of variable names, in parentheses or up to the next option.
    qor_status name_list(std::vector<std::string> &out, bool sort_keys) {
        bool parenthesized = is_symbol(peek(at_), "(");
        if (parenthesized) ++at_;
        bool descending = false;
        for (;;) {
            Tok t = peek(at_);
            // Without parentheses a name followed by "=" starts the next option: in KEEP=a b OBS=5
            // the list stops before OBS. Inside parentheses only ")" ends the list, and an end of
            // input fails the name test below.
            if (parenthesized ? is_symbol(t, ")") : (ends_options(t) || is_symbol(peek(at_ + 1), "=")))
                break;
            if (!is_name(t) || !valid_variable_name(text_of(t)))
                return fail(QOR_ERR_DS_OPTION_VALUE, at_);
            std::string name(text_of(t));
            ++at_;
            // DESCENDING marks just the next name, so "DESCENDING x y" gives "-x" and "y". It also
            // means that a variable of that name cannot be listed as a sort key.
            if (sort_keys && same_name(name, "DESCENDING")) {
                descending = true;
                continue;
            }
            out.push_back(descending ? "-" + name : name);
            descending = false;
        }
        if (parenthesized) ++at_;
        // An empty list is accepted only as SORTEDBY=(). Otherwise the error is put on the last
        // token read, but never before the value: KEEP=() fails at 3, the ")", and KEEP= with
        // nothing after it fails at 2.
        if (out.empty() && !(sort_keys && parenthesized)) return fail(QOR_ERR_DS_OPTION_VALUE, at_ - 1 > 2 ? at_ - 1 : 2);
        return QOR_OK;
    }

    // Takes the clause as source text, from just after the opening parenthesis to just before its
    // match, so spacing and quoting are kept as typed.
    qor_status where() {
        if (!is_symbol(peek(at_), "(")) return fail(QOR_ERR_DS_OPTION_VALUE, at_);
        ptrdiff_t open = at_;
        int depth = 0;
        // Counts tokens, not characters, so a parenthesis inside quoted text does not disturb the
        // depth. For (a in (1,2)) the depth goes 1, 2, 1, 0. A clause that is never closed is
        // reported at its opening parenthesis.
        for (;; ++at_) {
            Tok t = peek(at_);
            if (t.type == QOR_SCAN_END) return fail(QOR_ERR_DS_OPTION_VALUE, open);
            if (t.type == 0) return fail(QOR_ERR_DS_OPTION_VALUE, at_);
            if (is_symbol(t, "(")) ++depth;
            if (is_symbol(t, ")") && --depth == 0) break;
        }
        size_t begin = peek(open).offset + 1;
        size_t end = peek(at_).offset;
        std::string clause = s_.text.substr(begin, end - begin);
        expr::Expression parsed;
        // Parsed here only to report a syntax error while the scanner can still point at it; the
        // result is dropped and the text is what gets stored.
        expr::ParseError error = expr::parse_expression(clause, parsed);
        if (error.status) {
            // The offending token: the first one at or after the error.
            ptrdiff_t bad = open + 1;
            while (bad < at_ && peek(bad).offset < begin + error.offset) ++bad;
            // error.offset counts from the start of the clause, so adding begin turns it into a
            // position in the scanner's text. With no token at or after that position, the closing
            // parenthesis is blamed.
            return fail(QOR_ERR_DS_OPTION_VALUE, bad);
        }
        ++at_;
        o_.where = std::move(clause);
        return QOR_OK;
    }

    qor_status keep() {
        std::vector<std::string> names;
        qor_status status = name_list(names, false);
        if (status == QOR_OK) o_.keep = std::move(names);
        return status;
    }

    qor_status drop() {
        std::vector<std::string> names;
        qor_status status = name_list(names, false);
        if (status == QOR_OK) o_.drop = std::move(names);
        return status;
    }

    qor_status sortedby() {
        std::vector<std::string> names;
        // Stores a list that is present but empty, which differs from an option that was not
        // given.
        if (is_name(peek(at_)) && same_name(text_of(peek(at_)), "_NULL_")) {
            ++at_;
            o_.sortedby = std::move(names);
            return QOR_OK;
        }
        qor_status status = name_list(names, true);
        if (status == QOR_OK) o_.sortedby = std::move(names);
        return status;
    }

    qor_status rename() {
        if (!is_symbol(peek(at_), "(")) return fail(QOR_ERR_DS_OPTION_VALUE, at_);
        ++at_;
        std::vector<std::pair<std::string, std::string>> pairs;
        // Each round takes three tokens, old name, "=" and new name, so (a=b c=d) gives two pairs.
        // The end of input is not a name, so a missing ")" fails instead of looping.
        while (!is_symbol(peek(at_), ")")) {
            Tok from = peek(at_), eq = peek(at_ + 1), to = peek(at_ + 2);
            if (!is_name(from) || !valid_variable_name(text_of(from))) return fail(QOR_ERR_DS_OPTION_VALUE, at_);
            if (!is_symbol(eq, "=")) return fail(QOR_ERR_DS_OPTION_VALUE, at_ + 1);
            if (!is_name(to) || !valid_variable_name(text_of(to))) return fail(QOR_ERR_DS_OPTION_VALUE, at_ + 2);
            pairs.emplace_back(std::string(text_of(from)), std::string(text_of(to)));
            at_ += 3;
        }
        if (pairs.empty()) return fail(QOR_ERR_DS_OPTION_VALUE, at_);
        ++at_;
        o_.rename = std::move(pairs);
        return QOR_OK;
    }

    // Reads a whole number of at least `minimum`, or MAX as INT64_MAX when allowed. A number too
    // large for 64 bits makes from_chars report an error and is refused, not cut.
    qor_status integer(int64_t minimum, bool allow_max, std::optional<int64_t> &out) {
        Tok t = peek(at_);
        if (allow_max && is_name(t) && same_name(text_of(t), "MAX")) {
            out = INT64_MAX;
            ++at_;
            return QOR_OK;
        }
        int64_t value = 0;
        std::string_view digits = text_of(t);
        auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (t.type != QOR_TOKEN_INTEGER || result.ec != std::errc() || value < minimum)
            return fail(QOR_ERR_DS_OPTION_VALUE, at_);
        out = value;
        ++at_;
        return QOR_OK;
    }

    // OBS=0 is valid, while FIRSTOBS starts at 1 and does not take MAX.
    qor_status obs() { return integer(0, true, o_.obs); }
    qor_status firstobs() { return integer(1, false, o_.firstobs); }

    // A name or quoted text of 1 to `max` bytes (0 allowed when `empty_ok`).
    qor_status word(size_t max, bool empty_ok, std::optional<std::string> &out) {
        Tok t = peek(at_);
        std::string value;
        // Quoted text comes from the lexer's value of the token, a bare name from its source; the
        // length limit applies to whichever was taken.
        if (t.type == QOR_TOKEN_QUOTED) value = scanner_peek_text(s_, at_);
        else if (is_name(t)) value.assign(text_of(t));
        else return fail(QOR_ERR_DS_OPTION_VALUE, at_);
        if (value.size() > max || (value.empty() && !empty_ok)) return fail(QOR_ERR_DS_OPTION_VALUE, at_);
        out = std::move(value);
        ++at_;
        return QOR_OK;
    }

    qor_status label() {
        // word() would also take a bare name, so the quotes are required here first.
        if (peek(at_).type != QOR_TOKEN_QUOTED) return fail(QOR_ERR_DS_OPTION_VALUE, at_);
        return word(QOR_LABEL_WIDTH, true, o_.label);
    }
    qor_status type() { return word(8, true, o_.type); }
    qor_status read_pw() { return word(64, false, o_.read_password); }
    qor_status write_pw() { return word(64, false, o_.write_password); }
    qor_status alter_pw() { return word(64, false, o_.alter_password); }
    // Sets all three passwords from one value. word() leaves its target alone on failure, so
    // either all three change or none does.
    qor_status all_pw() {
        qor_status status = word(64, false, o_.alter_password);
        if (status == QOR_OK) o_.read_password = o_.write_password = o_.alter_password;
        return status;
    }

    qor_scanner &s_;
    qor_open_options &o_;
    ptrdiff_t at_ = 0;
};

}  // namespace

qor_status parse_ds_option(qor_scanner &scanner, int32_t &skip, qor_open_request &request) {
    skip = 0;
    // Options are created on first use and then shared by later calls for the same request, so
    // they add up, and a repeated option replaces its earlier value. They stay with the request
    // even when parsing fails.
    if (!request.options) request.options = new qor_open_options();
    OptionParser parser(scanner, *request.options);
    return parser.run(skip);
}

}  // namespace qor::data
