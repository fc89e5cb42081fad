/*
 * Converts registry values in both directions between Lua and typed bytes. For writing,
 * read_value_to_set picks a type from the given name or from the Lua type, and a take_ helper
 * fills ValueBytes with a code, a pointer and a length. For reading, push_value_and_type turns the
 * bytes back and pushes exactly two results, even when they do not fit the type.
 */
#include "io/registry_values.h"

#include <cstring>

#include "qorhost/registry.h"

namespace qor::io {

namespace {

void take_text(lua_State *L, int index, ValueBytes &out, int32_t type) {
    out.type = type;
    // A number is accepted too: Lua converts it to a string in its stack slot. The pointer is
    // borrowed, so the value must stay on the stack until the bytes are written.
    out.data = luaL_checklstring(L, index, &out.length);
}

void take_block(lua_State *L, int index, ValueBytes &out) {
    out.type = QOR_REG_BINARY;
    if (lua_type(L, index) == LUA_TSTRING) {
        out.data = lua_tolstring(L, index, &out.length);
        return;
    }
    // Light userdata has its own type code and is refused here, since it carries no length.
    if (lua_type(L, index) != LUA_TUSERDATA)
        luaL_argerror(
            L, index,
            lua_pushfstring(L, "userdata or string expected, got %s", luaL_typename(L, index)));
    out.data = lua_touserdata(L, index);
    out.length = lua_rawlen(L, index);
}

void take_real(ValueBytes &out, double value) {
    out.type = QOR_REG_DOUBLE;
    out.number.real = value;
    // Points into the record itself, so a ValueBytes that is copied would still refer to the
    // number in the old one.
    out.data = &out.number;
    out.length = sizeof(double);
}

void take_integer(lua_State *L, int index, ValueBytes &out, bool is_unsigned) {
    lua_Integer n = luaL_checkinteger(L, index);
    // The check precedes the narrowing casts, which would otherwise change the value: 4294967295
    // passes as ulong but is an argument error as long, and -1 the other way round.
    const lua_Integer low = is_unsigned ? 0 : INT32_MIN;
    const lua_Integer high = is_unsigned ? static_cast<lua_Integer>(UINT32_MAX) : INT32_MAX;
    luaL_argcheck(L, n >= low && n <= high, index,
                  is_unsigned ? "out of range for an unsigned 4-byte integer"
                              : "out of range for a 4-byte integer");
    out.type = is_unsigned ? QOR_REG_ULONG : QOR_REG_LONG;
    if (is_unsigned)
        out.number.unsigned32 = static_cast<uint32_t>(n);
    else
        out.number.signed32 = static_cast<int32_t>(n);
    out.data = &out.number;
    out.length = 4;
}

}  // namespace

void read_value_to_set(lua_State *L, int value_index, int type_index, ValueBytes &out) {
    if (!lua_isnoneornil(L, type_index)) {
        // The order of the names fixes the case numbers below; ulong is entry 4 and lands in the
        // default. An unknown name raises an argument error.
        static const char *const types[] = {"binary", "double", "string", "long", "ulong", nullptr};
        switch (luaL_checkoption(L, type_index, nullptr, types)) {
            case 0:
                take_block(L, value_index, out);
                return;
            case 1:
                take_real(out, luaL_checknumber(L, value_index));
                return;
            case 2:
                take_text(L, value_index, out, QOR_REG_STRING);
                return;
            case 3:
                take_integer(L, value_index, out, false);
                return;
            default:
                take_integer(L, value_index, out, true);
                return;
        }
    }
    switch (lua_type(L, value_index)) {
        case LUA_TNUMBER:
            // Without a type name even a whole number such as 5 is written as an 8-byte double; a
            // 4-byte integer has to be asked for by name.
            take_real(out, lua_tonumber(L, value_index));
            return;
        case LUA_TUSERDATA:
            take_block(L, value_index, out);
            return;
        case LUA_TSTRING:
            take_text(L, value_index, out, QOR_REG_STRING);
            return;
        default:
            luaL_argerror(
                L, value_index,
                lua_pushfstring(L, "unsupported type '%s'", luaL_typename(L, value_index)));
    }
}

void push_value_and_type(lua_State *L, int32_t type, const char *data, uint32_t length) {
    switch (type) {
        case QOR_REG_BINARY:
            lua_pushlstring(L, data, length);
            lua_pushliteral(L, "binary");
            return;
        case QOR_REG_DOUBLE: {
            double value = 0;
            // A length other than 8 gives nil beside the type name, so the caller still learns
            // what the host called the value.
            if (length == sizeof value) {
                std::memcpy(&value, data, sizeof value);
                lua_pushnumber(L, value);
            } else {
                lua_pushnil(L);
            }
            lua_pushliteral(L, "double");
            return;
        }
        case QOR_REG_STRING:
            lua_pushlstring(L, data, length);
            lua_pushliteral(L, "string");
            return;
        case QOR_REG_ULONG:
        case QOR_REG_LONG: {
            if (length == 4) {
                uint32_t bits;
                // Copied because the data pointer need not be aligned for a 4-byte read. The bits
                // FFFFFFFF come out as 4294967295 for ulong and as -1 for long.
                std::memcpy(&bits, data, 4);
                if (type == QOR_REG_ULONG)
                    lua_pushnumber(L, static_cast<lua_Number>(bits));
                else
                    lua_pushinteger(L, static_cast<int32_t>(bits));
            } else {
                lua_pushnil(L);
            }
            if (type == QOR_REG_ULONG)
                lua_pushliteral(L, "ulong");
            else
                lua_pushliteral(L, "long");
            return;
        }
        default:
            lua_pushnil(L);
            lua_pushnil(L);
    }
}

}  // namespace qor::io
