/*
 * Splits expression text into tokens, one for each call of next. The first character after any
 * white space picks the path: names and missing values are finished in next itself, while numbers,
 * quoted text and symbols go to their own readers. They all share pos_, which each leaves just
 * past the token, and out.source receives the stretch of input that was consumed. Bad input yields
 * an error token rather than stopping the scan.
 */
#include "expr/lexer.h"

#include <cctype>
#include <charconv>

#include "expr/dates.h"
#include "expr/missing.h"

namespace qor::expr {

namespace {

// The cast matters: the character functions are undefined for negative char values, which bytes
// above 127 can be.
bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

void Lexer::next(Token &out) {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    out.text.clear();
    out.number = 0;
    size_t start = pos_;
    out.offset = start;
    // pos_ stays at the end, so further calls keep returning the end token.
    if (pos_ >= text_.size()) {
        out.kind = TokenKind::end;
        out.source = text_.substr(text_.size());
        return;
    }
    char c = text_[pos_];
    if (is_name_start(c)) {
        while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
        out.kind = TokenKind::name;
    } else if (is_digit(c) || (c == '.' && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1]))) {
        read_number(out, start);
        return;
    } else if (c == '.') {
        ++pos_;
        out.kind = TokenKind::missing;
        out.number = ordinary_missing();
        // .A to .Z and ._ when the letter is not the start of a longer name.
        if (pos_ < text_.size() && is_name_start(text_[pos_]) &&
            (pos_ + 1 >= text_.size() || !is_name_char(text_[pos_ + 1]))) {
            out.number = special_missing(text_[pos_]);
            ++pos_;
        }
    } else if (c == '\'' || c == '"') {
        read_quoted(out, start);
        return;
    } else {
        read_symbol(out, start);
        return;
    }
    out.source = text_.substr(start, pos_ - start);
}

void Lexer::read_number(Token &out, size_t start) {
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        // Remembers where the e stands, since it belongs to the number only if digits follow. For
        // 1e+ the position returns to the e, which the check below then treats as a glued name, so
        // 1e becomes an error token and + is read next.
        size_t save = pos_++;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (pos_ < text_.size() && is_digit(text_[pos_])) {
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        } else {
            pos_ = save;
        }
    }
    out.source = text_.substr(start, pos_ - start);
    // A number glued to a name ("12abc") is not a number of this language.
    if (pos_ < text_.size() && is_name_char(text_[pos_])) {
        while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
        out.source = text_.substr(start, pos_ - start);
        out.kind = TokenKind::error;
        return;
    }
    auto result = std::from_chars(out.source.data(), out.source.data() + out.source.size(),
                                  out.number);
    // A literal outside the range of double, such as 1e999, also ends as an error.
    out.kind = result.ec == std::errc() ? TokenKind::number : TokenKind::error;
}

void Lexer::read_quoted(Token &out, size_t start) {
    char quote = text_[pos_++];
    for (;;) {
        // With no closing quote the rest of the input becomes one error token, and the next call
        // reports the end.
        if (pos_ >= text_.size()) {
            out.kind = TokenKind::error;
            out.source = text_.substr(start);
            return;
        }
        char c = text_[pos_++];
        if (c == quote) {
            // A doubled quote stands for one quote character in the text: 'it''s' yields it's.
            if (pos_ < text_.size() && text_[pos_] == quote) {
                out.text.push_back(quote);
                ++pos_;
                continue;
            }
            break;
        }
        out.text.push_back(c);
    }
    out.kind = TokenKind::text;
    // A suffix letter makes a date, time, date-time or name literal.
    size_t suffix = pos_;
    // The whole run of letters is compared, so in 'x'dt the d alone is not taken for a date
    // suffix. An unknown run is left unread: the token stays plain text and the letters start the
    // next token.
    while (suffix < text_.size() && std::isalpha(static_cast<unsigned char>(text_[suffix])))
        ++suffix;
    std::string_view tag = text_.substr(pos_, suffix - pos_);
    auto same = [&](std::string_view want) {
        if (tag.size() != want.size()) return false;
        for (size_t i = 0; i < tag.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(tag[i])) != want[i]) return false;
        return true;
    };
    if (!tag.empty()) {
        std::optional<double> value;
        if (same("d")) {
            out.kind = TokenKind::date;
            value = parse_date_text(out.text);
        } else if (same("t")) {
            out.kind = TokenKind::time;
            value = parse_time_text(out.text);
        } else if (same("dt")) {
            out.kind = TokenKind::datetime;
            value = parse_datetime_text(out.text);
        } else if (same("n")) {
            out.kind = TokenKind::name_literal;
            // A name literal has nothing to convert; the zero only keeps the test below from
            // turning it into an error.
            value = 0.0;
        }
        if (out.kind != TokenKind::text) {
            pos_ = suffix;
            // Text that does not parse, as in 'abc'd, is an error, with the suffix already
            // consumed.
            if (!value) out.kind = TokenKind::error;
            else out.number = *value;
        }
    }
    out.source = text_.substr(start, pos_ - start);
}

void Lexer::read_symbol(Token &out, size_t start) {
    static constexpr std::string_view kTwo[] = {"^=", "~=", "!=", "<=", ">=", "**", "||", "=:"};
    std::string_view rest = text_.substr(pos_);
    // Pairs are tried before single characters; otherwise <= would come out as < and =. With one
    // character left, substr returns just that one and no pair matches.
    for (std::string_view two : kTwo) {
        if (rest.substr(0, 2) == two) {
            pos_ += 2;
            out.kind = TokenKind::symbol;
            out.source = two;
            out.source = text_.substr(start, 2);
            return;
        }
    }
    static constexpr std::string_view kOne = "=<>+-*/(),^~!|&;:?[]{}";
    out.kind = kOne.find(text_[pos_]) != std::string_view::npos ? TokenKind::symbol
                                                                 : TokenKind::error;
    // Advances even for an unknown character, so a caller that continues after an error cannot get
    // stuck on it.
    ++pos_;
    out.source = text_.substr(start, 1);
}

}  // namespace qor::expr
