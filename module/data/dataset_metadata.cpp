// Variable metadata of an open handle: the variable information table and
// its single-field accessors, and the number of a variable by name.
#include <cstdint>

#include "data/dataset_handle.h"
#include "data/dataset_library.h"
#include "host/data.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

// Argument 2 as a variable number (a number) or name (anything else),
// checked against the variable count; then the variable's descriptor.
qor_variable variable_argument(lua_State *L) {
    qor_member *member = check_open_dataset(L, 1).member;
    lua_Integer number = -1;
    if (lua_type(L, 2) == LUA_TNUMBER) {
        number = luaL_checkinteger(L, 2);
    } else {
        size_t length = 0;
        const char *name = luaL_checklstring(L, 2, &length);
        int32_t found = 0;
        if (host::host_find_variable(member, name, length, &found, 0) == QOR_OK) number = found;
    }
    check_variable_number(L, member, number);
    qor_variable v;
    describe_variable(L, member, static_cast<int32_t>(number), v);
    return v;
}

void push_counted(lua_State *L, const char *text, int16_t length) {
    lua_pushlstring(L, text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0);
}

const char *type_letter(const qor_variable &v) {
    return is_character(v) ? "C" : "N";
}

void set_counted(lua_State *L, const char *key, const char *text, int16_t length) {
    push_counted(L, text, length);
    lua_setfield(L, -2, key);
}

void set_integer(lua_State *L, const char *key, lua_Integer value) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

void set_flag(lua_State *L, const char *key, bool on) {
    if (!on) return;
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, key);
}

}  // namespace

int ds_varinfo(lua_State *L) {
    qor_variable v = variable_argument(L);
    lua_createtable(L, 0, 15);
    set_counted(L, "name", v.name, v.name_length);
    lua_pushstring(L, type_letter(v));
    lua_setfield(L, -2, "type");
    set_integer(L, "length", v.length);
    set_counted(L, "label", v.label, v.label_length);
    set_counted(L, "format", v.format, v.format_length);
    set_counted(L, "informat", v.informat, v.informat_length);
    set_integer(L, "fmt_width", v.format_width);
    set_integer(L, "fmt_dec", v.format_decimals);
    set_integer(L, "infmt_width", v.informat_width);
    set_integer(L, "infmt_dec", v.informat_decimals);
    set_flag(L, "unique", v.flags & QOR_VAR_UNIQUE);
    set_flag(L, "not_null", v.flags & QOR_VAR_NOT_NULL);
    set_flag(L, "protected", v.flags & QOR_VAR_PROTECTED);
    set_flag(L, "contributes", v.flags & QOR_VAR_CONTRIBUTES);
    set_flag(L, "constraints", v.flags & QOR_VAR_CONSTRAINTS);
    // t.len reads the length through the metatable, without being a key.
    lua_createtable(L, 0, 1);
    lua_createtable(L, 0, 1);
    set_integer(L, "len", v.length);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    return 1;
}

int ds_varname(lua_State *L) {
    qor_variable v = variable_argument(L);
    push_counted(L, v.name, v.name_length);
    return 1;
}

int ds_varlen(lua_State *L) {
    lua_pushinteger(L, variable_argument(L).length);
    return 1;
}

int ds_vartype(lua_State *L) {
    lua_pushstring(L, type_letter(variable_argument(L)));
    return 1;
}

int ds_varlabel(lua_State *L) {
    qor_variable v = variable_argument(L);
    push_counted(L, v.label, v.label_length);
    return 1;
}

int ds_varnum(lua_State *L) {
    qor_member *member = check_open_dataset(L, 1).member;
    size_t length = 0;
    const char *name = luaL_checklstring(L, 2, &length);
    int32_t number = 0;
    // A name the data set does not have is number 0, out of range everywhere.
    if (host::host_find_variable(member, name, length, &number, 0) != QOR_OK || number < 0)
        number = 0;
    lua_pushinteger(L, number);
    return 1;
}

}  // namespace qor::data
