// Which thread of the session's Lua state is running Lua code.
//
// Lua keeps debug hooks per thread, and the math handler has to arm its hook
// on the thread that faulted, which is a coroutine while one runs. Lua has
// no way to ask for the running thread, so the state's coroutine.resume and
// coroutine.wrap are replaced by versions that record each resumed
// coroutine for as long as it runs. The records live on the C stack of the
// resuming call and form a chain from the innermost running coroutine out
// to the code that began the chain; an empty chain means the state's main
// thread runs.
#pragma once

#include <lua.hpp>

namespace qor::driver {

struct ThreadActivation {
    lua_State *thread;        // the resumed coroutine
    lua_State *resumer;       // the thread that resumed it
    ThreadActivation *outer;  // the activation of the resumer, null for the chain's base
};

// The innermost running coroutine, or null when the chain is empty. Safe to
// read from a signal handler.
ThreadActivation *innermost_activation();

// Starts a new, empty chain (code that runs on the main thread while
// coroutines of an outer chain wait) and returns the chain it set aside.
ThreadActivation *begin_activation_chain();
void restore_activation_chain(ThreadActivation *chain);

// Replaces resume and wrap in the state's coroutine library by recording
// versions that behave as the originals do. Runs protected; a state whose
// library cannot be replaced keeps the originals.
void record_running_coroutines(lua_State *L);

}  // namespace qor::driver
