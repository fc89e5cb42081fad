/*
 * Manages the memory and lifetime of registry key objects held as Lua userdata. push_key makes a
 * zeroed object that remembers its pool; set_path and reserve then attach pool blocks to it, and
 * key_gc gives back whatever is attached when Lua collects the object. The zero state is valid
 * throughout: a null block or path means there is nothing to free.
 */
#include "io/registry_key.h"

#include <algorithm>
#include <cstring>

#include "driver/step_record.h"
#include "host/pool.h"
#include "host/registry.h"
#include "state/registry_access.h"
#include "state/registry_keys.h"

namespace qor::io {

namespace {

constexpr uint32_t kPathFlags = 0x2004;
constexpr uint32_t kBufferFlags = 0x2000;

// Leaves the length and wanted fields alone; a null block with capacity 0 makes the next reserve
// allocate afresh.
void release_buffer(RegistryKey &key, KeyBuffer &buffer) {
    if (buffer.block) host::host_pool_free(key.pool, buffer.block, buffer.capacity, 0);
    buffer.block = nullptr;
    buffer.capacity = 0;
}

}  // namespace

RegistryKey *check_key(lua_State *L, int index) {
    return static_cast<RegistryKey *>(luaL_checkudata(L, index, kRegistryKeyMetatable));
}

RegistryKey *push_key(lua_State *L) {
    auto *key = static_cast<RegistryKey *>(lua_newuserdata(L, sizeof(RegistryKey)));
    // Zeroed before the metatable is attached, so key_gc can run on an object that was never
    // filled: opened is 0 and the pointers are null.
    std::memset(key, 0, sizeof *key);
    key->pool = driver::state_pool(L);
    luaL_setmetatable(L, kRegistryKeyMetatable);
    return key;
}

bool reserve(RegistryKey &key, KeyBuffer &buffer, uint32_t size) {
    // With capacity 100, a request for 80 keeps the block, while one for 200 frees it and
    // allocates 200.
    size = std::max<uint32_t>(size, 1);
    if (buffer.block && buffer.capacity >= size) return true;
    release_buffer(key, buffer);
    if (!key.pool) return false;
    buffer.block = static_cast<char *>(host::host_pool_alloc(key.pool, size, kBufferFlags));
    if (!buffer.block) return false;
    buffer.capacity = size;
    return true;
}

bool set_path(RegistryKey &key, const char *text, size_t length) {
    if (!key.pool) return false;
    char *path = static_cast<char *>(host::host_pool_alloc(key.pool, length + 1, kPathFlags));
    if (!path) return false;
    // The new text is complete before the old path is freed, so a failed allocation leaves the key
    // with its former path.
    std::memcpy(path, text, length);
    path[length] = '\0';
    if (key.path) host::host_pool_free(key.pool, key.path, -1, 4);
    key.path = path;
    key.path_size = length + 1;
    return true;
}

void set_wanted(RegistryKey &key, int16_t subkey_name, int16_t value_name, int16_t data) {
    // A negative report is read as it stands and so wants nothing.
    auto widen = [](int16_t n) { return n > 0 ? static_cast<uint32_t>(n) : 0u; };
    key.subkey_name.wanted = widen(subkey_name);
    key.value_name.wanted = widen(value_name);
    key.data.wanted = widen(data);
}

qor_session *registry_handle(lua_State *L) {
    return driver::top_level_session(L);
}

int key_gc(lua_State *L) {
    auto *key = static_cast<RegistryKey *>(luaL_checkudata(L, 1, kRegistryKeyMetatable));
    if (key->opened && host::host_registry_available())
        host::host_reg_close_key(registry_handle(L), key->handle);
    // Cleared fields make a second run of the finalizer find nothing to close or free.
    key->opened = 0;
    if (key->path) host::host_pool_free(key->pool, key->path, -1, 4);
    key->path = nullptr;
    for (KeyBuffer *buffer : {&key->subkey_name, &key->value_name, &key->data})
        release_buffer(*key, *buffer);
    return 0;
}

}  // namespace qor::io
