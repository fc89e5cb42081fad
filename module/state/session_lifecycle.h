// The Lua state of a host session: creation with everything registered in
// it, resumption by later steps, nesting, and termination.
#pragma once

#include "driver/step_record.h"
#include "state/session_record.h"

namespace qor::state {

// The host session's slot for the session record: the first run level,
// walking outward from the current task, that offers one; null if none.
void **find_session_slot();

// Builds a new state. On failure the error line is written, the partial
// record is released, and null is returned: the step ends with 1012.
SessionRecord *create_lua_session(driver::StepRecord &step);

// Destroys the state; false (after a warning) inside a nested step, and
// while the state is already being closed. Finalizers that fail are
// written to the log as Lua errors and set *housekeeping_failed.
bool terminate_lua_session(SessionRecord *session, bool *housekeeping_failed = nullptr);

// At nesting level 1 with a compiler context: closes it and removes every
// compiled-function name from `qor` and from the registry table.
void release_compiled_functions(SessionRecord *session);

// Finds, resumes, restarts or creates the state for a step. Returns false
// when the step must end with 1012; a state that is being closed is
// refused.
bool start_step(driver::StepRecord &step);

// TERMINATE, or the release of compiled functions and a full collection.
// False when a finalizer failed (it is written to the log).
bool end_step(driver::StepRecord &step);

// The nesting level kept in the registry (0 when unset).
lua_Integer nesting_level(lua_State *L);

}  // namespace qor::state
