// Statement forms of the host's statement language, as the compiler sees
// them: one statement's text classified into its form and its parts. The
// texts of expressions are kept as written; the compiler parses them once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::compiler {

enum class Form {
    assignment,   // target = expression (target may be name[index])
    if_then,      // IF condition THEN statement
    else_branch,  // ELSE statement
    do_block,     // DO;
    do_while,     // DO WHILE (condition);
    do_until,     // DO UNTIL (condition);
    do_iterative, // DO name = start TO stop [BY step];
    end_block,    // END;
    return_value, // RETURN [expression]
    empty,        // ;
    other,        // a keyword statement of the caller's own (LENGTH, ARRAY, OUTARGS ...)
    subsetting_if,  // IF condition (no THEN): the rest runs only when it holds
    sum,            // target + expression (an accumulating sum)
    select_block,   // SELECT [(expression)];
    when_branch,    // WHEN (value, ...) statement
    otherwise_branch,  // OTHERWISE [statement]
    leave_loop,     // LEAVE;
    continue_loop   // CONTINUE;
};

struct StatementForm {
    Form form = Form::empty;
    std::string keyword;  // upper case first word, for Form::other
    std::string target;   // assignment target; loop variable
    std::string first;    // expression: assigned value, condition, start, returned value,
                          // the SELECT expression, the WHEN values (comma separated)
    std::string second;   // stop of an iterative loop; the statement after THEN, ELSE,
                          // WHEN or OTHERWISE
    std::string third;    // step of an iterative loop (empty: 1)
    std::string rest;     // Form::other: the text after the keyword
};

// Classifies one statement (without its ";"). False with `error` set when
// the statement is malformed.
bool classify_statement(std::string_view text, StatementForm &out, std::string &error);

// Position of the word `word` (any case) outside quotes and parentheses,
// starting the search at `from`; npos when there is none.
size_t find_word(std::string_view text, std::string_view word, size_t from = 0);

// Splits `text` at the commas outside quotes and parentheses, each part trimmed.
std::vector<std::string> split_list(std::string_view text);

}  // namespace qor::compiler
