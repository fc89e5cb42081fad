#include "driver/step_function.h"

#include <cstring>
#include <string>

#include "driver/lua_errors.h"
#include "driver/math_recovery.h"
#include "driver/protected_call.h"
#include "driver/session_exit.h"
#include "driver/step_end.h"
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
    int status = luaL_loadstring(L, "require 'qorext'");
    if (status == LUA_OK) status = lua_pcall(L, 0, LUA_MULTRET, 0);
    if (status != LUA_OK) {
        host::host_log_message(
            "%2zFailed to load Qor extensions (qorext.lua) - some functionality will be "
            "missing.");
        write_failure(L, status);
    }
    lua_settop(L, top);
}

// How a piece of user code ended: done, failed, stopped by os.exit, or
// ended by a native function that ended the step.
enum class Piece { done, failed, exited, ended };

// The pieces after one that stopped like this do not run.
bool stops_the_step(Piece piece) { return piece == Piece::exited || piece == Piece::ended; }

// os.exit or an ended step unwound the running code: which, or done.
Piece unwound_by_request(StepRecord &step) {
    if (session_exit_requested(step.session)) return Piece::exited;
    if (step_end_requested(step)) return Piece::ended;
    return Piece::done;
}

// After a piece's protected call returned `status`: a math exception and
// os.exit both unwound it; otherwise a failure is written.
Piece piece_result(StepRecord &step, lua_State *L, int base, int status) {
    if (recovered(L, step.recovery)) {
        lua_settop(L, base);
        return Piece::failed;
    }
    if (session_exit_requested(step.session)) {
        stop_unwinding(L);
        lua_settop(L, base);
        return Piece::exited;
    }
    if (step_end_requested(step)) {
        stop_step_unwinding(L);
        lua_settop(L, base);
        return Piece::ended;
    }
    if (status != LUA_OK) {
        write_failure(L, status);
        lua_settop(L, base);
        return Piece::failed;
    }
    lua_settop(L, base);
    return Piece::done;
}

struct ModuleName {
    const char *text;
    size_t length;
};

// package.loaded[name] = nil, for a module that must load again. Run
// protected: user code may have replaced `package` or its `loaded` table.
void clear_loaded_module(lua_State *L, void *data) {
    const auto *name = static_cast<const ModuleName *>(data);
    lua_pushlstring(L, name->text, name->length);  // 1
    lua_getglobal(L, "package");
    if (!lua_istable(L, -1))
        luaL_error(L, "package is not a table (a %s value): the module %s cannot be loaded",
                   luaL_typename(L, -1), lua_tostring(L, 1));
    lua_getfield(L, -1, "loaded");
    if (!lua_istable(L, -1))
        luaL_error(L, "package.loaded is not a table (a %s value): the module %s cannot be loaded",
                   luaL_typename(L, -1), lua_tostring(L, 1));
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    lua_settable(L, -3);
}

// Calls require(name) under the traceback handler; the status.
int require_module(lua_State *L, const char *name, size_t length) {
    lua_getglobal(L, "require");
    lua_pushlstring(L, name, length);
    return call_with_traceback(L, 1, 1);
}

// Loads and starts the debugger module; every failure is reported and the
// step goes on. A `package` that cannot be reached is an error of the step.
Piece start_debugger(StepRecord &step, lua_State *L, int base) {
    ModuleName debugger{"luadebug", 8};
    if (!protected_call(L, clear_loaded_module, &debugger)) step.housekeeping_failed = true;
    arm_recovery(step.recovery);
    // The result is taken inside the call: the error value lives in its frame.
    Piece piece = Piece::done;
    protect(L, [&](lua_State *L) {
        int top = lua_gettop(L);
        piece = piece_result(step, L, top, require_module(L, debugger.text, debugger.length));
    });
    recovered(L, step.recovery);
    if (stops_the_step(piece)) return piece;

    // The lookup of the global may run a strict _G's __index.
    bool looked_up = protect(L, [&step](lua_State *L) {
        lua_getglobal(L, "luadebug");
        if (lua_isfunction(L, -1)) {
            lua_pushboolean(L, 0);
            int status = lua_pcall(L, 1, 0, 0);
            if (status != LUA_OK && unwound_by_request(step) == Piece::done)
                host::host_log_message("%1zFailed to invoke luadebug function");
            return;
        }
        host::host_log_message("%1zExpected a function, got a %s", luaL_typename(L, -1));
        host::host_log_message("%1zFailed to acquire luadebug function");
    });
    if (!looked_up) host::host_log_message("%1zFailed to acquire luadebug function");
    lua_settop(L, base);
    Piece unwound = unwound_by_request(step);
    if (unwound == Piece::ended) stop_step_unwinding(L);
    return unwound;
}

// Runs one piece of inline code (assignments or the SUBMIT block).
Piece run_inline(StepRecord &step, lua_State *L, int base, const char *code,
                 const char *failure_line) {
    arm_recovery(step.recovery);
    if (luaL_loadbufferx(L, code, std::strlen(code), kChunkName, nullptr) != LUA_OK) {
        host::host_log_message("%s", lua_tostring(L, -1));
        lua_pop(L, 1);
        recovered(L, step.recovery);
        host::host_log_message(failure_line);
        return Piece::failed;
    }
    int status = call_with_traceback(L, 0, LUA_MULTRET);
    Piece piece = piece_result(step, L, base, status);
    if (piece == Piece::failed) host::host_log_message(failure_line);
    return piece;
}

// Runs the INFILE module through require, after clearing its entry in
// package.loaded so that it loads again.
Piece run_script(StepRecord &step, lua_State *L, int base) {
    if (!step.quiet) host::host_log_message("running script...");
    arm_recovery(step.recovery);
    ModuleName name{step.script_name, step.script_name_length};
    if (!protected_call(L, clear_loaded_module, &name)) {
        recovered(L, step.recovery);
        return Piece::failed;
    }
    Piece piece = Piece::failed;
    bool called = protect(L, [&](lua_State *L) {
        int top = lua_gettop(L);
        piece = piece_result(step, L, top, require_module(L, name.text, name.length));
    });
    recovered(L, step.recovery);
    lua_settop(L, base);
    return called ? piece : Piece::failed;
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
    Piece piece = Piece::done;
    if (step.debug) piece = start_debugger(step, L, base);
    if (stops_the_step(piece)) return true;
    if (!step.quiet) host::host_log_message("processing inline code...");
    if (step.assignments)
        piece = run_inline(step, L, base, step.assignments,
                           "%1zThere was an error submitting the assignments");
    if (piece != Piece::done) return stops_the_step(piece);
    if (step.submit_block)
        piece = run_inline(step, L, base, step.submit_block,
                           "%1zThere was an error submitting the provided code");
    if (piece != Piece::done) return stops_the_step(piece);
    if (step.script_name && step.script_name_length > 0) piece = run_script(step, L, base);
    return piece != Piece::failed;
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
    if (!state::end_step(step)) ok = false;
    if (math_exception_at_step_end(step)) ok = false;
    // A finalizer of the closing collection may have called os.exit.
    if (session_exit_requested(step.session) && step.session->state)
        stop_unwinding(step.session->state);
    if (step.housekeeping_failed) ok = false;
    if (step.submission_begun && handle) host::host_submit_end(handle);
    // A step ended from inside Lua ends with its own code (a finalizer of
    // the closing collection may have asked too).
    if (step_end_requested(step)) {
        if (step.session && step.session->state) stop_step_unwinding(step.session->state);
        if (requested_step_code(step) != 0) return requested_step_code(step);
    }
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
    host::host_return_from_step(code);
}

}  // namespace qor::driver
