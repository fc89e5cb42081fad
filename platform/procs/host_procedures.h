// The host's own procedures, each a step handler in its own file:
//
//   PROC PRINT DATA=data-set[(options)] [options]; [statements] RUN;
//     (print_request.h)
//   PROC CONTENTS DATA=data-set[(options)] | DATA=library._ALL_ [NODS]; RUN;
//   PROC OPTIONS [OPTION=name]; RUN;
//
// and, in files of their own that add themselves, PROC DATASETS, PROC VIEW
// and PROC ZUNC.
//
// A procedure that reads a data set finds it with input_data_set
// (input_data_set.h): DATA=, else the _LAST_ option. The data engine
// applies FIRSTOBS and OBS to it and writes the notes of what was read and
// written, so a procedure has no code of its own for them.
#pragma once

#include <cstdint>

#include "lang/procedures.h"

namespace qor::procs {

// The return code of a step that failed.
inline constexpr int32_t kStepFailed = 1012;

int32_t run_print_procedure(const lang::ProcedureCall &call);
int32_t run_contents_procedure(const lang::ProcedureCall &call);
int32_t run_options_procedure(const lang::ProcedureCall &call);

// Adds every host procedure to the procedure table.
// PROC ZUNC (zunc_procedure.cpp).
void add_zunc_procedure(lang::Procedures &procedures);

void add_host_procedures(lang::Procedures &procedures);

}  // namespace qor::procs
