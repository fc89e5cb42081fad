// What the procedures that show a data set in the listing share: the value
// of DATA=, the step's remaining statements, and the run of the step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lang/procedures.h"
#include "qorhost/kernel.h"

namespace qor::procs {

// The text a procedure shows of a data set (name with options); `variables`
// are the names its VAR statements gave.
using DataSetText = qor_status (*)(std::string_view data_set,
                                   const std::vector<std::string> &variables, std::string &out);

// Runs the step of a procedure that shows one data set: reads DATA= and
// the step's statements (VAR only when `takes_var`), opens the data set,
// and writes its text to the listing, on listing pages (listing_page.h),
// as one block. A failure is logged and fails the step.
int32_t run_data_set_listing(const lang::ProcedureCall &call, const char *procedure, bool takes_var,
                             DataSetText text);

}  // namespace qor::procs
