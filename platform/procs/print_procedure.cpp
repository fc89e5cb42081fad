// PROC PRINT: the observations of a data set as a table in the listing
// (print_request.h reads the step, print_listing.h writes the table).

#include <cstdint>
#include <limits>
#include <string>

#include "lang/language.h"
#include "procs/host_procedures.h"
#include "procs/listing.h"
#include "procs/print_listing.h"
#include "procs/print_request.h"
#include "qorhost/status.h"

namespace qor::procs {

namespace {

// The session options FIRSTOBS and OBS select observations as the data set
// options of the same names do. They go first among the data set's options,
// so that FIRSTOBS= or OBS= given with the data set win over them.
std::string with_session_selection(std::string_view data_set) {
    const lang::OptionTable &options = lang::Language::current().options();
    const int64_t first = options.number("FIRSTOBS");
    const int64_t last = options.number("OBS");
    std::string selection;
    if (first != 1) selection += "firstobs=" + std::to_string(first) + " ";
    if (last != std::numeric_limits<int64_t>::max()) selection += "obs=" + std::to_string(last) + " ";
    std::string text(data_set);
    if (selection.empty()) return text;
    const size_t paren = text.find('(');
    if (paren == std::string::npos) return text + "(" + selection + ")";
    text.insert(paren + 1, selection);
    return text;
}

}  // namespace

int32_t run_print_procedure(const lang::ProcedureCall &call) {
    PrintRequest request;
    const bool read = read_print_request(call, request);
    if (request.data_set.empty()) {
        lang::Language::current().macros().error(call.line, "DATA= names no data set.");
        return kStepFailed;
    }
    if (!read) return kStepFailed;
    request.data_set = with_session_selection(request.data_set);
    ListingWriter writer;
    return write_print_table(request, writer) == QOR_OK ? 0 : kStepFailed;
}

}  // namespace qor::procs
