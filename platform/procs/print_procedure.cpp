// PROC PRINT: the observations of a data set, or of the variables its VAR
// statements name, as a table in the listing.

#include <cstdint>
#include <string>

#include "procs/data_set_listing.h"
#include "procs/host_procedures.h"
#include "procs/listing.h"

namespace qor::procs {

namespace {

qor_status print_selected(std::string_view data_set, const std::vector<std::string> &variables,
                          std::string &out) {
    return print_data_set(data_set, variables, out);
}

}  // namespace

int32_t run_print_procedure(const lang::ProcedureCall &call) {
    return run_data_set_listing(call, "PRINT", true, print_selected);
}

}  // namespace qor::procs
