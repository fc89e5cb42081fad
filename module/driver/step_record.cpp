/*
 * Finds the records and handles that native functions work with, going from the host's current
 * task to its step record and on to the session record. The pool and the top-level handle can also
 * come from globals of the Lua state.
 */
#include "driver/step_record.h"

#include <lua.hpp>

#include "host/step.h"
#include "state/registry_access.h"
#include "state/registry_keys.h"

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

namespace {

// The light userdata of the state's global `name`, read raw; null for any
// other value.
void *raw_global_pointer(lua_State *L, const char *name) {
    state::push_globals(L);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    // The pointer outlives the pop because a light userdata is a plain value that Lua does not
    // own.
    void *pointer = lua_islightuserdata(L, -1) ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 2);
    return pointer;
}

}  // namespace

qor_pool *state_pool(lua_State *L) {
    if (state::SessionRecord *session = current_session()) return session->pool;
    return static_cast<qor_pool *>(raw_global_pointer(L, state::keys::kPool));
}

qor_session *top_level_session(lua_State *L) {
    state::SessionRecord *session = current_session();
    // A session without a top handle falls through to the global too, whereas state_pool returns
    // the session's pool as it is.
    if (session && session->top_handle) return session->top_handle;
    return static_cast<qor_session *>(raw_global_pointer(L, state::keys::kTopHandle));
}

}  // namespace qor::driver
