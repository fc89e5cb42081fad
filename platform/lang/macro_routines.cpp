// The kernel's macro family: macro variables for modules.

#include <cmath>
#include <cstring>

#include "lang/language.h"
#include "lang/macro_text.h"
#include "qorhost/macro.h"
#include "qorhost/status.h"

namespace qor::lang {

namespace {

MacroVariables &variables() {
    return Language::current().macros().variables();
}

// Accepts an environment only if its session is known and owns this very object: the address is
// compared, so a copy of the struct does not pass.
bool known(const qor_macro_env *env) {
    if (!env) return false;
    SessionData *data = Language::current().sessions().find(env->session);
    return data && &data->env == env;
}

qor_macro_env *env_of(const void *handle) {
    SessionData *data = Language::current().sessions().find(handle);
    return data ? &data->env : nullptr;
}

// Any phase other than begin counts as an end, so begin and end calls must come in pairs to bring
// the depth back. An unknown environment is ignored, as there is no status to return.
void access(qor_macro_env *env, int32_t phase) {
    if (!known(env)) return;
    env->access_depth += phase == QOR_MACRO_ACCESS_BEGIN ? 1 : -1;
}

// The value a name has now, or a reading status.
int32_t find_value(qor_macro_env *env, const char *name, size_t length, const std::string *&value) {
    // Shared by both readers. `value` points at the stored string rather than a copy, so they use
    // it at once. The name is looked up in the active scope, not in one tied to `env`.
    if (!known(env)) return QOR_MACRO_NO_ENVIRONMENT;
    if (!name) return QOR_MACRO_BAD_NAME_READ;
    std::string_view n(name, length);
    // Only valid names are ever stored, so a name found needs no check.
    value = variables().lookup(Language::current().active_scope(), n);
    if (value) return 0;
    return valid_macro_name(n) ? QOR_MACRO_NO_SUCH_VARIABLE : QOR_MACRO_BAD_NAME_READ;
}

int32_t get_number(qor_macro_env *env, const char *name, size_t length, double *out, int32_t,
                   char *) {
    const std::string *value = nullptr;
    int32_t status = find_value(env, name, length, value);
    if (status < 0) return status;
    if (!out) return QOR_MACRO_INTERNAL_FAILURE;
    // Most values hold no quoting marks: read without a copy.
    bool read = value->find(kQuoteMark) == std::string::npos ? read_number(*value, *out)
                                                              : read_number(unquote(*value), *out);
    // Text that is not a number is no failure: the caller gets NaN with status 0 and has to test
    // for it.
    if (!read) *out = std::nan("");
    return 0;
}

// Returns a copy with quoting marks removed, which the caller owns and gives back through
// free_text. The outputs are written only on success.
int32_t get_text(qor_macro_env *env, const char *name, size_t length, char **text,
                 size_t *text_length, int32_t, char *) {
    const std::string *value = nullptr;
    int32_t status = find_value(env, name, length, value);
    if (status < 0) return status;
    if (!text || !text_length) return QOR_MACRO_INTERNAL_FAILURE;
    std::string plain = unquote(*value);
    // One extra byte holds the terminating zero, which text_length does not count. The nothrow
    // form turns lack of memory into a status here.
    char *copy = new (std::nothrow) char[plain.size() + 1];
    if (!copy) return QOR_MACRO_INTERNAL_FAILURE;
    std::memcpy(copy, plain.data(), plain.size());
    copy[plain.size()] = '\0';
    *text = copy;
    *text_length = plain.size();
    return 0;
}

void free_text(qor_macro_env *, char *text) {
    // Must stay the counterpart of the new[] in get_text. A null pointer is allowed.
    delete[] text;
}

// Both setters end here, so the checks and the mapping from Assign to a status exist once.
int32_t set_value(qor_macro_env *env, const char *name, size_t length, std::string value,
                  int32_t scope) {
    if (!known(env)) return QOR_MACRO_NO_ENVIRONMENT;
    if (!name) return QOR_MACRO_BAD_NAME_SET;
    std::string_view n(name, length);
    Scope *active = Language::current().active_scope();
    // Only the global scope code is singled out; every other value takes the ordinary assignment
    // from the active scope.
    Assign result = scope == QOR_MACRO_SCOPE_GLOBAL
                        ? variables().assign_global(active, n, std::move(value))
                        : variables().assign(active, n, std::move(value));
    switch (result) {
        case Assign::ok:
            return 0;
        case Assign::bad_name:
            return QOR_MACRO_BAD_NAME_SET;
        case Assign::global_is_local:
            return QOR_MACRO_GLOBAL_IS_LOCAL;
        case Assign::read_only:
            return QOR_MACRO_READ_ONLY;
    }
    return QOR_MACRO_INTERNAL_FAILURE;
}

int32_t set_number(qor_macro_env *env, const char *name, size_t length, double value, int32_t scope,
                   int32_t) {
    return set_value(env, name, length, render_number(value), scope);
}

int32_t set_text(qor_macro_env *env, const char *name, size_t length, const char *text,
                 size_t text_length, int32_t scope, int32_t) {
    // A null text is accepted with length 0 and stores an empty value. The length decides where
    // the text ends, so zero bytes inside it are kept.
    if (!text && text_length) return QOR_MACRO_INTERNAL_FAILURE;
    return set_value(env, name, length, std::string(text ? text : "", text_length), scope);
}

qor_macro_env *current_env() {
    return env_of(Language::current().host().task().session);
}

// The entries are matched by position, so their order must follow the fields of
// qor_macro_routines.
const qor_macro_routines kMacro = {env_of,    access,     get_number, get_text,
                                   free_text, set_number, set_text,   current_env};

}  // namespace

const qor_macro_routines *macro_routines() {
    // The table is static and constant, so callers may keep the pointer and must not free it.
    return &kMacro;
}

}  // namespace qor::lang
