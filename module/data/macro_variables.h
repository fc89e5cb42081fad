// qor.symget, qor.symput and qor.gsymput: the host's macro variables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <lua.hpp>

#include "qorhost/macro.h"

namespace qor::data {

// Pushes the value of macro variable `name` of `env`: its number, its text,
// or nil for a single point. A negative host status, with nothing pushed,
// when it cannot be read. The host's text is freed on every path.
int32_t push_macro_variable(lua_State *L, qor_macro_env *env, const char *name, size_t length);

int qor_symget(lua_State *L);
int qor_symput(lua_State *L);
int qor_gsymput(lua_State *L);

}  // namespace qor::data
