// Parses the statements of the running step with a procedure's grammar
// tables, performing the grammar's semantic actions on the statement record.
#pragma once

#include <cstdint>

#include "qorhost/parse.h"

namespace qor::lang {

struct StepContext;

// Parses every remaining statement of the step; the parse block receives
// the record, or a non-zero status after an error (already reported).
qor_status parse_step_statements(StepContext &step, qor_parse_descriptor &descriptor,
                                 qor_parse_block &block, uint32_t trace);

// The return code of a step whose statements do not parse.
constexpr int16_t kSyntaxErrorCode = 3000;

}  // namespace qor::lang
