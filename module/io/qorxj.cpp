/*
 * Reads and assigns macro variables of the environment the host reports as current. Each call
 * fetches that environment anew, hands name and value to the macro layer and gets a status back.
 * Negative statuses become nil and a message through refuse_get or refuse_set, while arguments of
 * a wrong type raise Lua errors. Assignments run inside an Access, which must end before control
 * goes back to Lua.
 */
#include "io/qorxj.h"

#include <cstring>

#include "data/macro_variables.h"
#include "host/log.h"
#include "host/macro.h"
#include "logout/status_message.h"
#include "qorhost/status.h"
#include "state/native_libraries.h"

namespace qor::io {

namespace {

constexpr size_t kMessageSize = 256;

// One access to the macro layer, bracketed for the host.
struct Access {
    // Begin and end are paired by the object's lifetime, and copying is deleted so that one begin
    // never gets two ends. No Lua call that can raise an error belongs inside this lifetime,
    // because a jump out of C could skip the destructor.
    explicit Access(qor_macro_env *e) : env(e) {
        host::host_macro_access(env, QOR_MACRO_ACCESS_BEGIN);
    }
    ~Access() { host::host_macro_access(env, QOR_MACRO_ACCESS_END); }
    Access(const Access &) = delete;
    Access &operator=(const Access &) = delete;
    qor_macro_env *env;
};

// nil and a message: "%*s" takes the name, "%d" the status.
int refuse(lua_State *L, const char *format, const char *name, size_t length, int32_t status) {
    char message[kMessageSize];
    // The arguments passed depend on the format. "%*s" consumes two, the length as an int and then
    // the name; otherwise the status is the single argument. A format must therefore hold exactly
    // one of "%*s" and "%d", or the formatter would read arguments that do not match.
    size_t n = std::strstr(format, "%*s")
                   ? host::host_format_text(message, sizeof message, format,
                                            static_cast<int>(length), name)
                   : host::host_format_text(message, sizeof message, format, status);
    lua_pushnil(L);
    lua_pushlstring(L, message, n);
    return 2;
}

int refuse_get(lua_State *L, int32_t status, const char *name, size_t length) {
    // Known statuses name the variable. A missing environment has nothing to do with the name and
    // uses the host's status text, and an unknown status is shown as its number.
    switch (status) {
        case QOR_MACRO_INTERNAL_FAILURE:
            return refuse(L, "in function 'get': XL failure while getting the value of %*s", name,
                          length, status);
        case QOR_MACRO_NO_ENVIRONMENT:
            lua_pushnil(L);
            logout::push_status_message(L, QOR_ERR_NO_MACRO_ENVIRONMENT);
            return 2;
        case QOR_MACRO_BAD_NAME_READ:
            return refuse(L, "in function 'get': bad argument #1: bad macro variable name: %*s",
                          name, length, status);
        case QOR_MACRO_NO_SUCH_VARIABLE:
            return refuse(L, "in function 'get': macro variable %*s does not exist", name, length,
                          status);
        default:
            return refuse(L, "in function 'get': error code %d", name, length, status);
    }
}

int refuse_set(lua_State *L, int32_t status, const char *name, size_t length) {
    switch (status) {
        case QOR_MACRO_BAD_NAME_SET:
            return refuse(L, "in function 'set: bad argument #1: bad macro variable name: %*s",
                          name, length, status);
        case QOR_MACRO_GLOBAL_IS_LOCAL:
            // The percent sign before the word global is doubled because this text goes through
            // the formatter, which would take a single one as the start of a conversion.
            return refuse(
                L, "in function 'set': attempt to %%global a variable that is already local: %*s",
                name, length, status);
        case QOR_MACRO_NO_ENVIRONMENT:
            lua_pushnil(L);
            logout::push_status_message(L, QOR_ERR_NO_MACRO_ENVIRONMENT);
            return 2;
        case QOR_MACRO_READ_ONLY:
            return refuse(L, "in function 'set': %*s is read-only", name, length, status);
        case QOR_MACRO_INTERNAL_FAILURE:
            return refuse(L, "in function 'set': XL failure while setting the value of %*s", name,
                          length, status);
        default:
            return refuse(L, "in function 'set': error code %d", name, length, status);
    }
}

int qorxj_get(lua_State *L) {
    qor_macro_env *env = host::host_current_macro_env();
    size_t length = 0;
    const char *name = luaL_checklstring(L, 1, &length);
    // On success the value is already on the stack, which is why the function then just returns 1.
    const int32_t status = data::push_macro_variable(L, env, name, length);
    if (status < 0) return refuse_get(L, status, name, length);
    return 1;
}

int qorxj_set(lua_State *L) {
    qor_macro_env *env = host::host_current_macro_env();
    size_t length = 0;
    const char *name = luaL_checklstring(L, 1, &length);
    bool numeric = true;
    double number = 0;
    const char *text = nullptr;
    size_t text_length = 0;
    // The choice follows the actual Lua type, so the string "12" is stored as text and the number
    // 12 as a number. numeric stays true unless the value is a string.
    switch (lua_type(L, 2)) {
        case LUA_TNONE:
        case LUA_TNIL:
            // Assigning nil, or leaving the value out, does not delete the variable: it sets the
            // missing value as a number.
            number = state::missing_value();
            break;
        case LUA_TBOOLEAN:
            number = lua_toboolean(L, 2) ? 1 : 0;
            break;
        case LUA_TNUMBER:
            number = lua_tonumber(L, 2);
            break;
        case LUA_TSTRING:
            numeric = false;
            text = lua_tolstring(L, 2, &text_length);
            break;
        default:
            // Raised before the Access exists, so no begin is left without its end.
            return luaL_error(
                L, "in function 'set': bad argument #2: can't assign a %s to a macro variable",
                luaL_typename(L, 2));
    }
    int32_t status;
    {
        // The inner block ends the access as soon as the status is known. The results below are
        // pushed after that, since pushing a string can raise a memory error.
        Access access(env);
        status = numeric ? host::host_macro_set_number(env, name, length, number,
                                                       QOR_MACRO_SCOPE_NEAREST, 0)
                         : host::host_macro_set_text(env, name, length, text, text_length,
                                                     QOR_MACRO_SCOPE_NEAREST, 0);
    }
    // The name still points into argument 1, which stays on the stack, so it can be used in the
    // message.
    if (status < 0) return refuse_set(L, status, name, length);
    lua_pushboolean(L, 1);
    return 1;
}

}  // namespace

int luaopen_qorxj(lua_State *L) {
    static const luaL_Reg functions[] = {
        {"get", qorxj_get}, {"set", qorxj_set}, {nullptr, nullptr}};
    luaL_newlib(L, functions);
    return 1;
}

}  // namespace qor::io
