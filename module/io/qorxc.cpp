/*
 * Opens members of host libraries and reads, writes and positions them as byte streams through a
 * Lua userdata. Opening turns the mode and name texts into a request, and the host then stores its
 * handle in the object. The other operations go through check_open, which turns a closed object
 * into a failure result, and close or collection releases the handle. The read buffer is a second
 * userdata, kept alive by a table in the object's user value.
 */
#include "io/qorxc.h"

#include <cstring>

#include "host/file.h"
#include "io/io_objects.h"
#include "io/native_class.h"
#include "io/record_file_names.h"
#include "qorhost/status.h"

namespace qor::io {

namespace {

// The struct's address is handed to the host at open, so handle must stay the first member. The 52
// bytes of display_name match what record_display_name may write, terminator included.
struct RecordFileObject {
    qor_recfile *handle;  // first: the host writes the handle here
    char *read_buffer;
    int32_t read_buffer_size;
    char display_name[52];
};

RecordFileObject *check_record_file(lua_State *L) {
    return static_cast<RecordFileObject *>(luaL_checkudata(L, 1, kRecordFileMeta));
}

// A closed object has no handle: its methods fail without calling the host.
RecordFileObject *check_open(lua_State *L, int &results) {
    RecordFileObject *object = check_record_file(L);
    // results is 0 for an open object, otherwise the number of values push_failure left on the
    // stack. Callers must return it when it is not 0, before they use the handle.
    results = object->handle ? 0 : push_failure(L, QOR_ERR_FILE_MODE);
    return object;
}

int option_field(lua_State *L, int table, const char *name) {
    lua_getfield(L, table, name);
    // Only real numbers count. A missing field or a numeric string such as "80" gives 0, the same
    // as leaving the option out.
    int value = lua_type(L, -1) == LUA_TNUMBER ? static_cast<int>(lua_tonumber(L, -1)) : 0;
    lua_pop(L, 1);
    return value;
}

int recfile_open(lua_State *L) {
    size_t name_length = 0, mode_length = 0;
    const char *name = luaL_optlstring(L, 1, "", &name_length);
    const char *mode_text = luaL_optlstring(L, 2, "", &mode_length);
    qor_recfile_request request;
    std::memset(&request, 0, sizeof request);
    if (!lua_isnoneornil(L, 3)) {
        luaL_checktype(L, 3, LUA_TTABLE);
        request.buffer_count = option_field(L, 3, "bufno");
        request.buffer_size = option_field(L, 3, "bufsize");
    }
    char bad = 0;
    // The texts are checked before the object exists. luaL_argerror does not return, so a
    // half-filled request is never used.
    if (!parse_record_mode(std::string_view(mode_text, mode_length), request.mode, bad))
        luaL_argerror(L, 2, ": unknown value in mode string");
    if (!split_record_name(std::string_view(name, name_length), request))
        luaL_argerror(L, 1, ": invalid filename");
    request.one = 1;
    auto *object = static_cast<RecordFileObject *>(lua_newuserdata(L, sizeof(RecordFileObject)));
    // Zeroed before the metatable brings in __gc: if a later allocation raises an error, the
    // collector finds a null handle and closes nothing.
    std::memset(object, 0, sizeof *object);
    set_metatable(L, kRecordFileMeta);
    // This table will hold the read buffer at index 1. Without it nothing would keep the buffer
    // alive between calls.
    lua_newtable(L);
    lua_setuservalue(L, -2);
    qor_status status = host::host_recfile_open(object, &request);
    if (status < 0) {
        // Whatever the host left in the handle is dropped, so collecting the object does not try
        // to close it.
        object->handle = nullptr;
        return push_failure(L, status);
    }
    object->read_buffer = nullptr;
    object->read_buffer_size = 0;
    record_display_name(request, object->display_name);
    return 1;
}

int recfile_read(lua_State *L) {
    int results = 0;
    RecordFileObject *object = check_open(L, results);
    lua_Integer n = luaL_checkinteger(L, 2);
    if (results) return results;
    // The host takes a 32-bit count, so the range is tested before the casts below.
    luaL_argcheck(L, n >= 0 && n <= INT32_MAX, 2, "count out of range");
    // The buffer only grows. After reads of 80 and then 200 bytes it holds 200, and a read of 100
    // uses it again.
    if (n > object->read_buffer_size) {
        auto *grown = static_cast<char *>(lua_newuserdata(L, static_cast<size_t>(n)));
        if (object->read_buffer_size)
            std::memcpy(grown, object->read_buffer, static_cast<size_t>(object->read_buffer_size));
        lua_getuservalue(L, 1);
        lua_pushvalue(L, -2);
        // Replaces the old buffer at index 1, which frees that one for collection. The new one
        // must be stored here before it is popped, since read_buffer is a plain pointer the
        // collector does not see.
        lua_rawseti(L, -2, 1);
        lua_pop(L, 2);
        object->read_buffer = grown;
        object->read_buffer_size = static_cast<int32_t>(n);
    }
    // Any status other than 0, positive ones included, gives a single nil without a message.
    if (host::host_recfile_read(object->handle, object->read_buffer, static_cast<int32_t>(n)) !=
        0) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, object->read_buffer, static_cast<size_t>(n));
    return 1;
}

int recfile_write(lua_State *L) {
    int results = 0;
    RecordFileObject *object = check_open(L, results);
    size_t length = 0;
    const char *data = luaL_checklstring(L, 2, &length);
    if (results) return results;
    qor_status status = host::host_recfile_write(object->handle, data, length);
    if (status < 0) return push_failure(L, status);
    lua_pushboolean(L, 1);
    return 1;
}

int recfile_note(lua_State *L) {
    int results = 0;
    RecordFileObject *object = check_open(L, results);
    if (results) return results;
    int32_t position = 0;
    qor_status status = host::host_recfile_note(object->handle, &position);
    if (status < 0) return push_failure(L, status);
    lua_pushinteger(L, position);
    return 1;
}

int recfile_point(lua_State *L) {
    int results = 0;
    RecordFileObject *object = check_open(L, results);
    lua_Integer position = luaL_checkinteger(L, 2);
    if (results) return results;
    // Tested before the cast, which would otherwise turn 4294967297 into position 1.
    if (position < INT32_MIN || position > INT32_MAX) return push_failure(L, QOR_ERR_BAD_POSITION);
    qor_status status = host::host_recfile_point(object->handle, static_cast<int32_t>(position));
    if (status < 0) return push_failure(L, status);
    lua_pushvalue(L, 2);
    return 1;
}

int recfile_close(lua_State *L) {
    int results = 0;
    RecordFileObject *object = check_open(L, results);
    if (results) return results;
    qor_status status = host::host_recfile_close(object->handle);
    // Cleared even when the close failed, so neither a second close nor the collector passes this
    // handle to the host again.
    object->handle = nullptr;
    if (status < 0) return push_failure(L, status);
    lua_pushboolean(L, 1);
    return 1;
}

int recfile_gc(lua_State *L) {
    // luaL_testudata gives null for a wrong object where luaL_checkudata would raise an error
    // inside the finalizer.
    auto *object = static_cast<RecordFileObject *>(luaL_testudata(L, 1, kRecordFileMeta));
    if (object && object->handle) {
        host::host_recfile_close(object->handle);
        object->handle = nullptr;
    }
    return 0;
}

int recfile_tostring(lua_State *L) {
    // Uses check_record_file, so a closed object can still be printed.
    lua_pushstring(L, check_record_file(L)->display_name);
    return 1;
}

constexpr luaL_Reg kMethods[] = {
    {"read", recfile_read},           {"write", recfile_write}, {"note", recfile_note},
    {"point", recfile_point},         {"close", recfile_close}, {"__gc", recfile_gc},
    {"__tostring", recfile_tostring}, {nullptr, nullptr},
};

constexpr luaL_Reg kFunctions[] = {
    {"open", recfile_open},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_qorxc(lua_State *L) {
    register_native_class(L, kRecordFileMeta, kMethods);
    luaL_newlib(L, kFunctions);
    return 1;
}

}  // namespace qor::io
