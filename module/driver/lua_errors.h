// Running user chunks under the traceback message handler, and writing Lua
// errors to the host log.
#pragma once

#include <lua.hpp>

namespace qor::driver {

// The message handler: a text gets a traceback; another non-nil value its
// __tostring result, or "(no error message)"; nil stays nil.
int traceback_handler(lua_State *L);

// Calls the function below `nargs` arguments with the handler beneath it;
// the handler is removed afterwards. Returns the lua_pcall status.
int call_with_traceback(lua_State *L, int nargs, int nresults);

// Writes the error value on top of the stack as log lines (the first an
// error line, the rest plain, an empty last line kept) and pops it.
void write_lua_error(lua_State *L);

// Writes the failure of a protected call that returned `status` and pops
// its error value. An error raised by a finalizer during a collection
// reaches no message handler, so its traceback is added here; a status
// that is not one of Lua's own means a C++ exception crossed Lua frames
// (the value on top is not an error value then).
void write_failure(lua_State *L, int status);

// Error texts for C++ failures of the host met beneath Lua code.
inline constexpr char kHostOutOfMemory[] = "The host is out of memory.";
inline constexpr char kHostFailure[] = "A host service failed beneath Lua code.";

}  // namespace qor::driver
