// The tokens of one statement: names, numbers, quoted strings (a doubled
// quote inside stands for one), and symbols.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::lang {

enum class TokenType {
    name,      // abc
    compound,  // a.b
    catname,   // a.b.c
    format,    // best12. or $char8.
    quoted,    // 'text' or "text"; `text` holds the content
    date,      // '01jan2020'd
    time,      // '10:00't
    datetime,  // '01jan2020:10:00'dt
    vliteral,  // 'a name'n
    integer,
    number,
    missing,  // . or .A to .Z or ._
    symbol    // = ( ) , and the like; two-character operators are one symbol
};

struct Token {
    TokenType type;
    std::string text;
    size_t offset;  // in the statement text
};

// Splits a statement (without its ";") into tokens; false and `error` for a
// quoted string that does not end.
bool tokenize(std::string_view text, std::vector<Token> &out, std::string &error);

// The first word of a statement, upper-cased (empty when it does not start with a name).
std::string first_word(std::string_view text, size_t *end = nullptr);

}  // namespace qor::lang
