// qor.symget, qor.symput and qor.gsymput: the host's macro variables.
#pragma once

#include <lua.hpp>

namespace qor::data {

int qor_symget(lua_State *L);
int qor_symput(lua_State *L);
int qor_gsymput(lua_State *L);

}  // namespace qor::data
