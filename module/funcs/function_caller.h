// Calling host functions from Lua: the two closures the function bridge
// makes (a caller with its own preallocated argument vector, and a
// variable-argument caller that builds one per call).
#pragma once

#include <lua.hpp>

#include "qorhost/func.h"

namespace qor::funcs {

// Pushes a caller for a function whose argument count is bounded. The
// argument vector comes from the state's pool; false without memory.
bool push_function_caller(lua_State *L, qor_routine_entry entry, const qor_function_info &info);

// Pushes a caller that resolves its entry point at each call and takes up
// to 100 arguments.
void push_variable_caller(lua_State *L, qor_routine_handle routine, const qor_function_info &info);

}  // namespace qor::funcs
