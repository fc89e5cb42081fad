// The inline code of the running step, for debuggers that show its lines.
#pragma once

#include <lua.hpp>

namespace qor::debuggers {

// qorcore.step_code(): the SUBMIT block, the assignments and the INFILE name
// of the running step (each a string, or nil when the step has none);
// nothing outside a step.
int qorcore_step_code(lua_State *L);

}  // namespace qor::debuggers
