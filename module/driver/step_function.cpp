#include "driver/step_function.h"

#include <cstring>
#include <string>

#include "driver/lua_errors.h"
#include "driver/math_recovery.h"
#include "driver/statement_reader.h"
#include "driver/step_record.h"
#include "host/log.h"
#include "host/pool.h"
#include "host/step.h"
#include "host/submit.h"
#include "state/session_lifecycle.h"

namespace qor::driver {

namespace {

constexpr size_t kPoolSize = 262144;
constexpr int32_t kStepFailed = 1012;
constexpr char kChunkName[] = "=SUBMIT block";

// Loads the state's embedded module in a new state; a failure is reported
// and the step goes on.
void bootstrap(lua_State *L) {
    int top = lua_gettop(L);
    if (luaL_loadstring(L, "require 'qorext'") != LUA_OK ||
        lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
        host::host_log_message(
            "%2zFailed to load Qor extensions (qorext.lua) - some functionality will be "
            "missing.");
        write_lua_error(L);
    }
    lua_settop(L, top);
}

// Loads and starts the debugger module; every failure is reported and the
// step goes on.
void start_debugger(StepRecord &step, lua_State *L, int base) {
    arm_recovery(step.recovery);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushnil(L);
    lua_setfield(L, -2, "luadebug");
    lua_pop(L, 2);
    lua_getglobal(L, "require");
    lua_pushliteral(L, "luadebug");
    int status = call_with_traceback(L, 1, 1);
    if (recovered(L, step.recovery)) {
        lua_pop(L, 1);
    } else if (status != LUA_OK) {
        write_lua_error(L);
    } else {
        lua_pop(L, 1);
    }

    lua_getglobal(L, "luadebug");
    if (lua_isfunction(L, -1)) {
        lua_pushboolean(L, 0);
        status = lua_pcall(L, 1, 0, 0);
        if (status != LUA_OK) {
            host::host_log_message("%1zFailed to invoke luadebug function");
            if (status == LUA_ERRRUN) lua_pop(L, 1);
        }
        return;
    }
    host::host_log_message("%1zExpected a function, got a %s", luaL_typename(L, -1));
    host::host_log_message("%1zFailed to acquire luadebug function");
    if (!lua_isnil(L, -1)) lua_settop(L, base);
    else lua_pop(L, 1);
}

// Runs one piece of inline code (assignments or the SUBMIT block); false
// when it failed.
bool run_inline(StepRecord &step, lua_State *L, int base, const char *code,
                const char *failure_line) {
    arm_recovery(step.recovery);
    if (luaL_loadbufferx(L, code, std::strlen(code), kChunkName, nullptr) != LUA_OK) {
        host::host_log_message("%s", lua_tostring(L, -1));
        lua_pop(L, 1);
        recovered(L, step.recovery);
        host::host_log_message(failure_line);
        return false;
    }
    int status = call_with_traceback(L, 0, LUA_MULTRET);
    if (recovered(L, step.recovery)) {
        lua_settop(L, base);
        host::host_log_message(failure_line);
        return false;
    }
    if (status != LUA_OK) {
        write_lua_error(L);
        host::host_log_message(failure_line);
        return false;
    }
    lua_settop(L, base);
    return true;
}

// Runs the INFILE module through require, after clearing its entry in
// package.loaded so that it loads again.
bool run_script(StepRecord &step, lua_State *L, int base) {
    if (!step.quiet) host::host_log_message("running script...");
    arm_recovery(step.recovery);
    lua_pushlstring(L, step.script_name, step.script_name_length);
    int name = lua_gettop(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushvalue(L, name);
    lua_pushnil(L);
    lua_settable(L, -3);
    lua_pop(L, 2);
    lua_getglobal(L, "require");
    lua_insert(L, name);
    int status = call_with_traceback(L, 1, 1);
    if (recovered(L, step.recovery)) {
        lua_settop(L, base);
        return false;
    }
    if (status != LUA_OK) {
        write_lua_error(L);
        return false;
    }
    lua_settop(L, base);
    return true;
}

// Everything between the parse and the end: true when the user code ran
// without failure.
// The stack is left as it was found: a nested step runs while the code
// that submitted it still has its own values on the stack.
bool run_user_code(StepRecord &step, lua_State *L) {
    const int base = lua_gettop(L);
    if (!lua_checkstack(L, 40)) {
        host::host_log_message("%1zOut of memory - the Lua stack cannot grow");
        return false;
    }
    if (!step.resumed) bootstrap(L);
    if (step.debug) start_debugger(step, L, base);
    if (!step.quiet) host::host_log_message("processing inline code...");
    if (step.assignments &&
        !run_inline(step, L, base, step.assignments, "%1zThere was an error submitting the assignments"))
        return false;
    if (step.submit_block &&
        !run_inline(step, L, base, step.submit_block,
                    "%1zThere was an error submitting the provided code"))
        return false;
    if (step.script_name && step.script_name_length > 0 && !run_script(step, L, base)) return false;
    return true;
}

// The step from its record to its return code; the caller ends the step.
int32_t run_step_body(StepRecord &step) {
    int32_t code = read_statements(step);
    if (code >= 0) return code;
    if (step.debug && !step.quiet) host::host_log_message("Debugger will be enabled");
    if (!state::start_step(step)) return kStepFailed;

    bool ok = true;
    if (lua_State *L = step.session->state) ok = run_user_code(step, L);

    qor_session *handle = step.session ? step.session->current_handle : nullptr;
    state::end_step(step);
    if (math_exception_at_step_end(step)) ok = false;
    if (step.submission_begun && handle) host::host_submit_end(handle);
    return ok ? 0 : kStepFailed;
}

// The families a step cannot run without.
bool host_offers_step_services() {
    const qor_kernel *k = host::kernel();
    return k && k->parse && k->submit && k->print && k->system && k->pools && k->step && k->log;
}

}  // namespace

void run_step() {
    if (!host_offers_step_services()) {
        host::host_log_message("%1zThe host does not offer the services a Lua step needs.");
        host::host_end_step(kStepFailed);
    }
    qor_task *task = host::host_current_task();
    qor_pool *pool = nullptr;
    if (host::host_pool_open(&pool, kPoolSize, kPoolSize, 0, task->session) != 0 || !pool) {
        host::host_log_message("%1zOut of memory - could not allocate the step pool");
        host::host_end_step(kStepFailed);
    }
    auto *step = host::host_pool_new<StepRecord>(pool);
    if (!step) {
        host::host_pool_close(pool);
        host::host_log_message("%1zOut of memory - could not allocate the step record");
        host::host_end_step(kStepFailed);
    }
    step->step_pool = pool;
    step->saved_session = task->session;
    step->quiet = true;
    void *outer_step = task->step_record;  // a nested step restores the outer one
    task->step_record = step;

    int32_t code = run_step_body(*step);

    qor_session *saved = step->saved_session;
    task->step_record = outer_step;
    host::host_pool_close(pool);
    qor_status error = 0;
    host::host_set_current_handle(1, saved, &error);
    host::host_end_step(code);
}

}  // namespace qor::driver
