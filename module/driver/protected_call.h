// Running the driver's own Lua work in protected mode.
//
// The driver reaches into the state from host frames: at step start and
// end, around user code, when the state closes. Anything it does there can
// run user code or metamethods (a raising __gc in a collection, a strict
// _G.__index, a replaced `package`), and an error raised outside every
// protected call would abort the process, or, in a nested step, unwind
// through the host frames of the outer step. Each such piece of work runs
// through `protected_call`: a Lua error is written to the log as a Lua
// error and reported as a failure, a C++ exception of ours likewise.
#pragma once

#include <type_traits>

#include <lua.hpp>

namespace qor::driver {

using ProtectedBody = void (*)(lua_State *L, void *data);

// Runs `body` (L, data) inside lua_pcall under the traceback handler. The
// body runs in a new C frame: its stack indices start at 1. The stack is
// left as it was found. On failure the error is written to the log (its
// message and traceback) and false is returned.
bool protected_call(lua_State *L, ProtectedBody body, void *data);

// The same for a callable object `body(L)`.
template <class Body>
bool protect(lua_State *L, Body &&body) {
    using Plain = std::remove_reference_t<Body>;
    return protected_call(
        L, [](lua_State *state, void *data) { (*static_cast<Plain *>(data))(state); },
        const_cast<void *>(static_cast<const void *>(&body)));
}

}  // namespace qor::driver
