// qor.getoption and qor.setoption: the host's system options.
#pragma once

#include <lua.hpp>

namespace qor::data {

int qor_getoption(lua_State *L);
int qor_setoption(lua_State *L);

}  // namespace qor::data
