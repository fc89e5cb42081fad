// PROC IMPORT: a delimited text file into a data set.
//
//   PROC IMPORT DATAFILE='file' | fileref OUT=data-set DBMS=CSV|TAB|DLM [REPLACE];
//     [GETNAMES=YES|NO;] [GUESSINGROWS=n|MAX;] [DELIMITER='c';] [DATAROW=n;]
//   RUN;
//
// The file is read twice, a record at a time: first to check that every
// row has as many fields as the first and to guess each column's type and
// length from the first GUESSINGROWS rows, then to write the data set.
#pragma once

#include "lang/procedures.h"

namespace qor::procs {

void add_import_procedure(lang::Procedures &procedures);

}  // namespace qor::procs
