// Host macro variable wrappers.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/macro.h"

namespace qor::host {

// Yields the environment that the other wrappers here take, apart from host_current_macro_env. The
// result is not tested for null.
inline qor_macro_env *host_macro_env(const void *handle) {
    return use(QOR_FAMILY_MACRO)->macro->env(handle);
}

inline void host_macro_access(qor_macro_env *env, int32_t phase) {
    use(QOR_FAMILY_MACRO)->macro->access(env, phase);
}

// Returns a plain int32_t, not a qor_status, so keep its codes apart from those of other families.
// work has no size argument, so the caller must know how much room is needed.
inline int32_t host_macro_get_number(qor_macro_env *env, const char *name, size_t length,
                                     double *out, int32_t mode, char *work) {
    return use(QOR_FAMILY_MACRO)->macro->get_number(env, name, length, out, mode, work);
}

// Text received through *text is given back with host_macro_free_text, using the same environment.
inline int32_t host_macro_get_text(qor_macro_env *env, const char *name, size_t length, char **text,
                                   size_t *text_length, int32_t mode, char *work) {
    return use(QOR_FAMILY_MACRO)->macro->get_text(env, name, length, text, text_length, mode, work);
}

inline void host_macro_free_text(qor_macro_env *env, char *text) {
    use(QOR_FAMILY_MACRO)->macro->free_text(env, text);
}

inline int32_t host_macro_set_number(qor_macro_env *env, const char *name, size_t length,
                                     double value, int32_t scope, int32_t reserved = 0) {
    return use(QOR_FAMILY_MACRO)->macro->set_number(env, name, length, value, scope, reserved);
}

// The text is measured by text_length, so a value can be set from part of a larger buffer without
// copying it first.
inline int32_t host_macro_set_text(qor_macro_env *env, const char *name, size_t length,
                                   const char *text, size_t text_length, int32_t scope,
                                   int32_t reserved = 0) {
    return use(QOR_FAMILY_MACRO)
        ->macro->set_text(env, name, length, text, text_length, scope, reserved);
}

// Needs no handle, for callers that have none to pass to host_macro_env.
inline qor_macro_env *host_current_macro_env() {
    return use(QOR_FAMILY_MACRO)->macro->current_env();
}

}  // namespace qor::host
