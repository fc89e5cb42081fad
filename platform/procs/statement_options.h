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

// YES or NO (also Y/N, 1/0, TRUE/FALSE); false for anything else.
bool yes_no(const std::string &value, bool &out);

}  // namespace qor::procs
