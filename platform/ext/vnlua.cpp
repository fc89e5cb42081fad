// "vnlua": the host extension that hands out fresh Lua 5.2 states.

#include <lua.hpp>

#include "ext/builtin_extensions.h"

namespace qor::ext {

namespace {

// Entry "new_state" (argument reserved, 0): a new state, or null without memory.
lua_State *new_state(int) { return luaL_newstate(); }

}  // namespace

kernel::EntryTable vnlua_entries() {
    return {{"new_state", reinterpret_cast<void *>(&new_state)}};
}

}  // namespace qor::ext
