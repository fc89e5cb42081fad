/*
 * Reads and writes the host's macro variables for Lua and turns the host's statuses into Lua
 * results. A read asks for the number first and for the text only when that number is NaN; a write
 * sorts the Lua value into number or text and then stores it, for a global write possibly in two
 * environments. Values are read and stored inside an Access object, which opens and closes the
 * host's bracket, and no Lua function is called while one is open. A negative status becomes nil
 * and a message, while an argument of the wrong type raises a Lua error before anything is stored.
 */
#include "data/macro_variables.h"

#include <cmath>
#include <cstring>

#include "driver/step_record.h"
#include "host/log.h"
#include "host/macro.h"
#include "logout/status_message.h"
#include "qorhost/status.h"
#include "state/native_libraries.h"

namespace qor::data {

namespace {

constexpr size_t kMessageSize = 256;

// One access to the macro layer, bracketed for the host.
class Access {
  public:
    // Begin and end must pair up on the same environment. Copying is deleted because a copy would
    // send the end a second time.
    explicit Access(qor_macro_env *env) : env_(env) {
        host::host_macro_access(env_, QOR_MACRO_ACCESS_BEGIN);
    }
    ~Access() { host::host_macro_access(env_, QOR_MACRO_ACCESS_END); }
    Access(const Access &) = delete;
    Access &operator=(const Access &) = delete;

