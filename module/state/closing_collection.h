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
// still reachable but drops their errors, so the roots that lead to user
// objects (the table of globals and the loaded modules) are detached first
// and the finalizers of everything that hung from them run in protected
// collections, their failures written as above. What a finalizer needs
// keeps working: its own environment survives until it has run, and the
// globals the natives look up (plain functions and values) stay reachable.
// False when a finalizer failed.
bool finalize_user_objects(lua_State *L);

}  // namespace qor::state
