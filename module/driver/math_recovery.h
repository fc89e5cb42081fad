// Recovery from floating-point exceptions in user code.
//
// The host reports an exception from its signal handler, after masking the
// faulting operation. The handler installed here notes the position of the
// code that faulted (a C function has none) and sets a count hook on the
// thread that runs it, which is the innermost running coroutine when there
// is one (see running_thread.h); that is all it may do there. At the next
// Lua instruction of that thread the hook writes the note, tells the host to
// re-arm, marks the step's recovery point and raises an error that unwinds
// the running piece to the step's protected call: the same hook is set on
// every thread the piece is running on, so the coroutines die one after the
// other and a pcall in user code cannot swallow the failure. The step clears
// it once its own call has returned. Every frame unwinds normally, so the
// state stays usable.
//
// An exception whose thread ran no further Lua instruction (a coroutine
// whose body is a C function, the last call of a piece) is settled when the
// coroutine returns or the piece ends; one raised where hooks do not run (a
// finalizer of the step's closing collection) is settled at the end of the
// step, so it never reaches the next step.
#pragma once

#include <lua.hpp>

#include "qorhost/kernel.h"

namespace qor::driver {

struct StepRecord;

// The host's math handler for a session's state (data: the lua_State).
void math_exception_handler(void *data, int32_t kind);

// Arms the point before a piece of user code runs.
void arm_recovery(qor_recovery_point &point);

// After the piece's protected call: true when it was interrupted by a
// math exception. Clears the hook.
bool recovered(lua_State *L, qor_recovery_point &point);

// After the step's closing collection (the state may be closed): true when
// an exception was raised since the last piece ended; it is written to the
// log and fails the step.
bool math_exception_at_step_end(StepRecord &step);

// Called when a resume of `coroutine` by `resumer` returns: an exception the
// coroutine left pending moves on to the resumer.
void coroutine_returned(lua_State *coroutine, lua_State *resumer);

}  // namespace qor::driver
