// PROC PRINT: the observations of a data set as a table in the listing
// (print_request.h reads the step, print_listing.h writes the table).

#include <cstdint>
#include <string>

#include "lang/language.h"
#include "procs/input_data_set.h"
#include "procs/host_procedures.h"
#include "procs/listing.h"
#include "procs/print_listing.h"
#include "procs/print_request.h"
#include "qorhost/status.h"

namespace qor::procs {

int32_t run_print_procedure(const lang::ProcedureCall &call) {
    PrintRequest request;
    if (!read_print_request(call, request)) return kStepFailed;
    std::string error;
    if (!input_data_set(call.statement, request.data_set, error)) {
        lang::Language::current().macros().error(call.line, error);
        return kStepFailed;
    }
    ListingWriter writer;
    return write_print_table(request, writer) == QOR_OK ? 0 : kStepFailed;
}

}  // namespace qor::procs
