/*
 * Sets up the metatables behind logical names, files, directories, members and positions, then
 * returns the function table. They are registered by name in the Lua state before any function can
 * be called from a script, so objects can find their metatable from the start.
 */
#include "io/qorxx.h"

#include "io/directory_objects.h"
#include "io/file_objects.h"
#include "io/io_objects.h"
#include "io/logical_objects.h"
#include "io/path_functions.h"

namespace qor::io {

namespace {

constexpr luaL_Reg kFunctions[] = {
    {"new", qorxx_new},         {"assign", qorxx_assign}, {"assignl", qorxx_assignl},
    {"assigned", qorxx_assigned}, {"mkdir", qorxx_mkdir}, {"rename", qorxx_rename},
    {"delete", qorxx_delete},   {"rmdir", qorxx_rmdir},   {"split", qorxx_split},
    {"join", qorxx_join},       {nullptr, nullptr},
};

// A metatable whose __index is itself, filled by `fill`.
void new_metatable(lua_State *L, const char *name, void (*fill)(lua_State *, bool), bool flag) {
    luaL_newmetatable(L, name);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    // The fill function finds the table on top of the stack and must leave it there, because the
    // pop below removes it.
    fill(L, flag);
    lua_pop(L, 1);
}

}  // namespace

int luaopen_qorxx(lua_State *L) {
    new_metatable(L, kLogicalMeta, [](lua_State *S, bool) { register_logical_methods(S); }, false);
    new_metatable(L, kFileMeta, register_file_methods, false);
    new_metatable(L, kDirectoryMeta,
                  [](lua_State *S, bool) { register_directory_methods(S); }, false);
    // Members share the registration routine of files; the flag true is what tells the two apart.
    new_metatable(L, kMemberMeta, register_file_methods, true);
    luaL_newmetatable(L, kPositionMeta);  // marks position objects; no fields
    lua_pop(L, 1);
    luaL_newlib(L, kFunctions);
    return 1;
}

}  // namespace qor::io
