/*
 * Lets Lua scripts walk, read, change and delete entries of the host registry through key objects.
 * make_key produces these objects: it takes or opens a handle, then asks the host for buffer sizes
 * and stores them on the key. Iterators and value lookups fill buffers that belong to the key,
 * reserved at first use and enlarged when the host reports more data, so one call overwrites what
 * an earlier one left there. Arguments are checked first and raise Lua errors; after that a
 * missing registry or a failing host call comes back as nil and a message.
 */
#include "io/qorxaa.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "host/registry.h"
#include "io/native_class.h"
#include "io/registry_key.h"
#include "io/registry_values.h"
#include "logout/status_message.h"
#include "qorhost/status.h"

namespace qor::io {

namespace {

constexpr uint32_t kOverlay = QOR_REG_VIEW_OVERLAY;
constexpr uint32_t kUserIfAvailable = QOR_REG_VIEW_USER_IF_AVAILABLE;

// nil and the host's text for the status.
int fail(lua_State *L, qor_status status) {
    // The order matters to callers: nil comes first and the text second, and the count 2 lets a
    // method return this call's result directly.
    lua_pushnil(L);
    logout::push_status_message(L, status);
    return 2;
}

int no_registry(lua_State *L) {
    return fail(L, QOR_ERR_NOT_SUPPORTED);
}

int succeed(lua_State *L, qor_status status) {
    // Only a negative status is a failure. Zero and positive statuses both give true, so a
    // positive one is not visible to the script.
    if (status < 0) return fail(L, status);
    lua_pushboolean(L, 1);
    return 1;
}

// "overlay" (the default) or "useronlyifavailable".
uint32_t check_view(lua_State *L, int index) {
    static const char *const views[] = {"overlay", "useronlyifavailable", nullptr};
    // luaL_checkoption returns the position in the list, so "overlay" or a missing argument gives
    // 0 and kOverlay, and "useronlyifavailable" gives 1. Any other text raises an error, so
    // callers run this before they touch the host.
    return luaL_checkoption(L, index, "overlay", views) == 0 ? kOverlay : kUserIfAvailable;
}

// root and top adopt a handle that is passed in and is not to be closed; open and create ask the
// host for a new one, which the key object must close.
enum class Making { root, top, open, create };

// Pushes a key object for a handle the host gives (see Making) and learns
// the sizes its buffers want. On failure nothing is pushed and any key
// opened on the way is closed again.
qor_status make_key(lua_State *L, Making how, qor_reg_key from, const char *text, size_t length,
                    double *disposition = nullptr) {
    // The object goes on the stack before the host is called, so the new handle is written
    // straight into it and the stack keeps it alive meanwhile. Each failure path below must pop
    // it.
    RegistryKey *key = push_key(L);
    qor_session *handle = registry_handle(L);
    qor_status status = QOR_OK;
    switch (how) {
        case Making::root:
        case Making::top:
            key->handle = from;
            break;
        case Making::open:
            status = host::host_reg_open_key(handle, from, text, length, &key->handle);
            break;
        case Making::create:
            status =
                host::host_reg_create_key(handle, from, text, length, &key->handle, disposition);
            break;
    }
    // The host gave no key here, so there is nothing to close and only the object has to go.
    if (status < 0) {
        lua_pop(L, 1);
        return status;
    }
    // Set only after the host call succeeded. It records that this object owns its handle; keys
    // made with root or top keep 0, and the cleanup below leaves their handles open.
    key->opened = how == Making::open || how == Making::create;
    int32_t subkeys = 0, values = 0;
    int16_t subkey_name = 0, value_name = 0, data = 0;
    status = host::host_reg_query_key(handle, key->handle, &subkeys, &subkey_name, &values,
                                      &value_name, &data, kOverlay);
    // The path is stored only when the query succeeded. A failed store is turned into a status so
    // that it takes the same cleanup as a failed query.
    if (status >= 0 && !set_path(*key, text, length)) status = kNoPoolMemory;
    if (status < 0) {
        // The close must come before the pop, while the object is still held by the stack.
        // Clearing opened afterwards marks the handle as no longer owned when the object is
        // collected.
        if (key->opened) host::host_reg_close_key(handle, key->handle);
        key->opened = 0;
        lua_pop(L, 1);
        return status;
    }
    // These sizes are what the first reservation uses, when a step or a lookup finds a buffer
    // without a block.
    set_wanted(*key, subkey_name, value_name, data);
    return QOR_OK;
}

// ---- iterators -----------------------------------------------------------

uint32_t iterator_index(lua_State *L) {
    // The position lives in the closure, not in the key, so two loops over one key advance
    // independently although they share its buffers.
    return static_cast<uint32_t>(lua_tointeger(L, lua_upvalueindex(1)));
}

uint32_t iterator_view(lua_State *L) {
    return static_cast<uint32_t>(lua_tointeger(L, lua_upvalueindex(2)));
}

void advance_iterator(lua_State *L) {
    lua_pushinteger(L, static_cast<lua_Integer>(iterator_index(L)) + 1);
    // lua_replace pops the new number into the upvalue, which leaves the stack as it was.
    lua_replace(L, lua_upvalueindex(1));
}

// The upvalue order is fixed by iterator_index and iterator_view: position first, starting at 0,
// then the view.
void push_iterator(lua_State *L, lua_CFunction step, uint32_t view) {
    lua_pushinteger(L, 0);
    lua_pushinteger(L, view);
    lua_pushcclosure(L, step, 2);
}

qor_status enum_subkey(lua_State *L, RegistryKey &key) {
    // length goes in as the room available and comes back as set by the host, so it has to be
    // reset before each call, including the retry.
    key.subkey_name.length = key.subkey_name.capacity;
    return host::host_reg_enum_key(registry_handle(L), key.handle, iterator_index(L),
                                   key.subkey_name.block, &key.subkey_name.length,
                                   iterator_view(L));
}

int subkey_step(lua_State *L) {
    RegistryKey *key = check_key(L, 1);
    if (!host::host_registry_available()) return no_registry(L);
    // A block that exists is kept from step to step; the wanted size counts only for the first
    // reservation.
    if (!key->subkey_name.block && !reserve(*key, key->subkey_name, key->subkey_name.wanted))
        return fail(L, kNoPoolMemory);
    qor_status status = enum_subkey(L, *key);
    // The end of the list is a single nil, which stops a generic for loop, while a failure gives
    // nil and a message.
    if (status == QOR_REG_NO_MORE_KEYS) {
        lua_pushnil(L);
        return 1;
    }
    if (status == QOR_REG_MORE_DATA) {
        // The host has put the length it needs in length. Taking the larger of the two means the
        // request never falls below the present capacity: with capacity 20 and length 35 it asks
        // for 35. The read is repeated once, at the same index.
        if (!reserve(*key, key->subkey_name,
                     std::max(key->subkey_name.capacity, key->subkey_name.length)))
            return fail(L, kNoPoolMemory);
        status = enum_subkey(L, *key);
    }
    if (status < 0) return fail(L, status);
    // The index moves only after a successful read, so a step that failed tries the same entry
    // again when called once more.
    advance_iterator(L);
    // The reported length is capped at the capacity, so the copy never runs past the block
    // whatever the host reports.
    lua_pushlstring(L, key->subkey_name.block,
                    std::min(key->subkey_name.length, key->subkey_name.capacity));
    return 1;
}

qor_status enum_value(lua_State *L, RegistryKey &key, int32_t &type) {
    // Both lengths are reset together, because one call fills the name and the data and overwrites
    // both.
    key.value_name.length = key.value_name.capacity;
    key.data.length = key.data.capacity;
    return host::host_reg_enum_value(registry_handle(L), key.handle, iterator_index(L),
                                     key.value_name.block, &key.value_name.length, &type,
                                     key.data.block, &key.data.length, iterator_view(L));
}

int value_step(lua_State *L) {
    RegistryKey *key = check_key(L, 1);
    if (!host::host_registry_available()) return no_registry(L);
    // Either buffer may already exist without the other: key_value can have reserved them, and a
    // failed reservation can leave just one.
    if ((!key->value_name.block && !reserve(*key, key->value_name, key->value_name.wanted)) ||
        (!key->data.block && !reserve(*key, key->data, key->data.wanted)))
        return fail(L, kNoPoolMemory);
    int32_t type = 0;
    qor_status status = enum_value(L, *key, type);
    if (status == QOR_REG_NO_MORE_VALUES) {
        lua_pushnil(L);
        return 1;
    }
    if (status == QOR_REG_MORE_DATA) {
        // The status does not tell which buffer was too small, so both are requested again, each
        // at no less than its present capacity.
        if (!reserve(*key, key->value_name,
                     std::max(key->value_name.capacity, key->value_name.length)) ||
            !reserve(*key, key->data, std::max(key->data.capacity, key->data.length)))
            return fail(L, kNoPoolMemory);
        status = enum_value(L, *key, type);
    }
    if (status < 0) return fail(L, status);
    advance_iterator(L);
    lua_pushlstring(L, key->value_name.block,
                    std::min(key->value_name.length, key->value_name.capacity));
    // Adds two results to the name, which makes the three that are returned.
    push_value_and_type(L, type, key->data.block, std::min(key->data.length, key->data.capacity));
    return 3;
}

// ---- methods -------------------------------------------------------------

int key_open(lua_State *L) {
    RegistryKey *key = check_key(L, 1);
    size_t length;
    const char *name = luaL_checklstring(L, 2, &length);
    if (!host::host_registry_available()) return no_registry(L);
    // On success the new key is on top of the stack and is the single result. The name is resolved
    // below this key's handle.
    qor_status status = make_key(L, Making::open, key->handle, name, length);
    return status < 0 ? fail(L, status) : 1;
}

int key_close(lua_State *L) {
    RegistryKey *key = check_key(L, 1);
    if (!host::host_registry_available()) return no_registry(L);
    // Cleared before the host call, so the key gives up ownership even if the close fails and the
    // script gets nil and a message.
    key->opened = 0;
    return succeed(L, host::host_reg_close_key(registry_handle(L), key->handle));
}

int key_query(lua_State *L) {
    RegistryKey *key = check_key(L, 1);
    uint32_t view = check_view(L, 2);
    if (!host::host_registry_available()) return no_registry(L);
    int32_t subkeys = 0, values = 0;
    int16_t subkey_name = 0, value_name = 0, data = 0;
    qor_status status = host::host_reg_query_key(registry_handle(L), key->handle, &subkeys,
                                                 &subkey_name, &values, &value_name, &data, view);
    if (status < 0) return fail(L, status);
    // Refreshes the wanted sizes from the chosen view. They affect buffers not reserved yet;
    // existing blocks stay as they are.
    set_wanted(*key, subkey_name, value_name, data);
    lua_pushstring(L, key->path ? key->path : "");
    lua_pushinteger(L, subkeys);
    lua_pushinteger(L, values);
    return 3;
}

int key_keys(lua_State *L) {
    // Checks the object now, so a wrong receiver raises an error at this call and not at the first
    // step of the loop.
    check_key(L, 1);
    push_iterator(L, subkey_step, 0);
    // A generic for loop passes the second result to the step as argument 1, which is where the
    // step looks for its key. The empty string is just a starting control value, and the steps
    // ignore it.
    lua_pushvalue(L, 1);
    lua_pushliteral(L, "");
    return 3;
}

int key_values(lua_State *L) {
    check_key(L, 1);
    uint32_t view = check_view(L, 2);
    push_iterator(L, value_step, view);
    lua_pushvalue(L, 1);
    lua_pushliteral(L, "");
    return 3;
}

qor_status query_value(lua_State *L, RegistryKey &key, size_t name_length, uint32_t view,
                       int32_t &type) {
    key.data.length = key.data.capacity;
    return host::host_reg_query_value(registry_handle(L), key.handle, key.value_name.block,
                                      name_length, &type, key.data.block, &key.data.length, view);
}

int key_value(lua_State *L) {
    RegistryKey *key = check_key(L, 1);
    size_t length;
    const char *name = luaL_checklstring(L, 2, &length);
    uint32_t view = check_view(L, 3);
    if (!host::host_registry_available()) return no_registry(L);
    // Without this test the cast below would cut the length: 4294967299 would become 3 and too
    // small a buffer would be reserved.
    if (length > std::numeric_limits<uint32_t>::max()) return fail(L, QOR_ERR_REG_BAD_NAME);
    // The name buffer serves as input here, so it is sized to the given name. The wanted size is
    // used for data only.
    if (!reserve(*key, key->value_name, static_cast<uint32_t>(length)) ||
        (!key->data.block && !reserve(*key, key->data, key->data.wanted)))
        return fail(L, kNoPoolMemory);
    if (length) std::memcpy(key->value_name.block, name, length);
    int32_t type = 0;
    qor_status status = query_value(L, *key, length, view, type);
    if (status == QOR_REG_MORE_DATA) {
        // Only the data can be too small in this lookup, so the name stays in place for the second
        // query.
        if (!reserve(*key, key->data, key->data.length)) return fail(L, kNoPoolMemory);
        status = query_value(L, *key, length, view, type);
    }
    if (status < 0) return fail(L, status);
    // The name returned is the script's own argument, so the result has the same name, value and
    // type order as a step of values.
    lua_pushvalue(L, 2);
    push_value_and_type(L, type, key->data.block, std::min(key->data.length, key->data.capacity));
    return 3;
}

int key_set(lua_State *L) {
    RegistryKey *key = check_key(L, 1);
    size_t name_length;
    const char *name = luaL_checklstring(L, 2, &name_length);
    ValueBytes value;
    read_value_to_set(L, 3, 4, value);
    if (!host::host_registry_available()) return no_registry(L);
    // The host takes a 32-bit length, so a larger value is refused here and not written in part.
    if (value.length > std::numeric_limits<uint32_t>::max()) return fail(L, QOR_ERR_REG_TOO_LARGE);
    return succeed(
        L, host::host_reg_set_value(registry_handle(L), key->handle, name, name_length, value.type,
                                    value.data, static_cast<uint32_t>(value.length)));
}

int key_newkey(lua_State *L) {
    RegistryKey *key = check_key(L, 1);
    size_t length;
    const char *name = luaL_checklstring(L, 2, &length);
    if (!host::host_registry_available()) return no_registry(L);
    double disposition = 0;
    qor_status status = make_key(L, Making::create, key->handle, name, length, &disposition);
    if (status < 0) return fail(L, status);
    // The key is already on the stack, so this text becomes the second result. It is nil when the
    // host reports neither of the two known outcomes.
    if (disposition == QOR_REG_CREATED_NEW_KEY)
        lua_pushliteral(L, "created new key");
    else if (disposition == QOR_REG_OPENED_EXISTING_KEY)
        lua_pushliteral(L, "opened existing key");
    else
        lua_pushnil(L);
    return 2;
}

using DeleteRoutine = qor_status (*)(qor_session *, qor_reg_key, const char *, size_t);

int delete_below(lua_State *L, qor_reg_key key, int index, DeleteRoutine routine) {
    size_t length;
    const char *name = luaL_checklstring(L, index, &length);
    if (!host::host_registry_available()) return no_registry(L);
    // The key and value variants differ just in the routine, and the methods and library functions
    // in the handle and argument index they pass.
    return succeed(L, routine(registry_handle(L), key, name, length));
}

int key_deletekey(lua_State *L) {
    return delete_below(L, check_key(L, 1)->handle, 2, host::host_reg_delete_key);
}

int key_deletevalue(lua_State *L) {
    return delete_below(L, check_key(L, 1)->handle, 2, host::host_reg_delete_value);
}

// ---- library functions ---------------------------------------------------

int lib_root(lua_State *L) {
    static const char *const roots[] = {"user", "system", nullptr};
    int which = luaL_checkoption(L, 1, "user", roots);
    if (!host::host_registry_available()) return no_registry(L);
    qor_reg_key code = which == 0 ? QOR_REG_ROOT_USER : QOR_REG_ROOT_SYSTEM;
    // The chosen word is also stored as the key's path, so query on an untouched root reports
    // "user" or "system".
    qor_status status = make_key(L, Making::root, code, roots[which], std::strlen(roots[which]));
    return status < 0 ? fail(L, status) : 1;
}

int lib_open(lua_State *L) {
    size_t length;
    const char *path = luaL_checklstring(L, 1, &length);
    if (!host::host_registry_available()) return no_registry(L);
    qor_status status = make_key(L, Making::open, QOR_REG_TOP, path, length);
    return status < 0 ? fail(L, status) : 1;
}

// The view of qorxaa.keys: none, or exactly "overlay" (trailing blanks allowed).
uint32_t top_view(lua_State *L) {
    // No argument gives view 0, unlike the methods that use check_view, where the default is the
    // overlay view.
    if (lua_isnoneornil(L, 1)) return 0;
    size_t length = 0;
    // The type is tested first because lua_tolstring would also accept a number and convert it. A
    // non-string leaves text null and is refused below, while "overlay  " passes once its blanks
    // are removed.
    const char *text = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
    std::string_view view(text ? text : "", length);
    while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
    if (!text || view != "overlay")
        luaL_error(L, "in function 'keys': bad argument #1, expected \"overlay\"");
    return kOverlay;
}

int lib_keys(lua_State *L) {
    uint32_t view = top_view(L);
    if (!host::host_registry_available()) {
        // Leaves nil and the message, and the empty string then makes up the same count of three
        // results as the normal path.
        no_registry(L);
        lua_pushliteral(L, "");
        return 3;
    }
    push_iterator(L, subkey_step, view);
    qor_status status = make_key(L, Making::top, QOR_REG_TOP, " ", 1);
    if (status < 0) {
        // make_key leaves nothing on failure, so the top is the iterator. It is removed, and nil
        // and the message take the places of iterator and key.
        lua_pop(L, 1);
        fail(L, status);
    }
    lua_pushliteral(L, "");
    return 3;
}

int lib_deletekey(lua_State *L) {
    return delete_below(L, QOR_REG_TOP, 1, host::host_reg_delete_key);
}

int lib_deletevalue(lua_State *L) {
    return delete_below(L, QOR_REG_TOP, 1, host::host_reg_delete_value);
}

constexpr luaL_Reg kKeyMethods[] = {
    {"open", key_open},
    {"close", key_close},
    {"query", key_query},
    {"keys", key_keys},
    {"values", key_values},
    {"value", key_value},
    {"set", key_set},
    {"newkey", key_newkey},
    {"deletekey", key_deletekey},
    {"deletevalue", key_deletevalue},
    {"__gc", key_gc},
    {nullptr, nullptr},
};

constexpr luaL_Reg kFunctions[] = {
    {"root", lib_root},
    {"open", lib_open},
    {"keys", lib_keys},
    {"deletekey", lib_deletekey},
    {"deletevalue", lib_deletevalue},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_qorxaa(lua_State *L) {
    register_native_class(L, kRegistryKeyMetatable, kKeyMethods);
    luaL_newlib(L, kFunctions);
    return 1;
}

}  // namespace qor::io
