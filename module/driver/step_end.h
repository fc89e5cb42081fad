// Ending the running step from inside a native function.
//
// The host's end of step may not be called beneath a running Lua frame, so
// a native function that must end the step records the return code in the
// step record and unwinds the running Lua code instead: it raises an error
// and sets a count hook on every thread the running piece is on (the main
// thread and the coroutines being resumed) that raises it again at the next
// instruction, so a pcall in user code cannot hold the step. The step's own
// protected call sees the request, skips the rest of the step's code and
// ends the step with the recorded code, after its usual housekeeping: the
// Lua state stays as usable as after any failed step. Only the step that
// asked ends; the step that submitted a nested one goes on.
#pragma once

#include <lua.hpp>

#include <cstdint>

namespace qor::driver {

struct StepRecord;

// Ends the running step with `code` once control is back in the step
// function. Does not return. Outside a step it raises an ordinary error.
[[noreturn]] void end_step_from_lua(lua_State *L, int32_t code);

// Whether the step asked to end, and with which code.
bool step_end_requested(const StepRecord &step);
int32_t requested_step_code(const StepRecord &step);

// qorcore.exit(): ends the running step with return code 0.
int qorcore_exit(lua_State *L);

// Once the step's protected call has returned: clears the hook.
void stop_step_unwinding(lua_State *L);

}  // namespace qor::driver
