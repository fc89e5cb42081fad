// qorz: small host services for Lua programs: the log, the date and time,
// the release, environment variables, user and unique identifiers, message
// texts, the native stack, an abort request, base64, IEEE 754 conversion
// and numeric constants.
#pragma once

#include <lua.hpp>

namespace qor::lualib {

int luaopen_qorz(lua_State *L);

// qorz.date, which is qor.split_date as well.
int qorz_date(lua_State *L);

}  // namespace qor::lualib
