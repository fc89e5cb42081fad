// File and member objects: records read and written through an open host file.
#pragma once

#include <lua.hpp>

namespace qor::io {

int logical_open(lua_State *L);    // logical:open(mode, format, lrecl)
int directory_open(lua_State *L);  // dir:open(member, mode, format, lrecl)

// Fills the metatable at the top with the shared methods and the close,
// __gc and __tostring of files (member false) or members (member true).
void register_file_methods(lua_State *L, bool member);

}  // namespace qor::io
