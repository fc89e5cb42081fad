#include "driver/protected_call.h"

#include <exception>
#include <new>

#include "driver/lua_errors.h"
#include "host/log.h"

namespace qor::driver {

namespace {

// Argument 1: the body, argument 2: its data. A C++ exception is turned
// into a Lua error once the catch block is left, so that nothing of ours
// unwinds through Lua's frames.
int trampoline(lua_State *L) {
    auto body = reinterpret_cast<ProtectedBody>(lua_touserdata(L, 1));
    void *data = lua_touserdata(L, 2);
    lua_settop(L, 0);
    const char *failure = nullptr;
    try {
        body(L, data);
        return 0;
    } catch (const std::bad_alloc &) {
        failure = kHostOutOfMemory;
    } catch (const std::exception &) {
        failure = kHostFailure;
    }
    lua_settop(L, 0);
    lua_pushstring(L, failure);
    return lua_error(L);
}

}  // namespace

bool protected_call(lua_State *L, ProtectedBody body, void *data) {
    if (!lua_checkstack(L, 4)) {
        host::host_log_message("%1zOut of memory - the Lua stack cannot grow");
        return false;
    }
    int base = lua_gettop(L);
    lua_pushcfunction(L, traceback_handler);
    lua_pushcfunction(L, trampoline);
    lua_pushlightuserdata(L, reinterpret_cast<void *>(body));
    lua_pushlightuserdata(L, data);
    int status = lua_pcall(L, 2, 0, base + 1);
    if (status != LUA_OK) write_failure(L, status);
    lua_settop(L, base);
    return status == LUA_OK;
}

}  // namespace qor::driver
