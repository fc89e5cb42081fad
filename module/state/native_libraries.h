// Everything the procedure registers in a new Lua state, in order.
#pragma once

#include <lua.hpp>

#include "qorhost/kernel.h"
#include "state/session_record.h"

namespace qor::state {

// The data set metatable, the native libraries (each also a global), and
// the module tables qorcore, qor and vupacore.
void open_native_libraries(lua_State *L);

// Globals print and MISSING.
void set_print_and_missing(lua_State *L);

// The scratch buffer of 32768 bytes and its two cells, kept in the registry
// and in the session record.
void allocate_scratch_buffer(lua_State *L, SessionRecord &session);
// Returns them to the pool; only once the state is closed, since a
// finalizer that reads a text value still writes into the buffer.
void free_scratch_buffer(SessionRecord &session);

// The host's ordinary missing value: a NaN with bit pattern 0xFFFFD10000000000.
double missing_value();

}  // namespace qor::state
