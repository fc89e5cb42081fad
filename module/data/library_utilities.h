// Library and member utilities of `qorcore` and `qor`: references, member
// lists, existence, deletion and locks. Each returns the host's status
// (memlist: an array of {member=, type=} entries).
#pragma once

#include <lua.hpp>

namespace qor::data {

int qorcore_libname(lua_State *L);  // also qor.glibname
int qorcore_memlist(lua_State *L);
int qorcore_exist(lua_State *L);
int qor_gfilename(lua_State *L);
int qor_delete(lua_State *L);
int qor_lock_ds(lua_State *L);
int qor_unlock_ds(lua_State *L);

}  // namespace qor::data
