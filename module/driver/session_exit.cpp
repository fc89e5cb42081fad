#include "driver/session_exit.h"

#include <cstdlib>

#include "driver/step_record.h"
#include "host/log.h"
#include "host/step.h"
#include "state/session_lifecycle.h"

namespace qor::driver {

namespace {

// The error value of the unwinding.
int exit_sentinel;

[[noreturn]] void raise_exit(lua_State *L) {
    lua_pushlightuserdata(L, &exit_sentinel);
    lua_error(L);
    __builtin_unreachable();
}

void exit_hook(lua_State *L, lua_Debug *) {
    raise_exit(L);
}

lua_State *main_thread(lua_State *L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State *main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main ? main : L;
}

// The hook goes on the main thread, where the step's call runs, and on the
// running thread when that is a coroutine.
[[noreturn]] void unwind(lua_State *L) {
    lua_State *main = main_thread(L);
    lua_sethook(main, exit_hook, LUA_MASKCOUNT, 1);
    if (main != L) lua_sethook(L, exit_hook, LUA_MASKCOUNT, 1);
    raise_exit(L);
}

// os.exit([code [, close]]): true or none is 0, false is 1, a number is
// itself. The state is always closed.
int session_exit(lua_State *L) {
    int status;
    if (lua_isboolean(L, 1))
        status = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
    else
        status = static_cast<int>(luaL_optinteger(L, 1, EXIT_SUCCESS));
    host::host_log_message("%3zThe session ends: os.exit was called with status %d.", status);
    host::host_end_session(status);
    void **slot = state::find_session_slot();
    auto *session = slot ? static_cast<state::SessionRecord *>(*slot) : nullptr;
    // A finalizer of the step's last collection or of the closing state:
    // no user code is left to stop, and unwinding would only fail it.
    if (session && (session->closing || session->collecting)) return 0;
    if (session) session->exit_requested = true;
    unwind(L);
}

}  // namespace

void install_session_exit(lua_State *L) {
    lua_getglobal(L, "os");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, session_exit);
        lua_setfield(L, -2, "exit");
    }
    lua_pop(L, 1);
}

void stop_unwinding(lua_State *L) {
    lua_sethook(main_thread(L), nullptr, 0, 0);
}

void go_on_unwinding(lua_State *L) {
    unwind(L);
}

}  // namespace qor::driver
