// The procedures that order and summarise data sets, each in its own file:
// PROC SORT (sort_procedure.cpp), PROC MEANS and PROC SUMMARY
// (means_procedure.cpp), PROC FREQ (freq_procedure.cpp).
#pragma once

#include "lang/procedures.h"

namespace qor::procs {

void add_sort_procedure(lang::Procedures &procedures);
void add_means_procedure(lang::Procedures &procedures);
void add_freq_procedure(lang::Procedures &procedures);

}  // namespace qor::procs
