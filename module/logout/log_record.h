// One log record made of a native function's Lua arguments, written piece
// by piece into a print target: what print and qorz.putlog share.
#pragma once

#include <string_view>

#include <lua.hpp>

#include "qorhost/kernel.h"

namespace qor::logout {

// Writes every argument on the stack: nil as "nil", a number in the host's
// rendering, anything else through the global tostring, cut at each line
// feed into log lines (a non-empty rest is left open). `separator` goes
// between two arguments. The record is ended and the target's mode reset
// even when a tostring raises; the error is then raised again. No results.
int write_log_record(lua_State *L, qor_session *target, std::string_view separator);

}  // namespace qor::logout
