// PROC PRINT: the observations of a data set, or of the variables its VAR
// statements name, as a table in the listing.

#include <cstdint>
#include <limits>
#include <string>

#include "lang/language.h"
#include "procs/data_set_listing.h"
#include "procs/host_procedures.h"
#include "procs/listing.h"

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

qor_status print_selected(std::string_view data_set, const std::vector<std::string> &variables,
                          std::string &out) {
    return print_data_set(with_session_selection(data_set), variables, out);
}

}  // namespace

int32_t run_print_procedure(const lang::ProcedureCall &call) {
    return run_data_set_listing(call, "PRINT", true, print_selected);
}

}  // namespace qor::procs
