#include "logout/argument_error.h"

#include "state/registry_keys.h"

namespace qor::logout {

namespace {

// The metatable of the qor table, where resolved host functions are cached.
constexpr char kQorMetatable[] = "qormeta";

// Looks for the function at `function` among the string keys of the table at
// the top of the stack, raw. On a hit replaces the table by the name, with
// `prefix` before it, and returns true; otherwise pops the table.
bool find_key_of(lua_State *L, int function, const char *prefix) {
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, function)) {
            lua_pushfstring(L, "%s%s", prefix, lua_tostring(L, -2));
            lua_replace(L, -4);  // the table's slot
            lua_pop(L, 2);
            return true;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return false;
}

// Pushes the function's own name: a host function cached in the qor table's
// metatable, a method of data set handles, or an entry of the qor table.
bool push_own_name(lua_State *L, int function) {
    luaL_getmetatable(L, kQorMetatable);
    if (find_key_of(L, function, "qor.")) return true;
    luaL_getmetatable(L, state::keys::kDatasetMetatable);
    if (find_key_of(L, function, "")) return true;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushliteral(L, "qor");
    lua_rawget(L, -2);
    lua_remove(L, -2);
    return find_key_of(L, function, "qor.");
}

}  // namespace

void raise_argument_error(lua_State *L, int arg, const char *message) {
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar) || !lua_getinfo(L, "n", &ar) || ar.name != nullptr)
        luaL_argerror(L, arg, message);
    lua_getinfo(L, "f", &ar);
    if (!push_own_name(L, lua_gettop(L))) luaL_argerror(L, arg, message);
    luaL_error(L, "bad argument #%d to '%s' (%s)", arg, lua_tostring(L, -1), message);
    __builtin_unreachable();
}

void raise_type_error(lua_State *L, int arg, int expected_type) {
    const char *message = lua_pushfstring(L, "%s expected, got %s", lua_typename(L, expected_type),
                                          luaL_typename(L, arg));
    raise_argument_error(L, arg, message);
}

}  // namespace qor::logout
