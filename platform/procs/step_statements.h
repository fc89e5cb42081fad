// What the summary and sorting procedures share in reading their step: the
// statements after the procedure statement, tokenized, each with its line;
// errors that name the line; and the pieces of a statement (NAME=value
// options, data set names with their options in parentheses, lists of
// variable names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lang/procedures.h"
#include "lang/tokens.h"
#include "qorhost/kernel.h"

namespace qor::procs {

struct StepStatement {
    std::string text;
    int line = 0;
    std::string keyword;  // upper case: the first word
    std::vector<lang::Token> tokens;
};

// Writes "Line N: message" as an error.
void statement_error(int line, const std::string &message);

// The procedure statement, tokenized, with the words up to and including
// the procedure's name left out of `tokens`. False after an error.
bool read_procedure_statement(const lang::ProcedureCall &call, StepStatement &out);

// Reads every remaining statement of the step. False when one could not be
// tokenized (its error written); the rest are still read.
bool read_step_statements(std::vector<StepStatement> &out);

// True when token `i` is the name `word` (ignoring case).
bool is_word(const std::vector<lang::Token> &tokens, size_t i, const char *word);
bool is_symbol(const std::vector<lang::Token> &tokens, size_t i, const char *symbol);

// The data set named at token `i` of the statement (a one- or two-level
// name and its options in parentheses), as text for data::open_data_set;
// `i` moves past it. Empty, with an error written, when there is none.
std::string data_set_at(const StepStatement &s, size_t &i, const char *option);

// The variable names from token `i` to the end of the statement or the
// first token that is not a name. False, with an error written, when a
// name is not valid.
bool variable_names_at(const StepStatement &s, size_t &i, std::vector<std::string> &out);

// "Line N: The option X is not valid in the PROC P statement." and the like.
void unknown_option(const StepStatement &s, size_t i, const std::string &where);

}  // namespace qor::procs

namespace qor::procs {

// Writes the status text of a failure to the log.
void report_status(qor_status status);

// "Line N: Statement X is not valid in the P procedure."
void unknown_statement(const StepStatement &s, const std::string &procedure);

// The raw text of the word at token `i` (up to the next blank, "/" or
// ";"): a value such as 64M that tokenizes in pieces. `i` moves past it.
std::string raw_word_at(const StepStatement &s, size_t &i);

// The member named by a data set text, without its options: "work.a".
std::string member_of(const std::string &data_set);

}  // namespace qor::procs
