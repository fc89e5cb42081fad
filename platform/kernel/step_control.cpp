/*
 * Runs a module's step function and gives modules a table of routines to end the step or the
 * session from inside. Ending a step throws StepEnded, which unwinds the module's frames back to
 * call_step_function, where it becomes the return code. Ending the session only records a request,
 * which the host reads through session_end_requested and requested_exit_status. Functions
 * registered for the session's end then run in run_session_end_functions, which also clears the
 * request. This state is shared by the whole process and has no locking.
 */
#include "kernel/step_control.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "kernel/host.h"
#include "kernel/interrupts.h"
#include "kernel/math_traps.h"
#include "qorhost/status.h"

namespace qor::kernel {

namespace {

// A depth rather than a flag, as a step may run another step; call_step_function raises and lowers
// it.
int running_steps = 0;
int32_t step_result = 0;  // of the innermost running step

void end_step_routine(int32_t code, int32_t) {
    if (running_steps == 0) {
        // Nothing to return to: a module bug, reported rather than ignored.
        Host::current().log().error("A procedure tried to end a step while none was running.");
        std::abort();
    }
    throw StepEnded{code};
}

// The caller owns the returned handle and gives it back to free_callback_routine. The handle is a
// Callback under an opaque type, so the two casts must stay a matching pair.
qor_status make_callback_routine(void (*function)(void), qor_callback **out, void *owner,
                                 void *module_token) {
    if (!function || !out) return QOR_ERR_BAD_ARGUMENT;
    *out = reinterpret_cast<qor_callback *>(new Callback{function, owner, module_token});
    return QOR_OK;
}

void free_callback_routine(qor_callback *callback) {
    delete reinterpret_cast<Callback *>(callback);
}

struct SessionEndFunction {
    void (*function)(void *);
    void *data;
};
std::vector<SessionEndFunction> session_end_functions;

qor_status at_session_end_routine(void (*function)(void *), void *data) {
    if (!function) return QOR_ERR_BAD_ARGUMENT;
    // The same function with the same data is registered once and a repeat still succeeds; the
    // same function with other data is a separate entry.
    for (const SessionEndFunction &f : session_end_functions)
        if (f.function == function && f.data == data) return QOR_OK;
    session_end_functions.push_back({function, data});
    return QOR_OK;
}

bool end_requested = false;
int32_t exit_status = 0;

void end_session_routine(int32_t status) {
    if (end_requested) return;  // the first request holds
    end_requested = true;
    exit_status = status;
}

// Sets the code without leaving the step. It counts only when the step returns normally, as a code
// given to end_step takes its place.
void set_step_result_routine(int32_t code) { step_result = code; }

const qor_step_routines kStep = {end_step_routine,      make_callback_routine,
                                 free_callback_routine, set_math_handler,
                                 math_recover,          at_session_end_routine,
                                 end_session_routine,   set_step_result_routine};

}  // namespace

const qor_step_routines *step_routines() { return &kStep; }

bool step_running() { return running_steps > 0; }

// An interrupt that ends the session counts as a request, with its status.
bool session_end_requested() { return end_requested || interrupt_ended_session(); }

// A module's own request outranks an interrupt, so its status is the one returned when both have
// happened.
int32_t requested_exit_status() {
    return end_requested ? exit_status : interrupt_ended_session() ? kInterruptedExitStatus : 0;
}

void run_session_end_functions() {
    std::vector<SessionEndFunction> functions;
    // The list is emptied before any function runs. One that registers another function therefore
    // cannot disturb this loop, and the new entry waits for the next call.
    functions.swap(session_end_functions);
    for (auto it = functions.rbegin(); it != functions.rend(); ++it) it->function(it->data);
    // The request belonged to the session that has now ended.
    end_requested = false;
    exit_status = 0;
}

int32_t call_step_function(qor_step_function step) {
    ++running_steps;
    int32_t code = 0;
    // If an outer step has set 4 and runs a nested step that sets 8, the nested call returns 8 and
    // the outer code is 4 again afterwards.
    const int32_t outer_result = step_result;  // a nested step's code is its own
    step_result = 0;
    MathTrapScope traps(Host::exists() && Host::current().math_traps());
    // The procedure's code writes each line at once, after the host's.
    std::optional<Log::Batch> direct;
    // The optional lets the step run without a host; with one, the batch lasts until this function
    // returns, so it also covers the out-of-memory message below.
    if (Host::exists()) direct.emplace(Host::current().log(), false);
    try {
        step();
        code = step_result;
    } catch (const StepEnded &ended) {
        code = ended.code;
    } catch (const std::bad_alloc &) {
        Host::current().log().error("The host ran out of memory; the step is stopped.");
        code = kStepOutOfMemory;
    }
    step_result = outer_result;
    --running_steps;
    return code;
}

}  // namespace qor::kernel
