// The two searchers the procedure appends to package.searchers: the
// embedded qorext module, then host extension modules with a "luaopen_"
// entry point.
#pragma once

#include <lua.hpp>

namespace qor::state {

// Appends both searchers after the runtime's own.
void add_searchers(lua_State *L);

int embedded_module_searcher(lua_State *L);
int native_extension_searcher(lua_State *L);

}  // namespace qor::state
