/*
 * Gives Lua scripts directory objects that own a host directory handle. logical_opendir makes one
 * from a logical object; the methods then call the host with its handle and turn a negative status
 * into push_failure's results. A null handle means closed, and both close and collection clear it,
 * so the host is asked to close it once. The user value holds the logical object at index 1, which
 * keeps it alive while the directory is open and lets directory_open hand it on to members.
 */
#include "io/directory_objects.h"

#include <cstring>

#include "host/file.h"
#include "host/log.h"
#include "io/file_objects.h"
#include "io/io_objects.h"

namespace qor::io {

namespace {

constexpr uint32_t kEntryItems = QOR_INFO_PATH | QOR_INFO_DEVICE | QOR_INFO_SIZE;  // 0x19

DirectoryObject *check_directory(lua_State *L) {
    return static_cast<DirectoryObject *>(luaL_checkudata(L, 1, kDirectoryMeta));
}

DirectoryObject *check_open_directory(lua_State *L) {
    DirectoryObject *dir = check_directory(L);
    if (!dir->handle) luaL_error(L, "directory not open");
    return dir;
}

int directory_has(lua_State *L) {
    DirectoryObject *dir = check_open_directory(L);
    size_t length = 0;
    const char *name = luaL_checklstring(L, 2, &length);
    qor_status status = host::host_dir_has_member(dir->handle, name, length);
    if (status < 0) return push_failure(L, status);
    // Below 0 was a failure; 0 gives true and a positive status gives false.
    lua_pushboolean(L, status == 0);
    return 1;
}

int read_iterator(lua_State *L) {
    DirectoryObject *dir = check_open_directory(L);
    char name[QOR_PATH_BUFFER_SIZE];
    size_t length = 0;
    char scratch[8];
    qor_file_info info;
    std::memset(&info, 0, sizeof info);
    // The cursor lives in the object, not in the loop, so two loops over one directory share a
    // single position.
    qor_status status =
        host::host_dir_read(&dir->cursor, dir->handle, name, &length, scratch, kEntryItems, &info);
    if (status < 0) return push_failure(L, status);
    // This status is not negative, so it needs its own test; the nil ends a generic for loop.
    if ((status & QOR_STATUS_CONDITION_MASK) == 0x802) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, 0, 4);
    lua_pushlstring(L, name, length);
    lua_setfield(L, -2, "name");
    // Trailing blanks and nulls are cut from the 8-byte field: "DISK" followed by four blanks
    // gives length 4.
    size_t device = 8;
    while (device > 0 && (info.device[device - 1] == ' ' || info.device[device - 1] == '\0'))
        --device;
    lua_pushlstring(L, info.device, device);
    lua_setfield(L, -2, "devtype");
    lua_pushnumber(L, info.size);
    lua_setfield(L, -2, "filesize");
    lua_pushnumber(L, info.modified);
    lua_setfield(L, -2, "last_modified");
    return 1;
}

int directory_read(lua_State *L) {
    check_open_directory(L);
    lua_pushcfunction(L, read_iterator);
    lua_pushvalue(L, 1);
    // The first control value of the loop; read_iterator looks only at argument 1 and ignores it.
    lua_pushboolean(L, 1);
    return 3;
}

int directory_close(lua_State *L) {
    DirectoryObject *dir = check_directory(L);
    // Closing twice is no error: the second call just returns true.
    if (!dir->handle) {
        lua_pushboolean(L, 1);
        return 1;
    }
    qor_status status = host::host_dir_close(dir->handle);
    // Cleared even when the close failed, so that collection does not close the handle again.
    dir->handle = nullptr;
    // An empty user value drops the reference to the logical object, which may then be collected.
    lua_newtable(L);
    lua_setuservalue(L, 1);
    std::memcpy(dir->name, kBlankName, 8);
    if (status < 0) return push_failure(L, status);
    lua_pushboolean(L, 1);
    return 1;
}

int directory_gc(lua_State *L) {
    auto *dir = static_cast<DirectoryObject *>(luaL_testudata(L, 1, kDirectoryMeta));
    if (dir && dir->handle) {
        qor_status status = host::host_dir_close(dir->handle);
        dir->handle = nullptr;
        // A finalizer has no caller to return a status to, so it is logged.
        if (status < 0) host::host_log_return_code(nullptr, status);
    }
    return 0;
}

int directory_tostring(lua_State *L) {
    return push_object_text(L, check_directory(L)->name, "directory");
}

constexpr luaL_Reg kDirectoryMethods[] = {
    {"open", directory_open}, {"has", directory_has},
    {"read", directory_read}, {"close", directory_close},
    {"__gc", directory_gc},   {"__tostring", directory_tostring},
    {nullptr, nullptr},
};

}  // namespace

int logical_opendir(lua_State *L) {
    auto *logical = static_cast<LogicalObject *>(luaL_checkudata(L, 1, kLogicalMeta));
    auto *dir = static_cast<DirectoryObject *>(lua_newuserdata(L, sizeof(DirectoryObject)));
    std::memcpy(dir->name, kBlankName, 8);
    dir->handle = nullptr;
    dir->cursor = 0;
    qor_status status = host::host_dir_open(&dir->handle, logical->name, submission_handle(L));
    if (status < 0) {
        // The object has no metatable yet, so collecting it runs no finalizer.
        dir->handle = nullptr;
        return push_failure(L, status);
    }
    std::memcpy(dir->name, logical->name, 8);
    set_metatable(L, kDirectoryMeta);  // from here on collection closes it
    lua_createtable(L, 1, 0);
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, 1);
    lua_setuservalue(L, -2);
    return 1;
}

void register_directory_methods(lua_State *L) { luaL_setfuncs(L, kDirectoryMethods, 0); }

}  // namespace qor::io
