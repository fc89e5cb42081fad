/*
 * Fills the procedure table that maps PROC names to handlers: PRINT, CONTENTS and OPTIONS are
 * entered here directly, while each remaining procedure is entered by its own add function, which
 * receives the same table.
 */
#include "procs/host_procedures.h"

#include "procs/data_procedures.h"
#include "procs/datasets.h"
#include "procs/export_procedure.h"
#include "procs/import_procedure.h"
#include "procs/view.h"

namespace qor::procs {

void add_host_procedures(lang::Procedures &procedures) {
    procedures.add("PRINT", run_print_procedure);
    procedures.add("CONTENTS", run_contents_procedure);
    procedures.add("OPTIONS", run_options_procedure);
    add_datasets_procedure(procedures);
    add_view_procedure(procedures);
    add_zunc_procedure(procedures);
    add_import_procedure(procedures);
    add_export_procedure(procedures);
    add_sort_procedure(procedures);
    add_means_procedure(procedures);
    add_freq_procedure(procedures);
}

}  // namespace qor::procs
