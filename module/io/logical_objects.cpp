/*
 * Gives Lua userdata that hold an 8-byte host file reference and forwards their methods to host
 * calls on that name. qorxx_new wraps a name the host check accepts, while qorxx_assign and
 * qorxx_assignl have the host assign one; only objects from these two release their name when
 * collected. A blank name marks an object as released, and logical_deassign and logical_gc test
 * for it before they call the host. Host failures reach Lua as push_failure's two results, except
 * during collection, where they are logged.
 */
#include "io/logical_objects.h"

#include <cstring>
#include <string>

#include "host/file.h"
#include "host/library.h"
#include "host/log.h"
#include "io/directory_objects.h"
#include "io/file_info_table.h"
#include "io/file_objects.h"
#include "io/io_objects.h"
#include "qorhost/status.h"
#include "io/tree_removal.h"

namespace qor::io {

namespace {

LogicalObject *check_logical(lua_State *L) {
    return static_cast<LogicalObject *>(luaL_checkudata(L, 1, kLogicalMeta));
}

// The object starts with a blank name and 1 in owned, the value that keeps logical_gc from
// releasing anything. It has no metatable yet, so if the caller fails before setting one, no
// finalizer runs on it.
LogicalObject *new_logical(lua_State *L) {
    auto *object = static_cast<LogicalObject *>(lua_newuserdata(L, sizeof(LogicalObject)));
    std::memcpy(object->name, kBlankName, 8);
    object->owned = 1;
    return object;
}

int logical_exists(lua_State *L) {
    LogicalObject *object = check_logical(L);
    qor_status status = host::host_fileref_file_exists(object->name, submission_handle(L));
    if (status < 0) return push_failure(L, status);
    // Zero means the file is there; a positive status gives false rather than a failure.
    lua_pushboolean(L, status == 0);
    return 1;
}

int logical_delete(lua_State *L) {
    LogicalObject *object = check_logical(L);
    qor_status status = host::host_fileref_delete_file(object->name, submission_handle(L));
    if (status < 0) return push_failure(L, status);
    lua_pushboolean(L, 1);
    return 1;
}

int logical_rmdir(lua_State *L) {
    LogicalObject *object = check_logical(L);
    const void *handle = submission_handle(L);
    qor_file_info info;
    std::memset(&info, 0, sizeof info);
    qor_status status = host::host_file_info(nullptr, object->name, handle,
                                             QOR_INFO_PATH | QOR_INFO_ATTRIBUTES, &info);
    // The attributes count only when the info call worked. A target without the directory bit is
    // given an error status here, ahead of the emptying step.
    if (status >= 0 && !(info.attributes & QOR_ATTR_DIRECTORY)) status = QOR_ERR_NOT_A_DIRECTORY_TREE;
    if (status >= 0) {
        // The path text is the host's until its next request: keep a copy.
        std::string path(info.path ? info.path : "", info.path ? info.path_length : 0);
        status = empty_directory(handle, object->name, path);
        // The directory itself goes last, and only when empty_directory reported no error.
        if (status >= 0) status = host::host_fileref_delete_file(object->name, handle);
    }
    if (status < 0) return push_failure(L, status);
    lua_pushboolean(L, 1);
    return 1;
}

int logical_info(lua_State *L) {
    LogicalObject *object = check_logical(L);
    return push_file_info(L, nullptr, object->name);
}

int logical_deassign(lua_State *L) {
    LogicalObject *object = check_logical(L);
    if (name_is_set(object->name)) {
        qor_status status = host::host_fileref_deassign(object->name, submission_handle(L));
        // Blanked even when the host call failed, so neither a second deassign nor the collector
        // tries the same name again. Deassigning a released object therefore just returns true.
        std::memcpy(object->name, kBlankName, 8);
        if (status < 0) return push_failure(L, status);
    }
    lua_pushboolean(L, 1);
    return 1;
}

// A finalizer has no caller to take nil and a message, so a failure goes to the log. Objects from
// qorxx_new hold 1 in owned and are passed over, because they did not assign the name they carry.
int logical_gc(lua_State *L) {
    auto *object = static_cast<LogicalObject *>(luaL_testudata(L, 1, kLogicalMeta));
    if (object && object->owned == 0 && name_is_set(object->name)) {
        qor_status status = host::host_fileref_deassign(object->name, submission_handle(L));
        std::memcpy(object->name, kBlankName, 8);
        if (status < 0) host::host_log_return_code(nullptr, status);
    }
    return 0;
}

int logical_tostring(lua_State *L) {
    return push_object_text(L, check_logical(L)->name, "fileref");
}

constexpr luaL_Reg kLogicalMethods[] = {
    {"open", logical_open},         {"opendir", logical_opendir},
    {"exists", logical_exists},     {"delete", logical_delete},
    {"rmdir", logical_rmdir},       {"info", logical_info},
    {"deassign", logical_deassign}, {"__gc", logical_gc},
    {"__tostring", logical_tostring}, {nullptr, nullptr},
};

// Gives the new object at the top its name and metatable: it owns the name.
int finish_assigned(lua_State *L, LogicalObject *object, const char name[8]) {
    std::memcpy(object->name, name, 8);
    object->owned = 0;
    set_metatable(L, kLogicalMeta);
    return 1;
}

}  // namespace

int qorxx_new(lua_State *L) {
    char name[8];
    check_name(L, 1, name);
    qor_status status = host::host_fileref_check(name, submission_handle(L));
    // A status that is not negative can still be a refusal: when its masked bits equal 0x1004, Lua
    // gets nil and the message, and no object is made.
    if (status < 0 || (status & QOR_STATUS_CONDITION_MASK) == 0x1004)
        return push_failure(L, status);
    LogicalObject *object = new_logical(L);
    std::memcpy(object->name, name, 8);
    object->owned = 1;
    set_metatable(L, kLogicalMeta);
    return 1;
}

int qorxx_assign(lua_State *L) {
    size_t path_length = 0;
    const char *path = luaL_optlstring(L, 1, nullptr, &path_length);
    char name[8], device[8];
    opt_name(L, 2, name);
    opt_name(L, 3, device);
    upcase_field(device, 8);
    // The userdata is made before the host call because lua_newuserdata can raise a memory error;
    // after the assignment, that would leave a name with no object to release it.
    LogicalObject *object = new_logical(L);
    qor_status status =
        host::host_fileref_assign(name, submission_handle(L), device, path, path_length);
    if (status < 0) return push_failure(L, status);
    // The name is copied into the object only after the call, so when it was omitted and went in
    // blank, the object holds what the host put there.
    return finish_assigned(L, object, name);
}

int qorxx_assignl(lua_State *L) {
    size_t length = 0;
    const char *spec = luaL_checklstring(L, 1, &length);
    char name[8];
    opt_name(L, 2, name);
    LogicalObject *object = new_logical(L);
    qor_status status =
        host::host_fileref_assign_list(name, submission_handle(L), kBlankName, spec, length);
    if (status < 0) return push_failure(L, status);
    return finish_assigned(L, object, name);
}

int qorxx_assigned(lua_State *L) {
    char name[8];
    check_name(L, 1, name);
    qor_status status = host::host_fileref_check(name, submission_handle(L));
    if (status < 0) return push_failure(L, status);
    lua_pushboolean(L, status == 0);
    return 1;
}

void register_logical_methods(lua_State *L) { luaL_setfuncs(L, kLogicalMethods, 0); }

}  // namespace qor::io
