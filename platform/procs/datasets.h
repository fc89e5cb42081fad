// The DATASETS procedure: manages the members of one library.
//
//   PROC DATASETS [LIBRARY=ref] [MEMTYPE=type] [NOLIST] [NOWARN];
//     DELETE name ... [/ MEMTYPE=type];
//   RUN;
//
// LIBRARY= (also LIB=) names the library, WORK by default. Unless NOLIST is
// given, the library's members are listed first. DELETE removes the named
// members of the type given on it, else of the procedure's MEMTYPE=, else
// data members; MEMTYPE=ALL removes every member of the name.
#pragma once

#include "lang/procedures.h"

namespace qor::procs {

void add_datasets_procedure(lang::Procedures &procedures);

}  // namespace qor::procs
