// Compiled functions called from Lua: the lookup the function bridge asks
// when a name is no host function, and the caller it returns. The caller
// finds its function again by name in the current compiler context on
// every call, so it always runs the current definition.
#pragma once

#include <lua.hpp>

namespace qor::funcs {

// Pushes a caller for the compiled function named by argument 2 and returns
// true; pushes nothing and returns false when there is none. Raises the
// lookup's Lua errors.
bool push_compiled_caller(lua_State *L);

}  // namespace qor::funcs
