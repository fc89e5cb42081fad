// qorstr: a string library whose positions and lengths count characters of
// the session encoding (len, sub, reverse, lower, upper, bytes and the
// pattern functions), beside byte functions that behave as Lua's (byte,
// char, rep, dump, format). It leaves the string table and the string
// metatable alone.
#pragma once

#include <lua.hpp>

namespace qor::lualib {

int luaopen_qorstr(lua_State *L);

// The functions of the library, by concern.
int qorstr_len(lua_State *L);
int qorstr_sub(lua_State *L);
int qorstr_reverse(lua_State *L);
int qorstr_lower(lua_State *L);
int qorstr_upper(lua_State *L);
int qorstr_bytes(lua_State *L);
int qorstr_byte(lua_State *L);
int qorstr_char(lua_State *L);
int qorstr_rep(lua_State *L);
int qorstr_dump(lua_State *L);
int qorstr_find(lua_State *L);
int qorstr_match(lua_State *L);
int qorstr_gmatch(lua_State *L);
int qorstr_gsub(lua_State *L);
int qorstr_format(lua_State *L);

}  // namespace qor::lualib
