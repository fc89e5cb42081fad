// The native functions of qorz, by concern.
#pragma once

#include <cstdint>

#include <lua.hpp>

namespace qor::lualib {

// Host services (qorz_services.cpp).
int qorz_putlog(lua_State *L);
int qorz_date(lua_State *L);
int qorz_time(lua_State *L);
int qorz_today(lua_State *L);
int qorz_qorver(lua_State *L);
int qorz_getenv(lua_State *L);
int qorz_getuid(lua_State *L);
int qorz_getuuid(lua_State *L);
int qorz_getmessage(lua_State *L);
int qorz_traceback(lua_State *L);
int qorz_abort(lua_State *L);

// Conversions (qorz_conversions.cpp).
int qorz_b64encode(lua_State *L);
int qorz_b64decode(lua_State *L);
int qorz_toieee(lua_State *L);
int qorz_tolocal(lua_State *L);

// A Lua integer narrowed to the host's 32 bits, saturating.
inline int32_t clamp_to_int32(lua_Integer value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace qor::lualib
