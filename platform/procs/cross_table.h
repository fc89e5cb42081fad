// The two-way table of PROC FREQ as a grid: a row for each level of the
// first variable, a column for each level of the second, with totals, and
// in each cell the frequency and (unless left out) the percent of the
// total, of the row and of the column.
#pragma once

#include <string>
#include <vector>

#include "procs/frequency_tables.h"
#include "procs/rows.h"

namespace qor::procs {

struct CrossTableOptions {
    bool percent = true, row_percent = true, column_percent = true;
};

// `levels` are the table's levels in order; `first` and `second` the
// variables of its rows and columns.
void render_cross_table(const RowVariable &first, const RowVariable &second,
                        const std::vector<FrequencyLevel> &levels, const CrossTableOptions &options,
                        std::string &out);

}  // namespace qor::procs
