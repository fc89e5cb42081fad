#include "driver/step_record.h"

#include <lua.hpp>

#include "host/step.h"

namespace qor::driver {

StepRecord *current_step() {
    qor_task *task = host::host_current_task();
    return task ? static_cast<StepRecord *>(task->step_record) : nullptr;
}

state::SessionRecord *current_session() {
    StepRecord *step = current_step();
    return step ? step->session : nullptr;
}

state::SessionRecord &require_session(lua_State *L) {
    state::SessionRecord *s = current_session();
    if (!s) luaL_error(L, "no PROC LUA step is running");
    return *s;
}

}  // namespace qor::driver
