// The state that qorstr shares across all Lua states of the process: the
// string extension, a handle for the encoding that was current at the first
// call, and the library's pool. Made at the first character-based call and
// kept until the module is unloaded; a failed attempt is retried next time.
#pragma once

#include <lua.hpp>

#include "qorhost/string.h"

namespace qor::lualib {

struct StringLibrary {
    qor_extension *extension = nullptr;
    qor_string_handle *handle = nullptr;
    qor_pool *pool = nullptr;
};

// The shared state, made when needed; raises its Lua errors on failure.
const StringLibrary &string_library(lua_State *L);

// A temporary buffer from the library's pool, returned when it goes out of
// scope (also when a Lua error unwinds past it).
class PoolBuffer {
  public:
    // Raises "Memory allocation failure" when the pool gives nothing.
    PoolBuffer(lua_State *L, qor_pool *pool, size_t size);
    ~PoolBuffer();
    PoolBuffer(const PoolBuffer &) = delete;
    PoolBuffer &operator=(const PoolBuffer &) = delete;

    char *data() const { return data_; }

  private:
    qor_pool *pool_;
    char *data_;
};

// Lua's rule for a relative position, over n characters: negative counts
// from the end, and a result below 0 becomes 0.
inline lua_Integer relative_position(lua_Integer pos, size_t n) {
    if (pos >= 0) return pos;
    if (static_cast<size_t>(-pos) > n) return 0;
    return static_cast<lua_Integer>(n) + pos + 1;
}

}  // namespace qor::lualib
