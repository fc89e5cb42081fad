/*
 * Queues Lua text on the session's current submission handle and, when asked, has the host run the
 * queue before control returns to Lua. The text passes through two host calls, buffering and then
 * staging, once the submission has been begun for the step. The Lua registry holds the nesting
 * level and a table of handles by level, which run_queued uses to clean up after steps started by
 * the submitted code.
 */
#include "data/code_submission.h"

#include "driver/session_exit.h"
#include "driver/step_record.h"
#include "host/log.h"
#include "host/submit.h"
#include "state/registry_access.h"
#include "state/registry_keys.h"

namespace qor::data {

namespace {

constexpr uint32_t kLineAttributes = 1024;

lua_Integer registry_integer(lua_State *L, const char *key) {
    state::raw_get_registry(L, key);
    lua_Integer value = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return value;
}

void set_registry_integer(lua_State *L, const char *key, lua_Integer value) {
    lua_pushinteger(L, value);
    state::raw_set_registry(L, key);
}

// Runs everything queued on `handle` one nesting level deeper, then frees
// the handle a nested step made at that level and restores the level.
void run_queued(lua_State *L, state::SessionRecord &session, qor_session *handle) {
    lua_Integer level = registry_integer(L, state::keys::kNestingLevel);
    set_registry_integer(L, state::keys::kNestingLevel, level + 1);
    // A nested step can change session.current_handle, so the outer handle is put back as soon as
    // the run returns.
    qor_session *remembered = session.current_handle;
    host::host_submit_run(handle);
    session.current_handle = remembered;

    state::raw_get_registry(L, state::keys::kHandleStack);
    if (lua_istable(L, -1))
        lua_rawgeti(L, -1, static_cast<int>(level + 1));
    else
        lua_pushnil(L);
    // Clearing the slot after the free keeps a later run at this depth from freeing the same
    // handle again. A run from level 0 looks at slot 1.
    if (lua_islightuserdata(L, -1)) {
        host::host_free_submit_handle(static_cast<qor_session *>(lua_touserdata(L, -1)));
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_rawseti(L, -2, static_cast<int>(level + 1));
    }
    // Empties the caller's stack too, arguments included, so qorcore_submit must not use `text`
    // after this call.
    lua_settop(L, 0);
    set_registry_integer(L, state::keys::kNestingLevel, level);
}

}  // namespace

int qorcore_submit(lua_State *L) {
    driver::StepRecord *step = driver::current_step();
    if (!step || !step->session) return luaL_error(L, "qorcore.submit: no step is running");
    state::SessionRecord &session = *step->session;
    if (session.closing)
        return luaL_error(
            L, "qorcore.submit: the Lua state is being closed; no code can be submitted");
    qor_session *handle = session.current_handle;
    if (!step->submission_begun) {
        host::host_submit_begin(handle);
        // Set before the argument checks, which can raise, so a later call in the same step does
        // not begin again.
        step->submission_begun = true;
    }
    size_t length = 0;
    const char *text = luaL_checklstring(L, 1, &length);
    lua_Integer run = luaL_checkinteger(L, 2);

    qor_submit_line line{};
    if (host::host_submit_buffer_line(handle, text, length, &line.buffered) != 0) {
        host::host_log_message("xalbufs failed");
        return 0;
    }
    if (line.buffered.cell) *line.buffered.cell = kLineAttributes;
    if (host::host_submit_stage_line(handle, &line) != 0) {
        host::host_log_message("xalstup failed");
        return 0;
    }
    if (run != 0) run_queued(L, session, handle);
    // A nested step ended the session: the submitting code stops too.
    if (driver::session_exit_requested(&session)) driver::go_on_unwinding(L);
    return 0;
}

}  // namespace qor::data
