// Tokens of the expression language and of data set options. The lexer
// only classifies text; it never interprets a name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qor::expr {

enum class TokenKind {
    name,        // letters, digits, underscores; starts with a letter or "_"
    number,      // 12, 1.5, 1e3, .5
    text,        // 'abc' or "abc"; doubled quotes stand for one
    date,        // '01jan2020'd
    time,        // '10:30't
    datetime,    // '01jan2020:10:30'dt
    name_literal,// 'any name'n
    missing,     // . ._ .A to .Z
    symbol,      // operators and punctuation
    end,
    error        // an unterminated quoted text, or a character the language does not know
};

struct Token {
    TokenKind kind = TokenKind::end;
    std::string_view source;  // the token as written
    size_t offset = 0;        // where it starts in the text
    double number = 0;        // numbers, dates, times, missing values
    std::string text;         // quoted texts and name literals, quotes resolved
};

class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    // Reads the next token into `out` (reusing its text buffer).
    void next(Token &out);
    size_t position() const { return pos_; }

private:
    void read_number(Token &out, size_t start);
    void read_quoted(Token &out, size_t start);
    void read_symbol(Token &out, size_t start);

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace qor::expr
