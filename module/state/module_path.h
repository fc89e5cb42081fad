// package.path from the host's configuration, and the path-list syntax.
#pragma once

#include <lua.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "qorhost/kernel.h"

namespace qor::state {

// Directories of a path text: one directory, or a parenthesised list of
// quoted names such as ('a' "b").
std::vector<std::string> parse_path_list(std::string_view text);

// The package.path templates of the directories: for each, its "?.lua"
// template, then its "?.luc" template.
std::string path_templates(const std::vector<std::string> &directories);

// Sets package.path from the first source that exists: the logical names
// LUAPATH and RISKEXEC, then QORLUA, then LUA_PATH (taken whole).
void set_module_path(lua_State *L, qor_session *top_handle, qor_pool *pool);

}  // namespace qor::state
