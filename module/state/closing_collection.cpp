#include "state/closing_collection.h"

#include "driver/protected_call.h"
#include "state/registry_access.h"

namespace qor::state {

namespace {

// A pathological finalizer can make new failing garbage for ever.
constexpr int kMostFailingCollections = 100;
// Finalizers run in the collection that finds their object unreachable;
// what they leave is freed in the next, and what they made unreachable is
// finalized there too.
constexpr int kMostClosingCollections = 16;

void full_collection(lua_State *L, void *) { lua_gc(L, LUA_GCCOLLECT, 0); }

// A value that keeps no other object alive.
bool holds_nothing(lua_State *L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNUMBER:
        case LUA_TBOOLEAN:
        case LUA_TSTRING:
        case LUA_TLIGHTUSERDATA:
            return true;
        case LUA_TFUNCTION:
            if (!lua_iscfunction(L, index)) return false;
            if (lua_getupvalue(L, index, 1)) {
                lua_pop(L, 1);
                return false;
            }
            return true;
        default:
            return false;
    }
}

// Replaces the table of globals in the registry by one that holds only the
// entries that keep nothing alive, and the table of loaded modules by an
// empty one.
void detach_user_roots(lua_State *L, void *) {
    push_globals(L);     // 1
    lua_newtable(L);     // 2
    if (lua_istable(L, 1)) {
        lua_pushnil(L);
        while (lua_next(L, 1)) {
            if (lua_type(L, -2) == LUA_TSTRING && holds_nothing(L, -1)) {
                lua_pushvalue(L, -2);
                lua_insert(L, -2);
                lua_rawset(L, 2);
            } else {
                lua_pop(L, 1);
            }
        }
    }
    lua_rawseti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_newtable(L);
    raw_set_registry(L, "_LOADED");
}

size_t bytes_in_use(lua_State *L) {
    return static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 +
           static_cast<size_t>(lua_gc(L, LUA_GCCOUNTB, 0));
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
    if (!driver::protected_call(L, detach_user_roots, nullptr)) return false;
    size_t before = bytes_in_use(L);
    for (int round = 0; round < kMostClosingCollections; ++round) {
        clean = collect_garbage(L) && clean;
        size_t after = bytes_in_use(L);
        if (round > 0 && after >= before) break;
        before = after;
    }
    return clean;
}

}  // namespace qor::state
