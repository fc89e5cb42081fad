// What a PROC PRINT step asks for, read from its statements:
//
//   PROC PRINT [DATA=data-set[(options)]] [NOOBS] [LABEL] [N] [UNIFORM] [DOUBLE];
//     VAR names;  ID names;  BY [DESCENDING] name ...;  SUM names;
//     WHERE expression;  FORMAT names format ...;  LABEL name='text' ...;
//   RUN;
#pragma once

#include <string>
#include <vector>

#include "lang/procedures.h"

namespace qor::procs {

struct PrintFormat {
    std::string variable;
    std::string name;  // upper case, without width
    int width = 0;
    int decimals = 0;
};

struct PrintRequest {
    std::string data_set;  // as written, with its options; empty when DATA= is not given
    bool no_obs = false;
    bool labels = false;
    bool count = false;
    bool uniform = false;
    bool double_spaced = false;
    std::vector<std::string> variables;  // VAR
    std::vector<std::string> ids;        // ID
    std::vector<std::string> by;         // BY
    std::vector<bool> descending;        // per BY variable
    int by_line = 0;
    std::vector<std::string> sums;       // SUM
    int sum_line = 0;
    std::string where;                   // WHERE statements, joined by AND
    int where_line = 0;
    std::vector<PrintFormat> formats;    // FORMAT
    std::vector<std::pair<std::string, std::string>> variable_labels;  // LABEL
    int statement_line = 0;              // of the PROC PRINT statement
    int var_line = 0, id_line = 0, format_line = 0, label_line = 0;
};

// Reads the procedure statement and the step's statements. Every error is
// written with its line; false when there was one (the step does not run).
bool read_print_request(const lang::ProcedureCall &call, PrintRequest &out);

// Splits a format as written ("comma10.2", "$char8.", "8.") into its parts.
bool split_format(const std::string &text, PrintFormat &out);

}  // namespace qor::procs
