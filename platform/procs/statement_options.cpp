/*
 * Reads options of the form NAME or NAME=value out of statement text, in two ways.
 * read_statement_options tokenizes the text and returns a whole list, failing with a message at
 * the first thing it cannot read; statement_option_value scans the raw characters for one named
 * option and takes its value. The other public functions turn such values into a yes or no, a file
 * path or a delimiter. The bool result of these conversions says whether the value could be used,
 * so it must be tested before the output is.
 */
#include "procs/statement_options.h"

#include "data/names.h"
#include "kernel/names.h"
#include "kernel/references.h"
#include "lang/tokens.h"

namespace qor::procs {

namespace {

bool blank_char(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the value of NAME= starts in the statement; npos when NAME= is not
// there. Quoted text and parentheses are passed over.
size_t option_value_at(std::string_view statement, std::string_view name) {
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < statement.size(); ++i) {
        char c = statement[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        // A name counts only outside quotes and parentheses, at the start or after a blank. In
        // DATA=a(OUT=b) OUT=c the first OUT= lies at depth 1 and is passed over, so the result is
        // the position of c.
        if (depth != 0 || quote || (i > 0 && !blank_char(statement[i - 1]))) continue;
        if (!kernel::same_name(statement.substr(i, name.size()), name)) continue;
        // The next non-blank must be '=', so a search for OUT does not stop at OUTFILE=x, where an
        // F follows.
        size_t eq = statement.find_first_not_of(" \t\r\n", i + name.size());
        if (eq != std::string::npos && statement[eq] == '=') return eq + 1;
    }
    return std::string::npos;
}

// The name and its parenthesised options from `i`, up to the first blank
// outside them; empty when unbalanced or absent.
std::string option_text(std::string_view statement, size_t i) {
    std::string out;
    int depth = 0;
    char quote = 0;
    for (i = statement.find_first_not_of(" \t\r\n", i);
         i != std::string::npos && i < statement.size(); ++i) {
        char c = statement[i];
        if (quote) {
            if (c == quote) quote = 0;
            out += c;
            continue;
        }
        if (depth == 0 && c == ';') break;
        // From "a (keep=x y) b" this makes "a(keep=x y)": the blank before the parenthesis is
        // dropped, the one inside is kept because depth is 1 there, and the one before b ends the
        // value.
        if (depth == 0 && blank_char(c) && !out.empty()) {
            // A blank before "(" still belongs to the name's options.
            size_t next = statement.find_first_not_of(" \t\r\n", i);
            if (next == std::string::npos || statement[next] != '(') break;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        out += c;
    }
    if (depth != 0 || quote) out.clear();
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits make one byte: 0D gives 0 * 16 + 13 = 13. An odd number of digits is refused, and no
// digits give an empty text. At a bad digit, out keeps the bytes made so far.
bool from_hex(const std::string &hex, std::string &out) {
    out.clear();
    if (hex.size() % 2) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int a = hex_digit(hex[i]), b = hex_digit(hex[i + 1]);
        if (a < 0 || b < 0) return false;
        out += static_cast<char>(a * 16 + b);
    }
    return true;
}

}  // namespace

// skip counts leading tokens to pass over, not characters. When the result is false, out may still
// hold options read before the error.
bool read_statement_options(std::string_view text, size_t skip, std::vector<StatementOption> &out,
                            std::string &error) {
    out.clear();
    std::vector<lang::Token> t;
    if (!lang::tokenize(text, t, error)) return false;
    size_t i = skip;
    while (i < t.size()) {
        if (t[i].type != lang::TokenType::name) {
            error = "\"" + t[i].text + "\" is not an option";
            return false;
        }
        StatementOption o;
        o.name = data::upper(t[i].text);
        ++i;
        if (i < t.size() && t[i].type == lang::TokenType::symbol && t[i].text == "=") {
            ++i;
            if (i >= t.size()) {
                error = "the option " + o.name + " needs a value after '='";
                return false;
            }
            o.has_value = true;
            const lang::Token &v = t[i];
            if (v.type == lang::TokenType::quoted) {
                o.quoted = true;
                o.value = v.text;
                ++i;
                // 'hh'x: the bytes the digits give.
                if (i < t.size() && t[i].type == lang::TokenType::name &&
                    data::same_name(t[i].text, "x")) {
                    // Decoded from the token's text, not from o.value, since from_hex empties its
                    // output first.
                    if (!from_hex(v.text, o.value)) {
                        error = "the value of " + o.name + " is not hexadecimal";
                        return false;
                    }
                    ++i;
                }
            } else if (v.type == lang::TokenType::symbol) {
                error = "the option " + o.name + " needs a value after '='";
                return false;
            } else {
                // The value is cut from the original text by offsets, so the spacing stays as
                // written: out=a (keep=x y) gives the value "a (keep=x y)".
                size_t start = v.offset, end = v.offset + v.text.size();
                ++i;
                // Data set options in parentheses belong to the name.
                if (i < t.size() && t[i].type == lang::TokenType::symbol && t[i].text == "(") {
                    // The loop starts on the opening parenthesis, so depth is 1 after the first
                    // round and returns to 0 only at its partner; running out of tokens leaves it
                    // above 0.
                    int depth = 0;
                    for (; i < t.size(); ++i) {
                        if (t[i].type == lang::TokenType::symbol && t[i].text == "(") ++depth;
                        if (t[i].type == lang::TokenType::symbol && t[i].text == ")" &&
                            --depth == 0) {
                            end = t[i].offset + 1;
                            ++i;
                            break;
                        }
                    }
                    if (depth != 0) {
                        error = "the parentheses after " + o.name + "= do not close";
                        return false;
                    }
                }
                o.value = std::string(text.substr(start, end - start));
            }
        }
        out.push_back(std::move(o));
    }
    return true;
}

// The result says whether the value was recognised; out carries the answer. The assignments in the
// returns do both: out = true yields true, and !(out = false) yields true as well. For an unknown
// value out is left alone.
bool yes_no(const std::string &value, bool &out) {
    for (const char *yes : {"YES", "Y", "1", "TRUE"})
        if (data::same_name(value, yes)) return out = true;
    for (const char *no : {"NO", "N", "0", "FALSE"})
        if (data::same_name(value, no)) return !(out = false);
    return false;
}

bool file_option_path(const StatementOption &option, std::string &path, std::string &error) {
    if (option.quoted) {
        path = option.value;
        return true;
    }
    const kernel::FileRef *ref = kernel::find_fileref(option.value);
    if (!ref) {
        error = "The file reference " + data::upper(option.value) + " is not assigned.";
        return false;
    }
    path = ref->path;
    return true;
}

bool dbms_delimiter(const std::string &value, char &delimiter) {
    if (data::same_name(value, "CSV"))
        delimiter = ',';
    else if (data::same_name(value, "TAB"))
        delimiter = '\t';
    else if (data::same_name(value, "DLM"))
        delimiter = ' ';
    else
        return false;
    return true;
}

bool delimiter_value(const std::string &value, char &delimiter) {
    if (value.size() != 1 || value[0] == '"' || value[0] == '\n' || value[0] == '\r') return false;
    delimiter = value[0];
    return true;
}

// Returns true once NAME= is found, even if value ends up empty: option_text gives empty text for
// an absent or unbalanced value, so a caller that needs one must check value too.
bool statement_option_value(std::string_view statement, std::string_view name, std::string &value) {
    const size_t at = option_value_at(statement, name);
    if (at == std::string::npos) return false;
    value = option_text(statement, at);
    return true;
}

}  // namespace qor::procs
