/*
 * Cuts the text of one statement into typed tokens in a single pass from left to right. `tokenize`
 * picks a branch by the first character at each position, and the order of the branches settles
 * the overlaps: a period is tried as the start of a number before it can be a missing value, and
 * what no branch claims becomes a symbol. `first_word` shares no state with it and can be called
 * on its own to learn the leading name.
 */
#include "lang/tokens.h"

#include "kernel/names.h"
#include "lang/macro_text.h"

namespace qor::lang {

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

}  // namespace

std::string first_word(std::string_view text, size_t *end) {
    size_t i = 0;
    while (i < text.size() && blank(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && is_name_char(static_cast<unsigned char>(text[i]))) ++i;
    if (end) *end = i;
    // The first test also guards the second: for empty or blank text `start` is the size, and
    // `text[start]` must not be read. `end` has been set by then, so the caller gets the stopping
    // place even with an empty result.
    if (start == i || !is_name_start(static_cast<unsigned char>(text[start]))) return {};
    return kernel::upper_name(text.substr(start, i - start));
}

bool tokenize(std::string_view s, std::vector<Token> &out, std::string &error) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (blank(c)) {
            ++i;
            continue;
        }
        size_t start = i;
        if (c == '\'' || c == '"') {
            std::string content;
            ++i;
            bool closed = false;
            while (i < s.size()) {
                if (s[i] == c) {
                    // Only the kind of quote that opened the string can be doubled or close it:
                    // 'it''s' gives it's, while a double quote inside single quotes is plain
                    // content.
                    if (i + 1 < s.size() && s[i + 1] == c) {
                        content += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                content += s[i++];
            }
            if (!closed) {
                error = "A quoted string is not terminated.";
                return false;
            }
            TokenType type = TokenType::quoted;
            // A literal suffix directly after the closing quote.
            size_t k = i;
            while (k < s.size() && is_name_char(static_cast<unsigned char>(s[k]))) ++k;
            std::string suffix = kernel::upper_name(s.substr(i, k - i));
            if (suffix == "D")
                type = TokenType::date;
            else if (suffix == "T")
                type = TokenType::time;
            else if (suffix == "DT")
                type = TokenType::datetime;
            else if (suffix == "N")
                type = TokenType::vliteral;
            // The suffix is consumed only when it is one of the four known ones. In 'a'x the x
            // stays in place and becomes a token of its own.
            if (type != TokenType::quoted) i = k;
            out.push_back({type, std::move(content), start});
            continue;
        }
        if (is_name_start(static_cast<unsigned char>(c)) || c == '$') {
            size_t parts = 1;
            ++i;
            while (i < s.size() && is_name_char(static_cast<unsigned char>(s[i]))) ++i;
            // A period joins names only when a name starts right after it; four or more parts are
            // still typed `catname`. A word starting with $ never joins, which leaves its period
            // for the format test below.
            while (i < s.size() && s[i] == '.' && i + 1 < s.size() &&
                   is_name_start(static_cast<unsigned char>(s[i + 1])) && c != '$') {
                ++i;
                while (i < s.size() && is_name_char(static_cast<unsigned char>(s[i]))) ++i;
                ++parts;
            }
            TokenType type = parts == 1   ? TokenType::name
                             : parts == 2 ? TokenType::compound
                                          : TokenType::catname;
            if (parts == 1 && i < s.size() && s[i] == '.') {  // a format: name. or name12.3
                ++i;
                while (i < s.size() && digit(s[i])) ++i;
                type = TokenType::format;
            }
            out.push_back({type, std::string(s.substr(start, i - start)), start});
            continue;
        }
        if (digit(c) || (c == '.' && i + 1 < s.size() && digit(s[i + 1]))) {
            bool real = false;
            while (i < s.size() && digit(s[i])) ++i;
            if (i < s.size() && s[i] == '.') {
                real = true;
                ++i;
                while (i < s.size() && digit(s[i])) ++i;
            }
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                size_t k = i + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
                // The exponent is taken only when a digit follows the e and its optional sign: 1e5
                // is one number, but 1e gives the integer 1 and then the name e.
                if (k < s.size() && digit(s[k])) {
                    real = true;
                    i = k;
                    while (i < s.size() && digit(s[i])) ++i;
                }
            }
            out.push_back({real ? TokenType::number : TokenType::integer,
                           std::string(s.substr(start, i - start)), start});
            continue;
        }
        if (c == '.') {
            ++i;
            // A letter or underscore belongs to the missing value only if no name character
            // follows: .A is one token, .AB is a lone period and then the name AB.
            if (i < s.size() &&
                (s[i] == '_' || (s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z')) &&
                (i + 1 >= s.size() || !is_name_char(static_cast<unsigned char>(s[i + 1]))))
                ++i;
            out.push_back({TokenType::missing, std::string(s.substr(start, i - start)), start});
            continue;
        }
        std::string_view two = s.substr(i, 2);
        if (two == "<=" || two == ">=" || two == "^=" || two == "~=" || two == "**" ||
            two == "||") {
            out.push_back({TokenType::symbol, std::string(two), start});
            i += 2;
            continue;
        }
        out.push_back({TokenType::symbol, std::string(1, c), start});
        ++i;
    }
    return true;
}

}  // namespace qor::lang
