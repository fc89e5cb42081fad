// os.exit inside a step: the session ends cleanly instead of the process
// ending on the spot.
//
// The call records the request with the host (no further statement runs,
// the session ends as at the end of the program: the state is closed, its
// members written, WORK removed) and unwinds the running Lua code: it
// raises an error and sets a count hook on the main thread that raises it
// again at every instruction, so a pcall in user code cannot hold the step.
// The step's own protected call sees the request and ends the step without
// a failure; a nested step's submitter goes on unwinding the outer step.
#pragma once

#include <lua.hpp>

#include "state/session_record.h"

namespace qor::driver {

// Replaces os.exit in a new state.
void install_session_exit(lua_State *L);

// Whether os.exit was called in this state's session.
inline bool session_exit_requested(const state::SessionRecord *session) {
    return session && session->exit_requested;
}

// Once the step's protected call has returned: clears the hook.
void stop_unwinding(lua_State *L);

// In the submitter of a nested step that called os.exit: unwinds the
// running Lua code as os.exit does. Does not return.
[[noreturn]] void go_on_unwinding(lua_State *L);

}  // namespace qor::driver
