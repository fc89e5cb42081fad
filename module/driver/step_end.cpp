/*
 * Ends a step from inside Lua with an error that a pcall in user code cannot hold.
 * end_step_from_lua stores the request in the step record, hooks the threads of the activation
 * chain, the main thread and the calling thread, then raises; step_end_hook raises again for as
 * long as the current step's request stands. Once the protected call has returned, the step
 * function reads the request back and calls stop_step_unwinding.
 */
#include "driver/step_end.h"

#include "driver/running_thread.h"
#include "driver/step_record.h"

namespace qor::driver {

namespace {

// The error value of the unwinding.
int step_end_sentinel;

[[noreturn]] void raise_step_end(lua_State *L) {
    lua_pushlightuserdata(L, &step_end_sentinel);
    lua_error(L);
    __builtin_unreachable();
}

// Raises again on a thread of the ending step; a hook left behind on a
// thread once the step has ended removes itself.
void step_end_hook(lua_State *L, lua_Debug *) {
    StepRecord *step = current_step();
    if (!step || !step->end_requested) {
        lua_sethook(L, nullptr, 0, 0);
        return;
    }
    raise_step_end(L);
}

lua_State *main_thread(lua_State *L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State *main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main ? main : L;
}

}  // namespace

void end_step_from_lua(lua_State *L, int32_t code) {
    StepRecord *step = current_step();
    if (!step) luaL_error(L, "no step is running to end");
    // The request is set before the hooks, since a hook that finds no request removes itself.
    step->end_requested = true;
    step->end_code = code;
    for (ThreadActivation *a = innermost_activation(); a; a = a->outer)
        lua_sethook(a->thread, step_end_hook, LUA_MASKCOUNT, 1);
    lua_sethook(main_thread(L), step_end_hook, LUA_MASKCOUNT, 1);
    lua_sethook(L, step_end_hook, LUA_MASKCOUNT, 1);
    raise_step_end(L);
}

int qorcore_exit(lua_State *L) {
    end_step_from_lua(L, 0);
}

bool step_end_requested(const StepRecord &step) {
    return step.end_requested;
}

int32_t requested_step_code(const StepRecord &step) {
    return step.end_code;
}

void stop_step_unwinding(lua_State *L) {
    lua_State *main = main_thread(L);
    lua_Hook hook = lua_gethook(main);
    // A hook that someone else set on the main thread stays.
    if (hook == step_end_hook) lua_sethook(main, nullptr, 0, 0);
}

}  // namespace qor::driver
