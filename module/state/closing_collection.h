// Full collections whose finalizers may fail, and the last collections
// before the state is closed.
#pragma once

#include <lua.hpp>

namespace qor::state {

// Runs full collections, each protected, until one completes without a
// failing finalizer (a failure stops a collection; the finalizers still
// pending run in the next). Every failure is written to the log as a Lua
// error. False when a finalizer failed.
bool collect_garbage(lua_State *L);

// Before the state is closed. lua_close calls the finalizers of what is
// still reachable but drops their errors. So the Lua finalizers of the
// objects that the registry (the globals, the loaded modules) still
// reaches through tables, metatables, user values and upvalues run first, each protected
// under the traceback handler, their failures written as Lua errors; each
// object loses its __gc first (its metatable is replaced by a copy
// without it), so that lua_close does not run it again. Native finalizers
// stay with lua_close, which runs them after every finalizer of user code.
// False when a finalizer failed.
bool finalize_user_objects(lua_State *L);

}  // namespace qor::state
