// PROC EXPORT: a data set into a delimited text file.
//
//   PROC EXPORT DATA=data-set[(options)] OUTFILE='file' | fileref
//               DBMS=CSV|TAB|DLM [REPLACE];
//     [PUTNAMES=YES|NO;] [DELIMITER='c';]
//   RUN;
//
// One record per observation, written as it is read. Fields are quoted as
// RFC 4180 asks; numbers with a format are written formatted, others with
// the shortest digits that read back as the same number; missing values
// are empty. The file is written beside its place and moved there at the
// end, so a failed export leaves any old file as it was.
#pragma once

#include "lang/procedures.h"

namespace qor::procs {

void add_export_procedure(lang::Procedures &procedures);

}  // namespace qor::procs
