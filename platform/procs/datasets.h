// The DATASETS procedure: manages the members of one library.
//
//   PROC DATASETS [LIBRARY=ref] [MEMTYPE=type] [NOLIST] [NOWARN];
//     DELETE name ... [/ MEMTYPE=type];
//     CHANGE old=new ... [/ MEMTYPE=type];
//     COPY OUT=ref [IN=ref] [MEMTYPE=DATA]; [SELECT name ...;] [EXCLUDE name ...;]
//     CONTENTS [DATA=name|_ALL_];
//   RUN; | QUIT;
//
// LIBRARY= (also LIB=) names the library, WORK by default. Unless NOLIST is
// given, the library's members are listed first. DELETE removes the named
// members of the type given on it, else of the procedure's MEMTYPE=, else
// data members; MEMTYPE=ALL removes every member of the name. CHANGE
// renames members in place, never over an existing one. COPY copies data
// members into another library (all of them, or those SELECT names, less
// those EXCLUDE names). CONTENTS shows members as PROC CONTENTS does.
// Statements run as they are read.
#pragma once

#include "lang/procedures.h"

namespace qor::procs {

void add_datasets_procedure(lang::Procedures &procedures);

}  // namespace qor::procs
