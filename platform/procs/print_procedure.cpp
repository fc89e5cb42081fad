// PROC PRINT: the observations of a data set, or of the variables its VAR
// statements name, as a table in the listing.

#include "procs/data_set_listing.h"
#include "procs/host_procedures.h"
#include "procs/listing.h"

namespace qor::procs {

int32_t run_print_procedure(const lang::ProcedureCall &call) {
    return run_data_set_listing(call, "PRINT", true, print_data_set);
}

}  // namespace qor::procs
