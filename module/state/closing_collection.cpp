#include "state/closing_collection.h"

#include <cstring>

#include "driver/lua_errors.h"
#include "driver/protected_call.h"
#include "state/registry_access.h"

namespace qor::state {

namespace {

// A pathological finalizer can make new failing garbage for ever.
constexpr int kMostFailingCollections = 100;

void full_collection(lua_State *L, void *) {
    lua_gc(L, LUA_GCCOLLECT, 0);
}

// Stack slots of the walk.
constexpr int kVisited = 1;  // object -> true
constexpr int kPending = 2;  // array of objects still to look at
constexpr int kFound = 3;    // array of objects with a Lua finalizer, in the order found

bool may_hold_objects(lua_State *L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TTABLE:
        case LUA_TFUNCTION:
        case LUA_TUSERDATA:
            return true;
        default:
            return false;
    }
}

void append(lua_State *L, int array, int index) {
    if (!may_hold_objects(L, index)) return;
    lua_pushvalue(L, index);
    lua_rawseti(L, array, static_cast<int>(lua_rawlen(L, array)) + 1);
}

// Pushes the Lua function that finalizes the object at `index`, or nothing
// (false) when it has none.
bool push_lua_finalizer(lua_State *L, int index) {
    if (!lua_getmetatable(L, index)) return false;
    lua_pushliteral(L, "__gc");
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_isfunction(L, -1) && !lua_iscfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

// Queues what the object on top refers to, and records it when it has a
// Lua finalizer. Pops it.
void look_at(lua_State *L) {
    int object = lua_gettop(L);
    if (push_lua_finalizer(L, object)) {
        lua_pop(L, 1);
        append(L, kFound, object);
    }
    if (lua_getmetatable(L, object)) {
        append(L, kPending, -1);
        lua_pop(L, 1);
    }
    switch (lua_type(L, object)) {
        case LUA_TTABLE:
            lua_pushnil(L);
            while (lua_next(L, object)) {
                append(L, kPending, -2);
                append(L, kPending, -1);
                lua_pop(L, 1);
            }
            break;
        case LUA_TUSERDATA:
            lua_getuservalue(L, object);
            append(L, kPending, -1);
            lua_pop(L, 1);
            break;
        case LUA_TFUNCTION:
            for (int n = 1; lua_getupvalue(L, object, n); ++n) {
                append(L, kPending, -1);
                lua_pop(L, 1);
            }
            break;
    }
    lua_settop(L, object - 1);
}

// Fills the array of objects with a Lua finalizer (left on the stack at
// kFound) that the registry reaches: the globals, the loaded modules, and
// what libraries keep there. Raw access only: no metamethod runs.
void find_finalizable(lua_State *L, void *) {
    lua_newtable(L);                      // kVisited
    lua_newtable(L);                      // kPending
    lua_newtable(L);                      // kFound
    lua_pushvalue(L, LUA_REGISTRYINDEX);  // the globals and the loaded modules among it
    append(L, kPending, -1);
    lua_pop(L, 1);
    while (int n = static_cast<int>(lua_rawlen(L, kPending))) {
        lua_rawgeti(L, kPending, n);
        lua_pushnil(L);
        lua_rawseti(L, kPending, n);
        lua_pushvalue(L, -1);
        lua_rawget(L, kVisited);
        bool seen = lua_toboolean(L, -1);
        lua_pop(L, 1);
        if (seen) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushvalue(L, -1);
        lua_pushboolean(L, 1);
        lua_rawset(L, kVisited);
        look_at(L);
    }
}

// Replaces the metatable of the object at `index` by a copy without __gc.
void drop_finalizer(lua_State *L, int index) {
    lua_getmetatable(L, index);
    int old = lua_gettop(L);
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, old)) {
        if (lua_type(L, -2) == LUA_TSTRING && std::strcmp(lua_tostring(L, -2), "__gc") == 0) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, old + 1);
    }
    lua_setmetatable(L, index);
    lua_pop(L, 1);
}

struct Finalizing {
    bool clean = true;
};

// Runs the Lua finalizer of every object found, in the order found; each
// call is protected on its own.
void run_finalizers(lua_State *L, void *data) {
    auto *finalizing = static_cast<Finalizing *>(data);
    find_finalizable(L, nullptr);
    int found = lua_gettop(L);
    int count = static_cast<int>(lua_rawlen(L, found));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, found, i);
        int object = lua_gettop(L);
        if (push_lua_finalizer(L, object)) {  // it may have changed meanwhile
            drop_finalizer(L, object);
            lua_pushvalue(L, object);
            int status = driver::call_with_traceback(L, 1, 0);
            if (status != LUA_OK) {
                driver::write_failure(L, status);
                finalizing->clean = false;
            }
        }
        lua_settop(L, found);
    }
}

}  // namespace

bool collect_garbage(lua_State *L) {
    bool clean = true;
    for (int round = 0; round < kMostFailingCollections; ++round) {
        if (driver::protected_call(L, full_collection, nullptr)) return clean;
        clean = false;
    }
    return clean;
}

bool finalize_user_objects(lua_State *L) {
    bool clean = collect_garbage(L);
    Finalizing finalizing;
    if (!driver::protected_call(L, run_finalizers, &finalizing)) clean = false;
    return collect_garbage(L) && finalizing.clean && clean;
}

}  // namespace qor::state
