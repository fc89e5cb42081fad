// The global print: values written to the host log through the session's
// print target.
#pragma once

#include <lua.hpp>

namespace qor::logout {

int print(lua_State *L);

}  // namespace qor::logout
