// The step record: one per PROC LUA step, allocated from the step pool. The
// task points at it while the step runs, so every native function finds
// the session record through task -> step record -> session record.
#pragma once

#include <cstddef>

#include "qorhost/kernel.h"
#include "state/session_record.h"

namespace qor::driver {

struct ThreadActivation;

struct StepRecord {
    qor_recovery_point recovery;  // re-armed before each piece of user code
    state::SessionRecord *session;
    qor_pool *step_pool;
    qor_session *saved_session;  // the task's session at step start
    const char *script_name;
    size_t script_name_length;
    char *submit_block;  // zero-terminated, or null
    size_t submit_block_length;
    const char *assignments;  // the SUBMIT statement's quoted string, or null
    bool debug;
    bool quiet;  // VERBOSE not given
    bool restart;
    bool resumed;
    bool terminate;
    bool submission_begun;
    // Coroutines of an outer step that wait while a piece of this one runs.
    ThreadActivation *outer_activations;
    bool housekeeping_failed;  // the step's own Lua work met an error (a failing finalizer)
    bool end_requested;        // a native function ended the step (driver/step_end.h)
    int32_t end_code;          // with this return code
};

// The step record of the running step, or null outside a step.
StepRecord *current_step();

// The session record of the running step, or null.
state::SessionRecord *current_session();

}  // namespace qor::driver

struct lua_State;

namespace qor::driver {

// The session record of the running step; a Lua error when no step runs.
state::SessionRecord &require_session(lua_State *L);

// The pool of the running session's Lua state. With no step running (a
// test's own state) the pointer the state was made with, read raw from its
// global and only when it is a light userdata, which Lua code cannot make;
// null when there is none. Never the global while a step runs: user code
// can replace it.
qor_pool *state_pool(lua_State *L);

// The top-level submission handle of the running session, found the same
// way (the state's global only with no step running).
qor_session *top_level_session(lua_State *L);

}  // namespace qor::driver
