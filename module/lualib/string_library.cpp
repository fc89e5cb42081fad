/*
 * Makes the string handle and the pool on first use and hands the same shared object to later
 * callers. Each part is stored once it has been checked, so a retry makes only what is still
 * lacking. PoolBuffer takes its memory from a pool given by the caller and gives it back to that
 * pool.
 */
#include "lualib/string_library.h"

#include <cstring>
#include <string>

#include "host/option.h"
#include "host/pool.h"
#include "host/string.h"
#include "logout/status_message.h"

namespace qor::lualib {

namespace {

StringLibrary shared;

// The session encoding as the host reports it; UTF-8 when it says nothing.
std::string current_encoding(lua_State *L) {
    if (!host::kernel()->option) return "UTF-8";
    qor_option_record record{};
    const char name[] = "ENCODING";
    const void *environment = logout::top_level_handle(L);
    if (host::host_get_option(name, sizeof name - 1, 0, 0, QOR_OPTION_GET_VALUE, &record,
                              environment) != 0 ||
        !record.value.text)
        return "UTF-8";
    // The text is copied before it is freed, since the host's memory must not be read afterwards.
    std::string encoding(record.value.text);
    host::host_free_option_text(environment, record.value.text);
    return encoding;
}

}  // namespace

const StringLibrary &string_library(lua_State *L) {
    if (shared.handle && shared.pool) return shared;
    if (!shared.handle) {
        if (!shared.extension) shared.extension = host::host_load_extension("vnstring");
        qor_string_handle *handle = nullptr;
        // The encoding is read only while no handle exists. A failure leaves shared.handle null,
        // so the next call tries again.
        if (!shared.extension ||
            host::host_string_handle_create(shared.extension, current_encoding(L).c_str(), 0,
                                            &handle) != 0 ||
            !handle)
            luaL_error(L,
                       "Could not create a string-manipulation object handle, likely memory "
                       "allocation failure.");
        shared.handle = handle;
    }
    if (!shared.pool) {
        shared.pool = host::host_loader_pool_create(nullptr, "Lua qorstr library pool");
        if (!shared.pool)
            luaL_error(L, "Could not a vn memory pool, likely memory allocation failure.");
    }
    return shared;
}

PoolBuffer::PoolBuffer(lua_State *L, qor_pool *pool, size_t size)
    : pool_(pool), data_(static_cast<char *>(host::host_pool_alloc(pool, size))) {
    // The destructor does not run for an object whose constructor fails, but nothing is held at
    // this point.
    if (!data_) luaL_error(L, "Memory allocation failure");
}

PoolBuffer::~PoolBuffer() {
    if (data_) host::host_pool_free(pool_, data_);
}

}  // namespace qor::lualib
