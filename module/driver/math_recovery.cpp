#include "driver/math_recovery.h"

#include "driver/step_record.h"
#include "host/log.h"
#include "host/step.h"

namespace qor::driver {

namespace {

// The error value that unwinds an interrupted piece.
int recovery_sentinel;

void unwind_hook(lua_State *L, lua_Debug *) {
    lua_pushlightuserdata(L, &recovery_sentinel);
    lua_error(L);
}

void math_hook(lua_State *L, lua_Debug *) {
    StepRecord *step = current_step();
    if (!step || !step->recovery.armed) {
        // No piece of user code is running: nothing to recover to.
        lua_sethook(L, nullptr, 0, 0);
        host::host_math_recover(nullptr, 0);
        return;
    }
    luaL_where(L, 0);
    host::host_log_message("%3z%sMath exception occurred", lua_tostring(L, -1));
    lua_pop(L, 1);
    host::host_math_recover(&step->recovery, 1);
    lua_sethook(L, unwind_hook, LUA_MASKCOUNT, 1);
    unwind_hook(L, nullptr);
}

}  // namespace

void math_exception_handler(void *data, int32_t) {
    lua_sethook(static_cast<lua_State *>(data), math_hook, LUA_MASKCOUNT, 1);
}

void arm_recovery(qor_recovery_point &point) {
    point.value = 0;
    point.armed = 1;
}

bool recovered(lua_State *L, qor_recovery_point &point) {
    point.armed = 0;
    if (point.value == 0) return false;
    lua_sethook(L, nullptr, 0, 0);
    point.value = 0;
    return true;
}

}  // namespace qor::driver

