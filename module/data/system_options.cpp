/*
 * Gets and sets the host's system options by name, converting between Lua values and the option's
 * own kind. Reading picks the Lua type from the kind bits in the record; setting first asks the
 * host for the kind, checks the Lua value against it and then passes the value on as text. Reads
 * use the session's current_handle, while setting uses print_target for both the lookup and the
 * store. Refusals return nil and a message.
 */
#include "data/system_options.h"

#include "driver/step_record.h"
#include "host/log.h"
#include "host/option.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

constexpr size_t kMessageSize = 100;

int refuse(lua_State *L, const char *function, qor_status status, const char *name, size_t length) {
    char message[kMessageSize];
    size_t n;
    // This status alone quotes the name, by its length; others show their number.
    if (status == QOR_ERR_NO_SUCH_OPTION) {
        n = host::host_format_text(message, sizeof message, "%1zin function '%s': No such option %*s",
                                   function, static_cast<int>(length), name);
    } else {
        n = host::host_format_text(message, sizeof message, "%1zin function '%s': error code %d",
                                   function, status);
    }
    lua_pushnil(L);
    lua_pushlstring(L, message, n);
    return 2;
}

int refuse_type(lua_State *L, const char *expected) {
    char message[kMessageSize];
    size_t n = host::host_format_text(message, sizeof message,
                                      "%1zin function 'setQORoption': expecting %s", expected);
    lua_pushnil(L);
    lua_pushlstring(L, message, n);
    return 2;
}

// A text value of the option record, released however the call ends.
struct OptionText {
    const void *environment;
    char *text;
    // Pushing the text into Lua may raise a memory error, so the release is left to the
    // destructor. The environment must be the one the option was read with.
    ~OptionText() {
        if (text) host::host_free_option_text(environment, text);
    }
};

// The option name of argument 1; null (after pushing the single nil) when empty.
const char *option_name(lua_State *L, size_t &length) {
    // A missing or unsuitable argument raises a Lua error here. An empty name makes the caller
    // return one nil without a message, unlike other refusals.
    const char *name = luaL_checklstring(L, 1, &length);
    if (length > 0) return name;
    lua_pushnil(L);
    return nullptr;
}

}  // namespace

int qor_getoption(lua_State *L) {
    state::SessionRecord &s = driver::require_session(L);
    size_t length = 0;
    const char *name = option_name(L, length);
    if (!name) return 1;
    qor_option_record record{};
    qor_status status = host::host_get_option(name, length, 0, 0, QOR_OPTION_GET_VALUE, &record,
                                              s.current_handle);
    if (status != 0) return refuse(L, "getQORoption", status, name, length);
    // The kind is a set of bits, tested in this order; a record with none of the three is read as
    // text.
    if (record.kind & QOR_OPTION_BOOLEAN) {
        lua_pushboolean(L, record.value.boolean);
    } else if (record.kind & QOR_OPTION_INT32) {
        lua_pushnumber(L, record.value.int32);
    } else if (record.kind & QOR_OPTION_INT64) {
        lua_pushnumber(L, static_cast<lua_Number>(record.value.int64));
    } else {
        OptionText text{s.current_handle, record.value.text};
        lua_pushlstring(L, text.text ? text.text : "", text.text ? record.text_length : 0);
    }
    return 1;
}

int qor_setoption(lua_State *L) {
    state::SessionRecord &s = driver::require_session(L);
    size_t length = 0;
    const char *name = option_name(L, length);
    if (!name) return 1;
    qor_option_record record{};
    qor_status status = host::host_get_option(name, length, 0, 0, QOR_OPTION_GET_KIND, &record,
                                              s.print_target);
    if (status != 0) return refuse(L, "setQORoption", status, name, length);
    const char *text;
    size_t text_length = 0;
    // Types must match exactly, with no Lua conversion: the string "5" is refused for a number
    // option, and the number 5 for a text option. True is sent as "1" and false as "0".
    if (record.kind & QOR_OPTION_BOOLEAN) {
        if (lua_type(L, 2) != LUA_TBOOLEAN) return refuse_type(L, "a boolean value.");
        text = lua_toboolean(L, 2) ? "1" : "0";
        text_length = 1;
    } else if (record.kind & (QOR_OPTION_INT32 | QOR_OPTION_INT64)) {
        if (lua_type(L, 2) != LUA_TNUMBER) return refuse_type(L, "a number.");
        // lua_tolstring changes a number on the stack into a string in place. Working on a copy
        // leaves argument 2 a number, and the copy keeps the text alive until the option is set.
        lua_pushvalue(L, 2);
        text = lua_tolstring(L, -1, &text_length);  // the number's Lua string form
    } else {
        if (lua_type(L, 2) != LUA_TSTRING) return refuse_type(L, "a string.");
        text = lua_tolstring(L, 2, &text_length);
    }
    host::host_set_option(name, length, 0, 0, QOR_OPTION_SET_BY_PROGRAM, text, text_length,
                          s.print_target);
    lua_pushboolean(L, 1);
    return 1;
}

}  // namespace qor::data
