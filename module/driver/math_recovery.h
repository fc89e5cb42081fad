// Recovery from floating-point exceptions in user code.
//
// The host reports an exception from its signal handler, after masking the
// faulting operation. The handler installed here only sets a count hook on
// the Lua state (safe there). At the next Lua instruction the hook writes
// the note, tells the host to re-arm, marks the step's recovery point and
// raises an error that unwinds the running piece to the step's protected
// call. The hook stays set while the point is marked, so a pcall in user
// code cannot swallow the failure; the step clears it once its own call
// has returned. Every frame unwinds normally, so the state stays usable.
#pragma once

#include <lua.hpp>

#include "qorhost/kernel.h"

namespace qor::driver {

// The host's math handler for a session's state (data: the lua_State).
void math_exception_handler(void *data, int32_t kind);

// Arms the point before a piece of user code runs.
void arm_recovery(qor_recovery_point &point);

// After the piece's protected call: true when it was interrupted by a
// math exception. Clears the hook.
bool recovered(lua_State *L, qor_recovery_point &point);

}  // namespace qor::driver
