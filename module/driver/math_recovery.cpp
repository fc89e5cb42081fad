#include "driver/math_recovery.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "driver/running_thread.h"
#include "driver/step_record.h"
#include "host/log.h"
#include "host/step.h"

namespace qor::driver {

namespace {

// The error value that unwinds an interrupted piece.
int recovery_sentinel;

// The exception the handler saw and nobody has reported yet. Only the
// signal handler sets it, and the host masks the traps until recovery, so
// there is never more than one.
struct PendingException {
    volatile sig_atomic_t set = 0;
    lua_State *thread = nullptr;  // where its hook waits
    int line = 0;                 // the faulting line; 0 when there is none
    char source[LUA_IDSIZE] = {};
};
PendingException pending;

// Position of the running code of `thread`, as luaL_where at level 0 would
// give it, taken from a signal handler: lua_getstack and lua_getinfo with
// "Sl" only read the state. At this moment the running instruction is the
// faulting one; by the time the hook runs it is the next one.
void note_position(lua_State *thread) {
    pending.line = 0;
    lua_Debug ar;
    if (!lua_getstack(thread, 0, &ar) || !lua_getinfo(thread, "Sl", &ar) || ar.currentline <= 0)
        return;
    std::memcpy(pending.source, ar.short_src, sizeof pending.source);
    pending.source[sizeof pending.source - 1] = '\0';
    pending.line = ar.currentline;
}

// Writes the note of the pending exception and forgets it.
void report_pending() {
    char where[sizeof pending.source + 16] = "";
    if (pending.line > 0)
        std::snprintf(where, sizeof where, "%s:%d: ", pending.source, pending.line);
    pending.set = 0;
    host::host_log_message("%3z%sMath exception occurred", where);
}

void unwind_hook(lua_State *L, lua_Debug *) {
    lua_pushlightuserdata(L, &recovery_sentinel);
    lua_error(L);
}

void math_hook(lua_State *L, lua_Debug *) {
    if (!pending.set || pending.thread != L) {
        lua_sethook(L, nullptr, 0, 0);  // its exception was settled elsewhere
        return;
    }
    report_pending();
    StepRecord *step = current_step();
    lua_State *main_thread = step && step->session ? step->session->state : nullptr;
    if (!step || !step->recovery.armed || !main_thread) {
        // No piece of user code is running: nothing to recover to.
        lua_sethook(L, nullptr, 0, 0);
        host::host_math_recover(nullptr, 0);
        return;
    }
    host::host_math_recover(&step->recovery, 1);
    // Every thread of the piece fails in turn as control comes back to it.
    for (ThreadActivation *a = innermost_activation(); a; a = a->outer)
        lua_sethook(a->thread, unwind_hook, LUA_MASKCOUNT, 1);
    lua_sethook(main_thread, unwind_hook, LUA_MASKCOUNT, 1);
    lua_sethook(L, unwind_hook, LUA_MASKCOUNT, 1);
    unwind_hook(L, nullptr);
}

}  // namespace

void math_exception_handler(void *data, int32_t) {
    ThreadActivation *running = innermost_activation();
    lua_State *thread = running ? running->thread : static_cast<lua_State *>(data);
    if (!thread) return;
    note_position(thread);
    pending.thread = thread;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    pending.set = 1;
    lua_sethook(thread, math_hook, LUA_MASKCOUNT, 1);
}

void arm_recovery(qor_recovery_point &point) {
    StepRecord *step = current_step();
    if (!point.armed && step && &step->recovery == &point)
        step->outer_activations = begin_activation_chain();
    point.value = 0;
    point.armed = 1;
}

bool recovered(lua_State *L, qor_recovery_point &point) {
    StepRecord *step = current_step();
    if (point.armed && step && &step->recovery == &point)
        restore_activation_chain(step->outer_activations);
    point.armed = 0;
    bool interrupted = point.value != 0;
    if (pending.set) {
        // The piece's last act faulted and no instruction came after it.
        lua_sethook(pending.thread, nullptr, 0, 0);
        report_pending();
        host::host_math_recover(nullptr, 0);
        interrupted = true;
    }
    if (!interrupted) return false;
    lua_sethook(L, nullptr, 0, 0);
    point.value = 0;
    return true;
}

bool math_exception_at_step_end(StepRecord &step) {
    if (!pending.set) return false;
    // A closed state took its threads with it.
    if (step.session && step.session->state) lua_sethook(pending.thread, nullptr, 0, 0);
    report_pending();
    host::host_math_recover(nullptr, 0);
    return true;
}

void coroutine_returned(lua_State *coroutine, lua_State *resumer) {
    if (!pending.set || pending.thread != coroutine) return;
    lua_sethook(coroutine, nullptr, 0, 0);
    pending.thread = resumer;
    lua_sethook(resumer, math_hook, LUA_MASKCOUNT, 1);
}

}  // namespace qor::driver
