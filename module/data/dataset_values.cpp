// Values of the current observation: raw and formatted reads, stores into
// the observation buffer, writing it back or adding it, and the missing
// value test. Text values pass through the state's scratch buffer.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "data/dataset_handle.h"
#include "data/dataset_library.h"
#include "host/data.h"
#include "host/log.h"
#include "qorhost/status.h"
#include "state/registry_keys.h"

namespace qor::data {

namespace {

constexpr size_t kScratchUsable = state::keys::kScratchUsable;

// The handle's scratch buffer: the one the state allocated at creation.
char *scratch_of(lua_State *L, DatasetHandle &h) {
    // Opening stores the pointer in the handle; a handle that still has null asks the state again
    // here. `luaL_error` does not return, so callers need no null check.
    if (!h.scratch) h.scratch = state_scratch_buffer(L);
    if (!h.scratch) luaL_error(L, "the scratch buffer is not allocated");
    return h.scratch;
}

// A host text in the scratch buffer, pushed without trailing blanks and
// cut at its first zero byte.
void push_scratch_text(lua_State *L, const char *buffer, size_t limit) {
    // The search is bounded by `limit`, so a text that fills its whole length needs no zero byte.
    // With limit 8, "AB", two blanks and a zero give n = 4, and trimming leaves "AB".
    const void *zero = std::memchr(buffer, '\0', limit);
    size_t n = zero ? static_cast<size_t>(static_cast<const char *>(zero) - buffer) : limit;
    lua_pushlstring(L, buffer, trimmed_length(buffer, n));
}

// Reads the formatted value of a checked variable: text and nil, or nil
// and the status (written to the log).
int push_formatted(lua_State *L, DatasetHandle &h, int32_t number) {
    qor_variable v;
    // One status runs through both host calls: if the variable cannot be described, the formatted
    // read is skipped and the failure leaves by the same path, as nil and the status.
    qor_status status = host::host_variable_info(h.member, number, &v);
    char *buffer = scratch_of(L, h);
    if (status == QOR_OK)
        status = host::host_get_formatted(h.member, number, kScratchUsable, buffer);
    if (status != QOR_OK) {
        host::host_log_return_code(nullptr, status);
        lua_pushnil(L);
        lua_pushinteger(L, status);
        return 2;
    }
    push_scratch_text(L, buffer, kScratchUsable);
    lua_pushnil(L);
    return 2;
}

// What a read needs of variable `number`, from the engine; false when
// there is no such variable.
bool describe_for_reading(qor_member *member, int32_t number, CachedVariable &out) {
    // On failure `out` is left untouched, so the caller must not use or cache it.
    qor_variable v;
    if (host::host_variable_info(member, number, &v) != QOR_OK) return false;
    out.number = number;
    out.length = v.length;
    out.character = is_character(v);
    return true;
}

// The variable argument 2 names (by name or number), through the handle's
// cache; null when there is no such variable.
const CachedVariable *variable_asked(lua_State *L, DatasetHandle &h, CachedVariable &scratch) {
    // The Lua type decides, not convertibility: the string "3" is looked up as a name, while the
    // number 3 is a position.
    switch (lua_type(L, 2)) {
        case LUA_TNUMBER: {
            lua_Integer given = luaL_checkinteger(L, 2);
            // The range is checked before narrowing to 32 bits; otherwise 4294967297 would become
            // variable 1.
            if (given < 1 || given > INT32_MAX) return nullptr;
            int32_t number = static_cast<int32_t>(given);
            if (const CachedVariable *c = h.variables.find_number(number)) return c;
            // On a miss the result is built in the caller's `scratch`, which must therefore live
            // as long as the returned pointer is used.
            if (!describe_for_reading(h.member, number, scratch)) return nullptr;
            h.variables.keep_number(scratch);
            return &scratch;
        }
        case LUA_TSTRING: {
            size_t length = 0;
            const char *name = lua_tolstring(L, 2, &length);
            if (const CachedVariable *c = h.variables.find_name(name, length)) return c;
            int32_t number = 0;
            if (host::host_find_variable(h.member, name, length, &number, 0) != QOR_OK ||
                !describe_for_reading(h.member, number, scratch))
                return nullptr;
            // A name is kept after both the lookup and the description succeed, so an unknown name
            // goes to the host again next time.
            h.variables.keep_name(name, length, scratch);
            return &scratch;
        }
        default:
            // Raised with `lua_error` directly, so the message carries no source position. The
            // return after it is not reached.
            lua_pushliteral(L, "Invalid argument type");
            lua_error(L);
            return nullptr;
    }
}

}  // namespace

// Gives one value: text for a character variable, a number otherwise, or nil when the variable
// does not exist. An out-of-range number is also nil here, where `ds_getfvar` raises an error.
int ds_get_value(lua_State *L) {
    DatasetHandle &h = check_open_dataset(L, 1);
    qor_member *member = h.member;
    CachedVariable scratch_variable;
    const CachedVariable *variable = variable_asked(L, h, scratch_variable);
    if (!variable) {
        lua_pushnil(L);
        return 1;
    }
    const int32_t number = variable->number;
    if (variable->character) {
        char *buffer = scratch_of(L, h);
        // The text pushed is at most the variable's own length: a variable of length 8 yields no
        // more than 8 bytes, whatever follows them in the buffer.
        size_t limit = static_cast<size_t>(variable->length) < kScratchUsable
                           ? static_cast<size_t>(variable->length)
                           : kScratchUsable;
        // The buffer is shared between reads. Emptying it first means that a call which writes
        // nothing gives an empty text, not the value read before.
        buffer[0] = '\0';
        host::host_get_text(member, number, kScratchUsable, buffer);
        push_scratch_text(L, buffer, limit);
        return 1;
    }
    double value = 0;
    qor_status status = host::host_get_number(member, number, &value);
    if (status != QOR_OK) {
        host::host_log_return_code(nullptr, status);
        // The error object is the numeric status itself, so a `pcall` around the read receives an
        // integer and not a message.
        lua_pushinteger(L, status);
        return lua_error(L);
    }
    lua_pushnumber(L, value);
    return 1;
}

int ds_getfvar(lua_State *L) {
    lua_Integer number = luaL_checkinteger(L, 2);
    DatasetHandle &h = check_open_dataset(L, 1);
    check_variable_number(L, h.member, number);
    return push_formatted(L, h, static_cast<int32_t>(number));
}

int ds_getfvarbyname(lua_State *L) {
    DatasetHandle &h = check_open_dataset(L, 1);
    size_t length = 0;
    const char *name = luaL_checklstring(L, 2, &length);
    int32_t number = 0;
    qor_status status = host::host_find_variable(h.member, name, length, &number, 0);
    // An unknown name answers nil and the status without a log line; failures inside
    // `push_formatted` are logged.
    if (status != QOR_OK) {
        lua_pushnil(L);
        lua_pushinteger(L, status);
        return 2;
    }
    return push_formatted(L, h, number);
}

// Changes the observation buffer; `ds_update` or `ds_append` then passes the observation to the
// host. An unknown name returns its status, but a number out of range raises an error.
int ds_put_value(lua_State *L) {
    qor_member *member = check_open_dataset(L, 1).member;
    int32_t number = 0;
    if (lua_type(L, 2) == LUA_TSTRING) {
        size_t length = 0;
        const char *name = lua_tolstring(L, 2, &length);
        qor_status status = host::host_find_variable(member, name, length, &number, 0);
        if (status != QOR_OK) {
            lua_pushinteger(L, status);
            return 1;
        }
    } else {
        lua_Integer given = luaL_checkinteger(L, 2);
        check_variable_number(L, member, given);
        number = static_cast<int32_t>(given);
    }
    qor_variable v;
    describe_variable(L, member, number, v);
    qor_status status;
    if (is_character(v)) {
        size_t length = 0;
        // Nil or an absent value reaches the host as a null pointer with length 0. A numeric
        // variable has no such case: `luaL_checknumber` raises on nil.
        const char *text = lua_isnoneornil(L, 3) ? nullptr : luaL_checklstring(L, 3, &length);
        status = host::host_put_value(member, number, text, length);
    } else {
        double value = luaL_checknumber(L, 3);
        status = host::host_put_value(member, number, &value, sizeof value);
    }
    // Success is nil and failure an integer, so a script can test the result directly. `ds_update`
    // and `ds_append` differ: they return the status number on success too.
    if (status == QOR_OK) {
        lua_pushnil(L);
    } else {
        lua_pushinteger(L, status);
    }
    return 1;
}

int ds_update(lua_State *L) {
    lua_pushinteger(L, host::host_update_observation(&check_open_dataset(L, 1).request));
    return 1;
}

int ds_append(lua_State *L) {
    DatasetHandle &h = check_open_dataset(L, 1);
    qor_status status = host::host_append_observation(&h.request);
    // Runs whether or not the append succeeded; the status returned is that of the append.
    host::host_append_finish(h.member, 0);
    lua_pushinteger(L, status);
    return 1;
}

int qor_is_missing(lua_State *L) {
    // A missing value is a NaN. Anything that does not convert to a number reads as 0 here, so nil
    // and ordinary text give false.
    lua_pushboolean(L, std::isnan(lua_tonumberx(L, 1, nullptr)));
    return 1;
}

}  // namespace qor::data
