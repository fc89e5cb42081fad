// The PRINT and CONTENTS procedures, which show a data set in the listing:
//
//   PROC PRINT DATA=data-set[(options)]; [VAR name ...;] RUN;
//   PROC CONTENTS DATA=data-set[(options)]; RUN;
#pragma once

#include "lang/procedures.h"

namespace qor::data {

void add_data_procedures(lang::Procedures &procedures);

}  // namespace qor::data
