/*
 * Creates the global qor table and resolves its names on first use. A missing key runs
 * resolve_name, which tries the cache, then the host's functions, then the compiled ones. The
 * closure it finds is stored in the metatable, so later uses of that name skip the host lookup.
 */
#include "funcs/qorfuncs.h"

#include "funcs/compiled_caller.h"
#include "funcs/function_caller.h"
#include "host/func.h"
#include "host/message.h"
#include "logout/status_message.h"
#include "qorhost/status.h"

namespace qor::funcs {

namespace {

constexpr char kMetatable[] = "qormeta";
constexpr int kVariableMaximum = 32767;

// __index (table, name): a cached closure, a new closure for a host
// function, or nil. The closures are cached in the metatable itself, so a
// raw get on qor stays nil.
int resolve_name(lua_State *L) {
    luaL_getmetatable(L, kMetatable);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);

    size_t length = 0;
    const char *name = luaL_checklstring(L, 2, &length);
    qor_session *top = logout::top_level_handle(L);
    qor_routine_info info{};
    qor_routine_handle routine = 0;
    if (!host::kernel()->func ||
        host::host_find_routine(top, name, length, QOR_ROUTINE_FUNCTION, &info, &routine) < 0) {
        // A name found nowhere gives nil and is not cached, so a function defined later can still
        // be found.
        if (!host::kernel()->zunc || !push_compiled_caller(L)) {
            lua_pushnil(L);
            return 1;
        }
        // The closure is pushed a second time for the cache, which leaves the first copy on top as
        // the return value.
        lua_pushvalue(L, 2);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);  // cache it in qormeta
        return 1;
    }
    qor_function_info function = info.function;
    if (function.flags & QOR_FUNC_NOT_DYNAMIC) {
        qor_status attach = host::host_set_message_parameter(2, length, 4, name, length);
        logout::raise_status_message(L, top, attach < 0 ? attach : QOR_ERR_NOT_CALLABLE_HERE);
    }
    // push_function_caller keeps this entry point for good, while the variable caller resolves its
    // own on each call.
    qor_routine_entry entry = nullptr;
    qor_status status = host::host_routine_entry(top, routine, &entry);
    if (status < 0) logout::raise_status_message(L, top, status);

    // An open-ended function has no bound to size a preallocated vector by: 1 and 0 become 1 to
    // 32767 with a frame per call.
    if (function.max_args <= 0 && function.min_args > 0) {
        function.max_args = kVariableMaximum;
        push_variable_caller(L, routine, function);
    } else if (!push_function_caller(L, entry, function)) {
        logout::raise_status_message(L, top, -1);
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);  // cache it in qormeta
    return 1;
}

}  // namespace

int luaopen_qorfuncs(lua_State *L) {
    lua_newtable(L);
    luaL_newmetatable(L, kMetatable);
    lua_pushcfunction(L, resolve_name);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "qor");
    return 1;
}

}  // namespace qor::funcs
