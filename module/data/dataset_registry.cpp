// The tables that register the data set functions.
#include "data/dataset_library.h"

#include "state/registry_keys.h"

namespace qor::data {

namespace {

// Methods of the handle, also entries of the `qor` table.
const luaL_Reg kShared[] = {
    {"close", ds_close},         {"next", ds_next},         {"rewind", ds_rewind},
    {"nobs", ds_nobs},           {"nvars", ds_nvars},       {"delobs", ds_delobs},
    {"where", ds_where},         {"__gc", ds_gc},           {"__tostring", ds_tostring},
    {"get_value", ds_get_value}, {"getfvar", ds_getfvar},   {"getfvarbyname", ds_getfvarbyname},
    {"put_value", ds_put_value}, {"update", ds_update},     {"append", ds_append},
    {"varinfo", ds_varinfo},     {"varnum", ds_varnum},     {"varname", ds_varname},
    {"varlen", ds_varlen},       {"vartype", ds_vartype},   {"varlabel", ds_varlabel},
    {"attr", ds_attr},           {"set_attr", ds_set_attr}, {"add_vars", ds_add_vars},
    {nullptr, nullptr},
};

// Method aliases: the same closures under a second name.
struct Alias {
    const char *name;
    const char *of;
};
constexpr Alias kAliases[] = {{"get", "get_value"}, {"put", "put_value"}};

const luaL_Reg kQorOnly[] = {
    {"open", qor_open},
    {"is_missing", qor_is_missing},
    {nullptr, nullptr},
};

}  // namespace

void register_dataset_methods(lua_State *L) {
    lua_pushvalue(L, -1);
    luaL_setfuncs(L, kShared, 1);
    for (const Alias &alias : kAliases) {
        lua_getfield(L, -1, alias.of);
        lua_setfield(L, -2, alias.name);
    }
}

void register_dataset_functions(lua_State *L) {
    // The metatable's own closures, so that an argument error names the
    // function the same way whichever way it was called.
    luaL_getmetatable(L, state::keys::kDatasetMetatable);
    for (const luaL_Reg *entry = kShared; entry->name; ++entry) {
        lua_getfield(L, -1, entry->name);
        lua_setfield(L, -3, entry->name);
    }
    luaL_setfuncs(L, kQorOnly, 1);
}

}  // namespace qor::data