  private:
    qor_macro_env *env_;
};

// A text the macro layer handed out, released however the call ends.
struct HostText {
    explicit HostText(qor_macro_env *e) : env(e) {}
    ~HostText() {
        if (text) host::host_macro_free_text(env, text);
    }
    HostText(const HostText &) = delete;
    HostText &operator=(const HostText &) = delete;
    qor_macro_env *env;
    // The host fills this through its address. It stays null until then, so a read that hands out
    // nothing leaves nothing to free.
    char *text = nullptr;
    size_t length = 0;
};

// nil and a message; the message is formatted with the name and status.
int refuse(lua_State *L, const char *format, const char *name, size_t length, int32_t status) {
    char message[kMessageSize];
    // The format picks its own arguments: one with %*s gets the name's length and the name, any
    // other gets just the status. A format that asked for both would read arguments that were not
    // passed.
    size_t n = std::strstr(format, "%*s")
                   ? host::host_format_text(message, sizeof message, format,
                                            static_cast<int>(length), name)
                   : host::host_format_text(message, sizeof message, format, status);
    lua_pushnil(L);
    lua_pushlstring(L, message, n);
    return 2;
}

int refuse_no_environment(lua_State *L) {
    lua_pushnil(L);
    logout::push_status_message(L, QOR_ERR_NO_MACRO_ENVIRONMENT);
    return 2;
}

// Expects that the failed read pushed nothing. Statuses with a case of their own quote the name or
// use the host's status text; the rest fall to the default, which prints the number.
int refuse_read(lua_State *L, int32_t status, const char *name, size_t length) {
    switch (status) {
        case QOR_MACRO_INTERNAL_FAILURE:
            return refuse(L, "%1zin function 'symget': XL failure while getting the value of %*s",
                          name, length, status);
        case QOR_MACRO_NO_ENVIRONMENT:
            return refuse_no_environment(L);
        case QOR_MACRO_BAD_NAME_READ:
            return refuse(L,
                          "%1zin function 'symget': bad argument 1: bad macro variable name: %*s",
                          name, length, status);
        case QOR_MACRO_NO_SUCH_VARIABLE:
            return refuse(L, "%1zin function 'symget': macro variable %*s does not exist", name,
                          length, status);
        default:
            return refuse(L, "%1zin function 'symget': error code %d", name, length, status);
    }
}

int refuse_set(lua_State *L, int32_t status, const char *name, size_t length) {
    switch (status) {
        case QOR_MACRO_BAD_NAME_SET:
            return refuse(L, "in function 'set: bad argument #1: bad macro variable name: %*s",
                          name, length, status);
        case QOR_MACRO_GLOBAL_IS_LOCAL:
            return refuse(
                L, "in function 'set': attempt to %%global a variable that is already local: %*s",
                name, length, status);
        case QOR_MACRO_NO_ENVIRONMENT:
            return refuse_no_environment(L);
        case QOR_MACRO_READ_ONLY:
            return refuse(L, "in function 'set': %*s is read-only", name, length, status);
        case QOR_MACRO_INTERNAL_FAILURE:
            return refuse(L, "in function 'set': XL failure while setting the value of %*s", name,
                          length, status);
        default:
            return refuse(L, "in function 'set': error code %d", name, length, status);
    }
}

// A value to store: numeric (nil, booleans, numbers) or text.
struct MacroValue {
    bool numeric = true;
    double number = 0;
    const char *text = nullptr;
    size_t length = 0;
};

// The Lua type decides, not the look of the value: the string "12" is stored as text, the number
// 12 as a number. Text points into Lua's own string, so the argument must stay on the stack until
// the value has been assigned.
MacroValue classify(lua_State *L, int index) {
    MacroValue v;
    switch (lua_type(L, index)) {
        case LUA_TNONE:
        case LUA_TNIL:
            // A call without a second argument is treated like nil and stores the missing value;
            // it is not an error.
            v.number = state::missing_value();
            break;
        case LUA_TBOOLEAN:
            v.number = lua_toboolean(L, index) ? 1 : 0;
            break;
        case LUA_TNUMBER:
            v.number = lua_tonumber(L, index);
            break;
        case LUA_TSTRING:
            v.numeric = false;
            v.text = lua_tolstring(L, index, &v.length);
            break;
        default:
            // This does not return. It is raised before assign opens the bracket, so no access is
            // cut short.
            luaL_error(L,
                       "in function 'set': bad argument #2: can't assign a %s to a macro variable",
                       luaL_typename(L, index));
    }
    return v;
}

int32_t assign(qor_macro_env *env, const char *name, size_t length, const MacroValue &v,
               int32_t scope) {
    Access access(env);
    // The result is computed before the destructor of access runs, so the store itself lies inside
    // the bracket.
    return v.numeric ? host::host_macro_set_number(env, name, length, v.number, scope, 0)
                     : host::host_macro_set_text(env, name, length, v.text, v.length, scope, 0);
}

// Returns true, or nil and a message. Both arguments are checked before the first store, so a bad
// type changes no variable.
int set_variable(lua_State *L, bool global) {
    state::SessionRecord &s = driver::require_session(L);
    qor_macro_env *env = host::host_macro_env(global ? static_cast<const void *>(s.print_target)
                                                     : static_cast<const void *>(s.current_handle));
    size_t length = 0;
    const char *name = luaL_checklstring(L, 1, &length);
    MacroValue value = classify(L, 2);
    const int32_t scope = global ? QOR_MACRO_SCOPE_GLOBAL : QOR_MACRO_SCOPE_NEAREST;
    int32_t status = assign(env, name, length, value, scope);
    // Zero and positive statuses count as success. The second store is tried only after the first
    // succeeded, and its status then replaces the first one.
    if (global && status >= 0) {
        // The task's own session may have an environment of its own.
        qor_macro_env *current = host::host_current_macro_env();
        // Without this comparison the same environment would be written twice.
        if (current && current != env)
            status = assign(current, name, length, value, QOR_MACRO_SCOPE_GLOBAL);
    }
    if (status < 0) return refuse_set(L, status, name, length);
    lua_pushboolean(L, 1);
    return 1;
}

}  // namespace

int32_t push_macro_variable(lua_State *L, qor_macro_env *env, const char *name, size_t length) {
    char work[QOR_MACRO_WORK_SIZE];
    double number = 0;
    int32_t status;
    {
        // The block ends the access before anything is pushed, since a Lua call may raise an
        // error.
        Access access(env);
        status = host::host_macro_get_number(env, name, length, &number, QOR_MACRO_READ, work);
    }
    if (status < 0) return status;
    // A usable number settles the read: for 42 the number 42 is pushed and the text is never
    // requested. NaN means the value has to be fetched as text.
    if (!std::isnan(number)) {
        lua_pushnumber(L, number);
        return status;
    }
    // Declared outside the block so that the text outlives the access and is still there when it
    // is copied into Lua below.
    HostText value(env);
    {
        Access access(env);
        status = host::host_macro_get_text(env, name, length, &value.text, &value.length,
                                           QOR_MACRO_READ, work);
    }
    if (status < 0) return status;
    // Just a lone point or a null text gives nil. Two points have length 2 and stay text, and a
    // non-null text of length 0 becomes an empty string.
    if (!value.text || (value.length == 1 && value.text[0] == '.')) {
        lua_pushnil(L);
    } else {
        lua_pushlstring(L, value.text, value.length);
    }
    return status;
}

int qor_symget(lua_State *L) {
    state::SessionRecord &s = driver::require_session(L);
    qor_macro_env *env = host::host_macro_env(s.current_handle);
    size_t length = 0;
    const char *name = luaL_checklstring(L, 1, &length);
    const int32_t status = push_macro_variable(L, env, name, length);
    if (status < 0) return refuse_read(L, status, name, length);
    return 1;
}

int qor_symput(lua_State *L) {
    return set_variable(L, false);
}

int qor_gsymput(lua_State *L) {
    return set_variable(L, true);
}

}  // namespace qor::data
