// qorz conversions: base64 and the IEEE 754 form of numbers.
#include <cmath>

#include "host/system.h"
#include "lualib/base64_codec.h"
#include "lualib/qorz_functions.h"

namespace qor::lualib {

int qorz_b64encode(lua_State *L) {
    size_t length = 0;
    const auto *data = reinterpret_cast<const unsigned char *>(luaL_checklstring(L, 1, &length));
    // The length is computed first so that the encoder can write straight into Lua's buffer; any
    // other count from the encoder is an error.
    const size_t expected = base64::encoded_length(length);
    luaL_Buffer buffer;
    char *out = luaL_buffinitsize(L, &buffer, expected);
    if (base64::encode(data, length, out) != expected) return luaL_error(L, "encoding failed");
    luaL_pushresultsize(&buffer, expected);
    return 1;
}

int qorz_b64decode(lua_State *L) {
    size_t length = 0;
    const char *text = luaL_checklstring(L, 1, &length);
    luaL_Buffer buffer;
    // The buffer is sized by decode_capacity before the real length is known; `written` then sets
    // the length of the result, which may hold zero bytes.
    auto *out = reinterpret_cast<unsigned char *>(
        luaL_buffinitsize(L, &buffer, base64::decode_capacity(length)));
    size_t written = 0;
    if (!base64::decode(text, length, out, written)) return luaL_error(L, "decoding failed");
    luaL_pushresultsize(&buffer, written);
    return 1;
}

int qorz_toieee(lua_State *L) {
    const lua_Number value = luaL_checknumber(L, 1);
    // Zero-filled, so that bytes the host leaves unwritten are still defined; the result has
    // QOR_IEEE_SIZE bytes for every number.
    uint8_t bytes[QOR_IEEE_SIZE] = {};
    host::host_to_ieee(value, bytes, sizeof bytes, 0);
    lua_pushlstring(L, reinterpret_cast<const char *>(bytes), sizeof bytes);
    return 1;
}

int qorz_tolocal(lua_State *L) {
    size_t length = 0;
    const char *bytes = luaL_checklstring(L, 1, &length);
    const double value = host::host_from_ieee(reinterpret_cast<const uint8_t *>(bytes), length, 0);
    // A NaN from the host becomes nil, which a Lua caller can test directly, whereas a NaN does
    // not even equal itself.
    if (std::isnan(value)) {
        lua_pushnil(L);
    } else {
        lua_pushnumber(L, value);
    }
    return 1;
}

}  // namespace qor::lualib
