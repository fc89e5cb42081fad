/*
 * Lets Lua call methods and read attributes of host objects through a table whose missing names
 * become functions on demand. xob_new wraps an object pointer in an instance that inherits from
 * the library table, where resolve_method builds and stores a call_method closure for a new name.
 * A call counts its records, fills them, invokes the host, copies results into the argument tables
 * and releases what was held. The three walks over the arguments must number the records
 * identically, since position alone ties a record to its entry.
 */
#include "io/xob.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "driver/step_record.h"
#include "host/object.h"
#include "host/pool.h"
#include "io/marked_name.h"
#include "logout/status_message.h"
#include "qorhost/status.h"

namespace qor::io {

namespace {

// Up to ten records live on the C stack; with an eleventh the whole call moves to one pool block.
constexpr int kLocalRecords = 10;
constexpr int kMostAttributes = 10;
constexpr size_t kLongestAttributeName = 256;

// What one record of a call holds on the Lua side, released after the call:
// a registry reference of a function, the pool copy of an in-out text.
struct Held {
    // LUA_NOREF when there is none; 0 would not do, as luaL_unref acts on non-negative numbers.
    int reference;
    char *copy;
};

// The two arrays run in parallel: held[n] belongs to records[n]. pooled tells release_call that
// both lie in one pool block that has to be freed.
struct Call {
    qor_pool *pool;
    qor_object_arg *records;
    Held *held;
    int count;
    bool pooled;
};

// The host object of an instance table at argument 1.
qor_object *instance_object(lua_State *L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushliteral(L, "obj");
    // Raw, because a normal lookup of a missing obj would go on to resolve_method and be treated
    // as a method name.
    lua_rawget(L, 1);
    if (lua_isnil(L, -1))
        luaL_error(L,
                   "nil in argument #1 (did you use a '.' instead of a ':' to call the method?)");
    if (!lua_isuserdata(L, -1))
        luaL_error(L, "bad obj field in argument #1 (XOB object expected, got %s)",
                   luaL_typename(L, -1));
    auto *object = static_cast<qor_object *>(lua_touserdata(L, -1));
    // Restores the stack, so that lua_gettop in call_method counts arguments and nothing else.
    lua_pop(L, 1);
    return object;
}

// A number as a 32-bit integer, truncated toward zero; beyond the range
// the nearest end of it, and 0 for NaN.
int32_t to_integer(double n) {
    if (std::isnan(n)) return 0;
    // The limits are tested before the cast, which is undefined in C++ for a double outside the
    // range. 2.9 becomes 2, -2.9 becomes -2 and 3000000000 becomes 2147483647.
    if (n <= -2147483648.0) return INT32_MIN;
    if (n >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(n);
}

// A Lua value (at `index`) into a record; numbers as integers unless
// `float_numbers`. A function gets a registry reference, kept in `held`.
void fill_value(lua_State *L, int index, qor_object_arg &r, Held &held, bool float_numbers) {
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            r.type = QOR_ARG_BOOLEAN;
            r.boolean = lua_toboolean(L, index) ? 1 : 0;
            break;
        case LUA_TLIGHTUSERDATA:
            r.type = QOR_ARG_USERDATA;
            r.value.pointer = lua_touserdata(L, index);
            break;
        case LUA_TNUMBER:
            if (float_numbers) {
                r.type = QOR_ARG_FLOAT;
                r.value.number = lua_tonumber(L, index);
            } else {
                r.type = QOR_ARG_INTEGER;
                r.value.integer = to_integer(lua_tonumber(L, index));
            }
            break;
        case LUA_TSTRING: {
            size_t length = 0;
            r.type = QOR_ARG_TEXT;
            // The record borrows Lua's own bytes, which stay valid while the string is an argument
            // or a table entry. Lua strings must not be changed, hence the copy that fill_entry
            // makes for in-out texts.
            r.text = const_cast<char *>(lua_tolstring(L, index, &length));
            r.length = static_cast<uint32_t>(length);
            break;
        }
        case LUA_TFUNCTION:
            r.type = QOR_ARG_FUNCTION;
            lua_pushvalue(L, index);
            // Pops the copy pushed above, so the stack is as before. The reference keeps the
            // function from being collected until release_call drops it.
            held.reference = luaL_ref(L, LUA_REGISTRYINDEX);
            r.value.reference = held.reference;
            break;
        default:
            // Nil, full userdata and coroutines still occupy their record, so later arguments keep
            // their positions.
            r.type = QOR_ARG_NONE;
            break;
    }
}

// The type an out entry asks for, from its template value.
uint8_t template_type(int lua_type_code, bool float_numbers) {
    // Only the Lua type of the template counts: "" asks for text, false for a boolean and 0 for a
    // number. Types not listed, such as a table, are treated as numbers too.
    switch (lua_type_code) {
        case LUA_TBOOLEAN:
            return QOR_ARG_BOOLEAN;
        case LUA_TSTRING:
            return QOR_ARG_TEXT;
        case LUA_TLIGHTUSERDATA:
            return QOR_ARG_USERDATA;
        default:
            return float_numbers ? QOR_ARG_FLOAT : QOR_ARG_INTEGER;
    }
}

// Fills the record of a table entry (key at -2, value at -1). Returns false
// with an error message pushed when the entry cannot be passed.
bool fill_entry(lua_State *L, qor_object_arg &r, Held &held, qor_pool *pool) {
    const int key_type = lua_type(L, -2);
    if (key_type == LUA_TNUMBER) {
        // A numeric key carries neither name nor direction, so the value is plain input and the
        // symbol stays 0. A table as value leaves the record zeroed.
        if (!lua_istable(L, -1)) fill_value(L, -1, r, held, false);
        return true;
    }
    if (key_type != LUA_TSTRING) {
        luaL_where(L, 1);
        lua_pushfstring(L, "invalid table key type (expected string or number, got %s)",
                        lua_typename(L, key_type));
        lua_concat(L, 2);
        return false;
    }
    size_t length = 0;
    const char *key = lua_tolstring(L, -2, &length);
    MarkedName m = parse_marked_name(std::string_view(key, length));
    if (!m.name.empty()) {
        int32_t id = host::host_obj_symbol_id(m.name.data(), m.name.size());
        // The symbol field has 16 bits; without the upper bound an id of 65536 would be stored as
        // 0.
        if (id < 0 || id > UINT16_MAX) {
            luaL_where(L, 1);
            lua_pushliteral(L, "invalid table key '");
            lua_pushlstring(L, m.rest.data(), m.rest.size());
            lua_pushliteral(L, "'");
            lua_concat(L, 4);
            return false;
        }
        r.symbol = static_cast<uint16_t>(id);
    }
    // The template value itself is not passed; the record carries just the wanted type.
    if (m.direction == Direction::out) {
        r.type = template_type(lua_type(L, -1), m.float_numbers);
        return true;
    }
    if (lua_istable(L, -1)) return true;  // type 0
    fill_value(L, -1, r, held, m.float_numbers);
    if (m.direction == Direction::in_out && r.type == QOR_ARG_TEXT) {
        // The method may change the text where it lies: it gets a copy.
        auto *copy = static_cast<char *>(host::host_pool_alloc(pool, r.length + 1));
        if (!copy) {
            r.type = QOR_ARG_NONE;
            luaL_where(L, 1);
            logout::push_status_message(L, QOR_ERR_NO_MEMORY);
            lua_concat(L, 2);
            return false;
        }
        std::memcpy(copy, r.text, r.length);
        // The copy is noted in held as well, so that freeing it does not depend on what the
        // record's text pointer is after the call.
        r.text = copy;
        held.copy = copy;
    }
    return true;
}

// For a call with 7, a table of two entries and "t" the result is 1 + 2 + 1 = 4. The instance at
// argument 1 is not counted, and an empty table adds nothing.
int count_records(lua_State *L, int top) {
    int count = 0;
    for (int i = 2; i <= top; ++i) {
        if (!lua_istable(L, i)) {
            ++count;
            continue;
        }
        lua_pushnil(L);
        while (lua_next(L, i)) {
            // Drops the value but leaves the key, from which lua_next continues.
            lua_pop(L, 1);
            ++count;
        }
    }
    return count;
}

// Fills every record in argument order; false with a message pushed.
bool fill_records(lua_State *L, int top, Call &call) {
    int n = 0;
    for (int i = 2; i <= top; ++i) {
        if (!lua_istable(L, i)) {
            fill_value(L, i, call.records[n], call.held[n], false);
            ++n;
            continue;
        }
        lua_pushnil(L);
        // lua_next repeats the order seen by count_records as long as no key is added in between,
        // so n stays below the counted total.
        while (lua_next(L, i)) {
            if (!fill_entry(L, call.records[n], call.held[n], call.pool)) {
                lua_replace(L, -3);  // the message in place of the key
                lua_pop(L, 1);
                return false;
            }
            ++n;
            lua_pop(L, 1);
        }
    }
    return true;
}

// Pushes the value of a record by its type code; false for types that
// carry no value back.
bool push_record(lua_State *L, const qor_object_arg &r) {
    switch (r.type) {
        case QOR_ARG_INTEGER:
            lua_pushinteger(L, r.value.integer);
            return true;
        case QOR_ARG_FLOAT:
            // NaN comes back as nil, which in write_back removes the entry from the caller's
            // table.
            if (std::isnan(r.value.number))
                lua_pushnil(L);
            else
                lua_pushnumber(L, r.value.number);
            return true;
        case QOR_ARG_POINTER:
        case QOR_ARG_USERDATA:
            lua_pushlightuserdata(L, r.value.pointer);
            return true;
        case QOR_ARG_BOOLEAN:
            lua_pushboolean(L, r.boolean != 0);
            return true;
        case QOR_ARG_TEXT:
            // A null text gives an empty string, whatever length the record states.
            lua_pushlstring(L, r.text ? r.text : "", r.text ? r.length : 0);
            return true;
        default:
            return false;
    }
}

// Sets every out and in-out entry of the table arguments to its record.
void write_back(lua_State *L, int top, Call &call) {
    int n = 0;
    for (int i = 2; i <= top; ++i) {
        if (!lua_istable(L, i)) {
            ++n;
            continue;
        }
        lua_pushnil(L);
        // The count is tested first, so a table that has gained entries since it was counted
        // cannot lead past the last record.
        while (n < call.count && lua_next(L, i)) {
            lua_pop(L, 1);
            size_t length = 0;
            // The type is checked before the conversion because lua_tolstring would change a
            // numeric key into a string on the stack and break the traversal.
            const char *key =
                lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
            if (key && marks_result(std::string_view(key, length))) {
                // The assignment below uses up this copy and leaves the original key for lua_next.
                // Lua allows existing fields to be set or cleared during a traversal, but not new
                // ones to be added.
                lua_pushvalue(L, -1);
                if (push_record(L, call.records[n]))
                    lua_rawset(L, i);
                else
                    lua_pop(L, 1);
            }
            Held &held = call.held[n];
            // By now a text result has been copied into a Lua string. The null keeps release_call
            // from freeing the block a second time.
            if (held.copy) {
                host::host_pool_free(call.pool, held.copy);
                held.copy = nullptr;
            }
            ++n;
        }
    }
}

// Also serves a call whose filling stopped halfway: entries not reached still hold LUA_NOREF and
// null. The block goes last because held lies inside it.
void release_call(lua_State *L, Call &call) {
    for (int i = 0; i < call.count; ++i) {
        Held &held = call.held[i];
        if (held.reference != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, held.reference);
        if (held.copy) host::host_pool_free(call.pool, held.copy);
        held = {LUA_NOREF, nullptr};
    }
    if (call.pooled) host::host_pool_free(call.pool, call.records);
}

// The function bound to one method id (upvalue 1).
int call_method(lua_State *L) {
    const int32_t id = static_cast<int32_t>(lua_tointeger(L, lua_upvalueindex(1)));
    qor_object *object = instance_object(L);
    state::SessionRecord &s = driver::require_session(L);
    const int top = lua_gettop(L);
    qor_object_arg local_records[kLocalRecords] = {};
    Held local_held[kLocalRecords];
    Call call{s.pool, local_records, local_held, count_records(L, top), false};
    if (call.count > kLocalRecords) {
        // One block serves both arrays: with 12 records, the 12 Held entries begin right behind
        // them at records + 12.
        size_t bytes = static_cast<size_t>(call.count) * (sizeof(qor_object_arg) + sizeof(Held));
        void *block = host::host_pool_alloc(s.pool, bytes);
        if (!block) {
            lua_pushnil(L);
            logout::push_status_message(L, QOR_ERR_NO_MEMORY);
            return 2;
        }
        std::memset(block, 0, bytes);
        call.records = static_cast<qor_object_arg *>(block);
        call.held = reinterpret_cast<Held *>(call.records + call.count);
        call.pooled = true;
    }
    // Must precede fill_records: the local array is uninitialised and the pool block holds zeros,
    // neither of which release_call could tell from real references.
    for (int i = 0; i < call.count; ++i) call.held[i] = {LUA_NOREF, nullptr};
    if (!fill_records(L, top, call)) {
        // Released first because lua_error does not return. The message stays on top, as
        // release_call leaves the stack balanced.
        release_call(L, call);
        return lua_error(L);
    }
    qor_status status =
        host::host_obj_invoke(object, id, static_cast<size_t>(call.count), call.records);
    // Runs for a failed status too, so out entries receive what their records hold. It has to come
    // before the release, which may free the records.
    write_back(L, top, call);
    release_call(L, call);
    if (status < 0) {
        lua_pushnil(L);
        logout::push_status_message(L, status);
        return 2;
    }
    lua_pushboolean(L, 1);
    return 1;
}

// __index of the xob table: a method function for a name the host knows,
// kept in the table so that the host is asked once per name.
int resolve_method(lua_State *L) {
    // Other keys read as nil instead of raising an error.
    if (lua_type(L, 2) != LUA_TSTRING) return 0;
    size_t length = 0;
    const char *name = lua_tolstring(L, 2, &length);
    int32_t id = host::host_obj_symbol_id(name, length);
    // Raised by the lookup itself, so even testing whether an unknown method exists is an error.
    if (id < 0) return luaL_error(L, "unknown method '%s'", name);
    lua_pushinteger(L, id);
    lua_pushcclosure(L, call_method, 1);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    // Stored in the library table that all its instances share, so later lookups no longer reach
    // this function. One closure remains on the stack as the result.
    lua_rawset(L, 1);
    return 1;
}

// Called with a colon on the library table, which arrives as argument 1 and becomes the metatable
// of the instance. The instance holds the bare pointer; nothing is set up here to release the
// object on collection.
int xob_new(lua_State *L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TLIGHTUSERDATA);
    if (!lua_touserdata(L, 2))
        return luaL_error(L, "in function 'new': bad argument #1: NULL object");
    lua_createtable(L, 0, 1);
    lua_pushvalue(L, 2);
    lua_setfield(L, -2, "obj");
    lua_pushvalue(L, 1);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, 1);
    lua_setfield(L, 1, "__index");
    return 1;
}

