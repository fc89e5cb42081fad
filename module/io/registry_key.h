// The key object of the registry library: a full userdata with metatable
// qor.lua.xaa.key, zero-filled when made. Its path and its three
// enumeration buffers come from the state's own pool (the session record's,
// also the global qor.lua.pool), which outlives every object of the state;
// the object keeps the pool so that its finalizer can run while the state
// closes. No global names another object pool.
#pragma once

#include <lua.hpp>

#include <cstdint>

#include "qorhost/kernel.h"
#include "qorhost/registry.h"

namespace qor::io {

inline constexpr const char kRegistryKeyMetatable[] = "qor.lua.xaa.key";

// Returned when the pool cannot provide memory.
inline constexpr qor_status kNoPoolMemory = static_cast<qor_status>(0x80000803u);

// One growable buffer: its block, the length passed to and returned by the
// host, the size the host last reported as wanted, and the block's size.
struct KeyBuffer {
    char *block;
    uint32_t length;
    uint32_t wanted;
    uint32_t capacity;
};

struct RegistryKey {
    qor_reg_key handle;  // host handle; the root code for a root, 0 for the top
    char *path;          // zero-terminated, from the pool
    KeyBuffer subkey_name;
    KeyBuffer value_name;
    KeyBuffer data;
    uint8_t opened;  // 1: closed by this object when collected
    size_t path_size;
    qor_pool *pool;
};

// The object at `index`, or an argument error.
RegistryKey *check_key(lua_State *L, int index);

// Pushes a new, empty key object (opened 0, no handle, no path).
RegistryKey *push_key(lua_State *L);

// Makes sure the buffer holds at least `size` bytes (and at least one);
// false when the pool has no memory. The old contents are not kept.
bool reserve(RegistryKey &key, KeyBuffer &buffer, uint32_t size);

// Copies the path text into the pool; false when the pool has no memory.
bool set_path(RegistryKey &key, const char *text, size_t length);

// Stores the three wanted sizes reported by the host (16-bit, widened).
void set_wanted(RegistryKey &key, int16_t subkey_name, int16_t value_name, int16_t data);

// The submission handle the host routines take: the global qor.lua.reb.
qor_session *registry_handle(lua_State *L);

// The finalizer: closes an opened key and releases the key's memory.
int key_gc(lua_State *L);

}  // namespace qor::io
