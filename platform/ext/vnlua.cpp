// "vnlua": the host extension that hands out fresh Lua 5.2 states.

#include <lua.hpp>

#include "ext/builtin_extensions.h"
#include "ext/lua_limits.h"

namespace qor::ext {

namespace {

// Entry "new_state" (argument reserved, 0): a new state, or null without
// memory. Its memory is counted against LUAMEMMAX; its hook takes
// interrupts and the step limits.
lua_State *new_state(int) { return new_limited_state(); }

}  // namespace

kernel::EntryTable vnlua_entries() {
    return {{"new_state", reinterpret_cast<void *>(&new_state)}};
}

}  // namespace qor::ext