int xob_gets(lua_State *L) {
    // The object is not counted; a call without arguments gives -1 and is refused with the same
    // message as 11 names.
    const int names = lua_gettop(L) - 1;
    if (names < 1 || names > kMostAttributes)
        return luaL_error(L,
                          "in function 'gets': wrong number of arguments (expecting 1 to 10 "
                          "attribute names,  got %d)",
                          names);
    qor_object *object = instance_object(L);
    qor_object_arg records[kMostAttributes] = {};
    for (int i = 0; i < names; ++i) {
        size_t length = 0;
        const char *name = luaL_checklstring(L, i + 2, &length);
        int32_t id = host::host_obj_symbol_id(name, length);
        if (id < 0 || id > UINT16_MAX) return luaL_error(L, "invalid table key '%s'", name);
        records[i].symbol = static_cast<uint16_t>(id);
        // On input the type asks for an attribute; afterwards push_record reads the type again to
        // decide how the value is pushed.
        records[i].type = QOR_ARG_ATTRIBUTE;
    }
    qor_status status =
        host::host_obj_invoke(object, QOR_SLOT_ATTRIBUTES, static_cast<size_t>(names), records);
    if (status < 0) {
        lua_pushnil(L);
        logout::push_status_message(L, status);
        return 2;
    }
    lua_createtable(L, 0, names);
    char key[kLongestAttributeName];
    for (int i = 0; i < names; ++i) {
        const char *name = host::host_obj_symbol_name(records[i].symbol);
        if (!name) continue;
        // The host's name is copied, as it is const and is to be lower-cased, and is cut at 256
        // bytes. Result keys are therefore lower case however the script spelled them.
        size_t length = strnlen(name, sizeof key);
        std::memcpy(key, name, length);
        host::host_lowcase(key, length);
        lua_pushlstring(L, key, length);
        // A record whose type carries no value is left out of the result, and its name is popped
        // again.
        if (push_record(L, records[i]))
            lua_rawset(L, -3);
        else
            lua_pop(L, 1);
    }
    return 1;
}

}  // namespace

int luaopen_xob(lua_State *L) {
    static const luaL_Reg functions[] = {{"new", xob_new}, {"gets", xob_gets}, {nullptr, nullptr}};
    luaL_newlib(L, functions);
    // Goes on the library table, not on the instances: new and gets are found there directly, and
    // other names reach resolve_method.
    luaL_newmetatable(L, kObjectMetatable);
    lua_pushcfunction(L, resolve_method);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    return 1;
}

}  // namespace qor::io
