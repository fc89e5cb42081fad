// Functions of qorxx that work on paths: mkdir, rename, delete, rmdir,
// split and join.
#pragma once

#include <lua.hpp>

namespace qor::io {

int qorxx_mkdir(lua_State *L);
int qorxx_rename(lua_State *L);
int qorxx_delete(lua_State *L);
int qorxx_rmdir(lua_State *L);
int qorxx_split(lua_State *L);
int qorxx_join(lua_State *L);

}  // namespace qor::io
