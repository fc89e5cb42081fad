// The byte functions, as Lua's string library has them: byte, char, rep, dump.

#include <climits>
#include <cstring>

#include "lualib/qorstr.h"
#include "lualib/string_library.h"

namespace qor::lualib {

// The end defaults to the start, giving one byte. Bounds are clamped, not refused: positions 2 to
// 10 of "abc" give two values, and an empty string gives none.
int qorstr_byte(lua_State *L) {
    size_t length;
    const char *s = luaL_checklstring(L, 1, &length);
    lua_Integer first = relative_position(luaL_optinteger(L, 2, 1), length);
    lua_Integer last = relative_position(luaL_optinteger(L, 3, first), length);
    if (first <= 0) first = 1;
    if (last > static_cast<lua_Integer>(length)) last = static_cast<lua_Integer>(length);
    if (first > last) return 0;
    // Tested before the cast, since the number of results must fit an int.
    if (last - first >= INT_MAX) luaL_error(L, "string slice too long");
    int n = static_cast<int>(last - first) + 1;
    luaL_checkstack(L, n, "string slice too long");
    for (int i = 0; i < n; ++i) lua_pushinteger(L, static_cast<unsigned char>(s[first + i - 1]));
    return n;
}

int qorstr_char(lua_State *L) {
    int n = lua_gettop(L);
    luaL_Buffer b;
    char *out = luaL_buffinitsize(L, &b, static_cast<size_t>(n));
    // Arguments are read by absolute index, so what the buffer may put on the stack above them
    // does not disturb the loop.
    for (int i = 1; i <= n; ++i) {
        lua_Integer c = luaL_checkinteger(L, i);
        luaL_argcheck(L, c >= 0 && c <= 255, i, "invalid value");
        out[i - 1] = static_cast<char>(c);
    }
    luaL_pushresultsize(&b, static_cast<size_t>(n));
    return 1;
}

int qorstr_rep(lua_State *L) {
    size_t length;
    const char *s = luaL_checklstring(L, 1, &length);
    lua_Integer n = luaL_checkinteger(L, 2);
    if (n <= 0 || length == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    // Dividing instead of multiplying keeps the test itself from overflowing; an empty string has
    // already returned, so the divisor is not 0. For 3 bytes the largest count is 715827882.
    if (static_cast<size_t>(n) > (static_cast<size_t>(INT_MAX) - 1) / length)
        luaL_error(L, "resulting string too large");
    size_t total = length * static_cast<size_t>(n);
    luaL_Buffer b;
    char *out = luaL_buffinitsize(L, &b, total);
    for (lua_Integer i = 0; i < n; ++i) std::memcpy(out + i * length, s, length);
    luaL_pushresultsize(&b, total);
    return 1;
}

namespace {

// Called by lua_dump for each chunk; returning 0 tells it to go on.
int dump_writer(lua_State *, const void *chunk, size_t size, void *buffer) {
    luaL_addlstring(static_cast<luaL_Buffer *>(buffer), static_cast<const char *>(chunk), size);
    return 0;
}

}  // namespace

int qorstr_dump(lua_State *L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    // lua_dump takes the function from the top of the stack, so further arguments are dropped
    // first.
    lua_settop(L, 1);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    if (lua_dump(L, dump_writer, &b) != 0) return luaL_error(L, "unable to dump given function");
    luaL_pushresult(&b);
    return 1;
}

}  // namespace qor::lualib
