// What the callers of host and compiled functions share: the missing value
// they pass for nil, and whether a step asked for VERBOSE notes on failures.
#pragma once

#include <bit>
#include <cstdint>

#include <lua.hpp>
#include "qorhost/func.h"
#include "state/registry_keys.h"

namespace qor::funcs {

// The host's ordinary missing value, bit for bit.
inline double missing_value() {
    return std::bit_cast<double>(uint64_t{QOR_MISSING_BITS});
}

// The step's VERBOSE flag, kept in the registry (read raw: no metamethod runs).
inline bool verbose_calls(lua_State *L) {
    lua_pushstring(L, state::keys::kVerbose);
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool on = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return on;
}

}  // namespace qor::funcs
