// The DATA step: reads the step's statements (and its DATALINES), compiles
// them once, and runs them over the observations of its inputs.
#pragma once

#include <cstdint>

#include "lang/procedures.h"

namespace qor::datastep {

int32_t run_data_step(const lang::ProcedureCall &call);

}  // namespace qor::datastep
