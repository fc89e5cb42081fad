/*
 * Implements the library functions that take paths instead of logical objects. Making, renaming,
 * splitting and joining pass the path text straight to the host. Deleting and removing a directory
 * need a logical name, so they assign a temporary one, work through it and let its destructor
 * release it. In each function a negative status becomes nil and a message.
 */
#include "io/path_functions.h"

#include <cstring>

#include "host/file.h"
#include "host/library.h"
#include "io/io_objects.h"
#include "qorhost/status.h"
#include "io/tree_removal.h"

namespace qor::io {

namespace {

// A logical name the host chooses for a path, released when it goes out of scope.
struct TemporaryName {
    const void *handle;
    char name[8];

    explicit TemporaryName(const void *h) : handle(h) { std::memcpy(name, kBlankName, 8); }
    // The name goes in blank and is filled by the host; later calls must use this member rather
    // than the path.
    qor_status assign(const char *path, size_t length) {
        return host::host_fileref_assign(name, handle, kBlankName, path, length);
    }
    ~TemporaryName() {
        // A name that is still blank was never assigned, so there is nothing to release.
        if (name_is_set(name)) host::host_fileref_deassign(name, handle);
    }
};

int push_true_or_failure(lua_State *L, qor_status status) {
    if (status < 0) return push_failure(L, status);
    lua_pushboolean(L, 1);
    return 1;
}

}  // namespace

int qorxx_mkdir(lua_State *L) {
    size_t name_length = 0, parent_length = 0;
    const char *name = luaL_checklstring(L, 1, &name_length);
    const char *parent = luaL_optlstring(L, 2, ".", &parent_length);
    char out[QOR_PATH_BUFFER_SIZE];
    // Goes in as the buffer's capacity and comes back as the length of the path to push.
    size_t length = sizeof out;
    qor_status status = host::host_make_directory(out, &length, parent, parent_length, name,
                                                  name_length, submission_handle(L));
    if (status < 0) return push_failure(L, status);
    lua_pushlstring(L, out, length);
    return 1;
}

int qorxx_rename(lua_State *L) {
    size_t old_length = 0, new_length = 0;
    const char *old_path = luaL_checklstring(L, 1, &old_length);
    const char *new_path = luaL_checklstring(L, 2, &new_length);
    return push_true_or_failure(
        L, host::host_rename(old_path, old_length, new_path, new_length, submission_handle(L)));
}

int qorxx_delete(lua_State *L) {
    size_t length = 0;
    const char *path = luaL_checklstring(L, 1, &length);
    qor_status status;
    {
        // The enclosing block ends before any result is pushed. Lua pushes can raise an error that
        // skips C++ destructors, so the name must be released by then.
        TemporaryName temporary(submission_handle(L));
        status = temporary.assign(path, length);
        if (status >= 0) status = host::host_fileref_delete_file(temporary.name, temporary.handle);
    }
    if (status < 0) return push_failure(L, status);
    // Zero gives true and a positive status false, whereas qorxx_rename and qorxx_rmdir return
    // true for both.
    lua_pushboolean(L, status == 0);
    return 1;
}

int qorxx_rmdir(lua_State *L) {
    size_t length = 0;
    const char *path = luaL_checklstring(L, 1, &length);
    qor_status status;
    {
        TemporaryName temporary(submission_handle(L));
        status = temporary.assign(path, length);
        if (status >= 0) {
            qor_file_info info;
            std::memset(&info, 0, sizeof info);
            // Only the attributes are requested, because the caller's own path text is passed on
            // to empty_directory below.
            status = host::host_file_info(nullptr, temporary.name, temporary.handle,
                                          QOR_INFO_ATTRIBUTES, &info);
            if (status >= 0 && !(info.attributes & QOR_ATTR_DIRECTORY))
                status = QOR_ERR_NOT_A_DIRECTORY_TREE;
        }
        // Each step runs only if status is still non-negative, so the first error is the one
        // reported and the directory is not deleted after a failed emptying.
        if (status >= 0)
            status = empty_directory(temporary.handle, temporary.name,
                                     std::string_view(path, length));
        if (status >= 0) status = host::host_fileref_delete_file(temporary.name, temporary.handle);
    }
    return push_true_or_failure(L, status);
}

int qorxx_split(lua_State *L) {
    size_t length = 0;
    const char *path = luaL_checklstring(L, 1, &length);
    char a[QOR_PATH_BUFFER_SIZE], b[QOR_PATH_BUFFER_SIZE];
    size_t length_a = 0, length_b = 0;
    qor_status status = host::host_path_split(a, &length_a, path, length, b, &length_b);
    if (status < 0) return push_failure(L, status);
    // Pushed in reverse of the host call's argument order: its last output becomes the first Lua
    // result.
    lua_pushlstring(L, b, length_b);
    lua_pushlstring(L, a, length_a);
    return 2;
}

int qorxx_join(lua_State *L) {
    size_t dir_length = 0, name_length = 0;
    const char *dir = luaL_checklstring(L, 1, &dir_length);
    const char *name = luaL_checklstring(L, 2, &name_length);
    char out[QOR_PATH_BUFFER_SIZE];
    size_t length = 0;
    // The host takes the name before the directory, the opposite of the Lua argument order.
    qor_status status = host::host_path_join(out, &length, name, name_length, dir, dir_length);
    if (status < 0) return push_failure(L, status);
    lua_pushlstring(L, out, length);
    return 1;
}

}  // namespace qor::io
