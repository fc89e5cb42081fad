// The options of a procedure statement as words: `NAME=value`, `NAME='text'`
// and bare `NAME` flags. A value that is a data set name keeps the options
// in parentheses after it (`OUT=work.a(label='x')`); a quoted value followed
// by x is hexadecimal (`DELIMITER='09'x`).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::procs {

struct StatementOption {
    std::string name;   // upper case
    std::string value;  // the text, without quotes
    bool has_value = false;
    bool quoted = false;
};

// Reads the options of `text` after its first `skip` words (the procedure's
// name or the statement's keyword); false with `error` set when malformed.
bool read_statement_options(std::string_view text, size_t skip, std::vector<StatementOption> &out,
                            std::string &error);

// The value of NAME= (any case) in a statement's text, found outside quotes
// and parentheses after a blank, with the options in parentheses that
// follow it (`DATA=work.a (keep=x)`); empty when given no value or when
// its parentheses or quotes do not close. False when NAME= is not there.
bool statement_option_value(std::string_view statement, std::string_view name, std::string &value);

// YES or NO (also Y/N, 1/0, TRUE/FALSE); false for anything else.
bool yes_no(const std::string &value, bool &out);

// The file a file option names: its quoted path, or the path of the file
// reference it names; false with `error` set for a reference not assigned.
bool file_option_path(const StatementOption &option, std::string &path, std::string &error);

// DBMS=CSV, TAB or DLM (any case): the delimiter each implies (a comma, a
// tab, a blank); false for another value.
bool dbms_delimiter(const std::string &value, char &delimiter);

// DELIMITER=: one character other than a quote or a line break; false
// for anything else.
bool delimiter_value(const std::string &value, char &delimiter);

}  // namespace qor::procs
