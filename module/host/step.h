// End of step and host callbacks.
#pragma once

#include "host/kernel_access.h"

namespace qor::host {

// Ends the running step with `code`; does not return. Never call it beneath a Lua frame.
[[noreturn]] inline void host_end_step(int32_t code, int32_t reserved = 0) {
    use(QOR_FAMILY_STEP)->step->end_step(code, reserved);
    __builtin_unreachable();
}

// Ends the running step with `code` as the step function returns; a host
// without the routine is given the code through host_end_step.
inline void host_return_from_step(int32_t code) {
    if (auto set = use(QOR_FAMILY_STEP)->step->set_step_result) return set(code);
    host_end_step(code);
}

inline qor_status host_make_callback(void (*function)(void), qor_callback **out, void *owner) {
    return use(QOR_FAMILY_STEP)->step->make_callback(function, out, owner,
                                                     binding().module_token);
}

inline void host_free_callback(qor_callback *callback) {
    use(QOR_FAMILY_STEP)->step->free_callback(callback);
}

inline qor_task *host_current_task() { return kernel()->task; }

inline unsigned char host_upcase_byte(unsigned char c) { return kernel()->upcase_table[c]; }

}  // namespace qor::host

namespace qor::host {

inline void host_set_math_handler(qor_math_handler handler, void *data) {
    use(QOR_FAMILY_STEP)->step->set_math_handler(handler, data);
}

inline void host_math_recover(qor_recovery_point *point, int32_t value) {
    use(QOR_FAMILY_STEP)->step->math_recover(point, value);
}

inline qor_status host_at_session_end(void (*function)(void *), void *data) {
    return use(QOR_FAMILY_STEP)->step->at_session_end(function, data);
}

// A host without the routine ends no session early.
inline void host_end_session(int32_t exit_status) {
    if (auto end = use(QOR_FAMILY_STEP)->step->end_session) end(exit_status);
}

}  // namespace qor::host
