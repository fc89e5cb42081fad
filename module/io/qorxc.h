// qorxc: members of host libraries read and written as streams of bytes.
#pragma once

#include <lua.hpp>

namespace qor::io {

inline constexpr const char kRecordFileMeta[] = "qor.lua.xc.meta";

int luaopen_qorxc(lua_State *L);

}  // namespace qor::io
