// PROC CONTENTS: the attributes of a data set and its variables, in the
// listing.

#include "procs/data_set_listing.h"
#include "procs/host_procedures.h"
#include "procs/listing.h"

namespace qor::procs {

namespace {

qor_status contents_text(std::string_view data_set, const std::vector<std::string> &,
                         std::string &out) {
    return describe_data_set(data_set, out);
}

}  // namespace

int32_t run_contents_procedure(const lang::ProcedureCall &call) {
    return run_data_set_listing(call, "CONTENTS", false, contents_text);
}

}  // namespace qor::procs
