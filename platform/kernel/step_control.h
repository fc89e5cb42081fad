// Running a module's procedure step function and ending it from inside.
#pragma once

#include <cstdint>

#include "qorhost/module.h"

namespace qor::kernel {

// Thrown by the end-of-step routine; caught only by call_step_function.
struct StepEnded {
    int32_t code;
};

// The return code of a step stopped because the host ran out of memory.
inline constexpr int32_t kStepOutOfMemory = 1012;

// Calls a step function and returns the code it ended with (0 when it
// returned without ending the step). A step that runs the host out of
// memory is stopped with an error line and kStepOutOfMemory.
int32_t call_step_function(qor_step_function step);

// True while a step function is running (so end_step has somewhere to go).
bool step_running();

const qor_step_routines *step_routines();

// Calls the functions registered with at_session_end, newest first, once;
// then forgets a request to end the session.
void run_session_end_functions();

// Whether a module asked for the session to end (end_session), and the
// exit status it gave; read them before the session ends.
bool session_end_requested();
int32_t requested_exit_status();

// A wrapped module function, as host_make_callback hands it out.
struct Callback {
    void (*function)(void);
    void *owner;
    void *module_token;
};

}  // namespace qor::kernel
