// The table PROC PRINT writes: one row per observation read, with the
// observation's own number (Obs) or its ID values first, BY groups under
// their BY line, SUM totals, and N counts. It reads the data set once and
// holds a page of rows at a time; UNIFORM reads it twice, first to
// measure the columns.
#pragma once

#include "procs/listing_page.h"
#include "procs/print_request.h"
#include "qorhost/kernel.h"

namespace qor::procs {

// Writes the table of `request` to `writer`. Every failure is written to
// the log (with its statement's line); the result is QOR_OK or the failure.
qor_status write_print_table(const PrintRequest &request, ListingWriter &writer);

}  // namespace qor::procs
