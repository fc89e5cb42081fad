// Reading a step's statements: the prologue, the DEBUG trace flags, the
// parse with the procedure's grammar and the SUBMIT block.
#pragma once

#include <cstdint>

#include "driver/step_record.h"

namespace qor::driver {

// Trace flags from the host setting DEBUG: "SYN" anywhere switches on the
// syntax trace, "SEM" the semantic trace (case does not matter).
uint32_t trace_flags_from_setting(const char *setting);

// Runs the prologue and parses the step's statements into `step`.
// Returns -1 when the step goes on, otherwise the code to end it with.
int32_t read_statements(StepRecord &step);

}  // namespace qor::driver
