// Argument errors that name the native function as Lua code reaches it.
#pragma once

#include <lua.hpp>

namespace qor::logout {

// Raises "bad argument #arg to 'name' (message)" for the running native
// function, positioned like luaL_error. A call site that names the function
// gives the name, as in luaL_argerror (a method call counts from after the
// handle). A call without one (a function passed to pcall, or kept in a
// variable) takes the function's own name: qor.NAME for a host function or
// an entry of the qor table, NAME for a method of data set handles. Only the
// failing call looks the name up.
[[noreturn]] void raise_argument_error(lua_State *L, int arg, const char *message);

// The same for a value of the wrong type: "TYPE expected, got TYPE".
[[noreturn]] void raise_type_error(lua_State *L, int arg, int expected_type);

}  // namespace qor::logout
